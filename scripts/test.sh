#!/usr/bin/env bash
# R CMD check on the built tarball (offline), then the testthat suite against
# the installed package. Ends with the line "N passed, N failed"
# and exits non-zero when a test fails or check reports an ERROR or WARNING.
set -uo pipefail
tarball=$1
lib=$2
other=${3:-}   # a portable build to compare answers with, when there is one
status=0

# Nothing in the check may reach the network.
export _R_CHECK_CRAN_INCOMING_=false _R_CHECK_CRAN_INCOMING_REMOTE_=false
export _R_CHECK_FUTURE_FILE_TIMESTAMPS_=false
R CMD check --no-manual --no-build-vignettes "$tarball"
log=tolvane.Rcheck/00check.log
if [ ! -f "$log" ] || grep -qE '^Status:.*(ERROR|WARNING)' "$log"; then
  echo "test: R CMD check reported an ERROR or WARNING (see $log)"
  status=1
fi
grep -E '^Status:' "$log" || true

R_LIBS="$lib" TOLVANE_SRC="$PWD/src" TOLVANE_OTHER_LIB="$other" Rscript scripts/run-tests.R
rc=$?
[ $rc -eq 0 ] || status=1
exit $status
