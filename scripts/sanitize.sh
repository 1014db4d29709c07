#!/usr/bin/env bash
# Builds the package with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole testthat suite under it. R itself is not built with ASan, so
# the runtime of the compiler that R builds the package with is preloaded.
# Fails unless the library is instrumented and poisons its arena, when the
# suite fails, or on any sanitizer report. Usage: sanitize.sh TARBALL LIB
set -uo pipefail
cd "$(dirname "$0")/.."
tarball=$1
lib=$2
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined"
# R compiles C++17 code with CXX17FLAGS (CXX_STD in src/Makevars), and C++
# of other standards with their own variables: all of them get the flags.
bash scripts/build-lib.sh "$tarball" "$lib" \
  "CXXFLAGS = $flags" "CXX11FLAGS = $flags" "CXX14FLAGS = $flags" "CXX17FLAGS = $flags" \
  "CXX20FLAGS = $flags" "LDFLAGS = -fsanitize=address,undefined" || exit 1

so=$lib/tolvane/libs/tolvane.so
symbols=$(nm -D "$so" | grep -c '__asan' || true)
echo "sanitize: $symbols AddressSanitizer symbols in $so"
[ "$symbols" -gt 0 ] || { echo "sanitize: the library is not instrumented"; exit 1; }

cxx=$(R CMD config CXX17 | awk '{print $1}')
asan=$($cxx -print-file-name=libasan.so)
ubsan=$($cxx -print-file-name=libubsan.so)
[ -f "$asan" ] && [ -f "$ubsan" ] || { echo "sanitize: no sanitizer runtime from $cxx"; exit 1; }
export LD_PRELOAD="$asan $ubsan"
# R's own allocations are not freed at exit by design, so leaks are not checked.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
poison=$(R_LIBS="$lib" Rscript -e 'library(tolvane); cat(.Call("buildInfo", PACKAGE = "tolvane")[["arenaPoisoned"]])' \
  2>/dev/null | tail -1)
echo "sanitize: arena poisoned: $poison"
[ "$poison" = TRUE ] || { echo "sanitize: the library does not poison its arena"; exit 1; }

log=$(mktemp)
TOLVANE_SANITIZE=true R_LIBS="$lib" TOLVANE_SRC="$PWD/src" \
TOLVANE_TEST_CXX="$(R CMD config CXX17) $(R CMD config CXX17STD)" \
TOLVANE_TEST_CXXFLAGS="-g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined" \
  Rscript scripts/run-tests.R 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
reports=$(grep -cE 'ERROR: AddressSanitizer|runtime error:' "$log")
echo "sanitizer reports: $reports"
rm -f "$log"
[ "$rc" -eq 0 ] && [ "$reports" -eq 0 ]
