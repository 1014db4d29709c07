#!/usr/bin/env bash
# R CMD check --as-cran on the built tarball, with only its network-bound
# parts off; then the testthat suite against the installed package,
# comparing its answers with the portable build's, which it builds here
# from the same tarball so that the comparison never reads a stale build
# or skips. Ends with the line "N passed, N failed" and exits non-zero when
# a test fails or check reports an ERROR or WARNING.
# Usage: test.sh TARBALL LIB PORTABLE_LIB "OPT-OUT FLAGS"
set -uo pipefail
cd "$(dirname "$0")/.."
tarball=$1
lib=$2
portable=$3
flags=$4
status=0

# Nothing in the check may reach the network; the rest of CRAN's incoming
# checks run, the registration of S3 methods among them.
export _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_FUTURE_FILE_TIMESTAMPS_=false
R CMD check --as-cran --no-manual --no-build-vignettes "$tarball"
log=tolvane.Rcheck/00check.log
if [ ! -f "$log" ] || grep -qE '^Status:.*(ERROR|WARNING)' "$log"; then
  echo "test: R CMD check reported an ERROR or WARNING (see $log)"
  status=1
fi
grep -E '^Status:' "$log" || true

bash scripts/build-lib.sh "$tarball" "$portable" "CPPFLAGS += $flags" > "$portable.log" 2>&1 ||
  { tail -30 "$portable.log"; echo "test: the portable build failed"; exit 1; }
R_LIBS="$lib" TOLVANE_SRC="$PWD/src" TOLVANE_OTHER_LIB="$portable" Rscript scripts/run-tests.R
rc=$?
[ $rc -eq 0 ] || status=1
exit $status
