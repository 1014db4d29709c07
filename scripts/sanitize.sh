#!/usr/bin/env bash
# Builds the package with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole testthat suite under it. R itself is not built with ASan, so
# the runtime is preloaded. Prints the number of sanitizer reports and fails
# when there is any.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

lib=$PWD/.Rlib-san
mkdir -p "$lib"
mk=$(mktemp)
cat > "$mk" <<'MK'
# Sanitizer instrumentation; no optimisation that would hide a fault.
CXXFLAGS = -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined
LDFLAGS = -fsanitize=address,undefined
MK
R_MAKEVARS_USER=$mk R CMD INSTALL --preclean --no-test-load --library="$lib" . || exit 1
rm -f "$mk" src/*.o src/*.so

asan=$(g++ -print-file-name=libasan.so)
ubsan=$(g++ -print-file-name=libubsan.so)
log=$(mktemp)
# R's own allocations are not freed at exit by design, so leaks are not checked.
LD_PRELOAD="$asan $ubsan" \
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
TOLVANE_SANITIZE=true R_LIBS="$lib" TOLVANE_SRC="$PWD/src" \
TOLVANE_TEST_CXXFLAGS="-g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined" \
  Rscript scripts/run-tests.R 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
reports=$(grep -cE 'ERROR: AddressSanitizer|runtime error:' "$log")
echo "sanitizer reports: $reports"
rm -f "$log"
[ "$rc" -eq 0 ] && [ "$reports" -eq 0 ]
