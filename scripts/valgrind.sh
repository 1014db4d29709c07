#!/usr/bin/env bash
# Runs the core tests (routines, element rules, R methods) under valgrind's
# memcheck and prints its error summary. Fails on any memcheck error.
set -uo pipefail
lib=$1
command -v valgrind >/dev/null 2>&1 || EXTRA_DEBS=valgrind bash scripts/setup.sh
command -v valgrind >/dev/null 2>&1 || { echo "valgrind: not installed (apt-get install valgrind)"; exit 1; }
log=$(mktemp)
R_LIBS="$lib" NOT_CRAN=true R -d "valgrind --error-exitcode=0 --log-file=$log" --vanilla --no-echo -e '
  library(testthat)
  for (f in c("test-routines.R", "test-hashing.R", "test-matrix-methods.R"))
    test_file(file.path("tests/testthat", f), package = "tolvane", load_package = "installed",
              reporter = "summary")'
grep -E 'ERROR SUMMARY|definitely lost|Invalid|uninitialised' "$log" | sort | uniq -c
errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" | tail -1)
echo "valgrind errors: ${errors:-unknown} (full log: $log)"
[ "${errors:-1}" -eq 0 ]
