#!/usr/bin/env bash
# Runs the core tests (routines, element rules, R methods, the scan) under
# valgrind's memcheck and prints its error summary. Fails on any memcheck
# error. The package is built for it with TOLVANE_VALGRIND, which describes
# the node arena's chunks to memcheck through its client requests, so that
# a read of a chunk's unused part is an error as it would be for malloc.
set -uo pipefail
cd "$(dirname "$0")/.."
tarball=$1
lib=$2
command -v valgrind >/dev/null 2>&1 || EXTRA_DEBS=valgrind bash scripts/setup.sh
command -v valgrind >/dev/null 2>&1 || { echo "valgrind: not installed (apt-get install valgrind)"; exit 1; }
[ -f /usr/include/valgrind/memcheck.h ] || EXTRA_DEBS=valgrind bash scripts/setup.sh
bash scripts/build-lib.sh "$tarball" "$lib" "CPPFLAGS += -DTOLVANE_VALGRIND" > "$lib.log" 2>&1 ||
  { tail -30 "$lib.log"; exit 1; }
log=$(mktemp)
# The suppressions cover one report inside R's own parser (see the file).
supp="$PWD/scripts/valgrind-r.supp"
R_LIBS="$lib" NOT_CRAN=true R -d "valgrind --error-exitcode=0 --suppressions=$supp --log-file=$log" --vanilla --no-echo -e '
  library(testthat)
  for (f in c("test-routines.R", "test-hashing.R", "test-matrix-methods.R", "test-scan.R"))
    test_file(file.path("tests/testthat", f), package = "tolvane", load_package = "installed",
              reporter = "summary")'
grep -E 'ERROR SUMMARY|definitely lost|Invalid|uninitialised' "$log" | sort | uniq -c
errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" | tail -1)
echo "valgrind errors: ${errors:-unknown} (full log: $log)"
[ "${errors:-1}" -eq 0 ]
