#!/usr/bin/env bash
# Builds the package with compilers other than R's default one and runs the
# whole testthat suite on each build, comparing its answers with the default
# build's: g++ 11 with its own libstdc++ 11 headers (the look-ahead reads
# libstdc++'s node layout, and its guard admits releases 11 to 14) and
# clang 14 (the compiler of CRAN's macOS and clang builds). The C++ test
# programs are built with the same compiler. Usage: compilers.sh FULL_LIB
set -uo pipefail
cd "$(dirname "$0")/.."
full=$1
status=0
for cxx in g++-11 clang++-14; do
  echo "== $cxx"
  lib=$PWD/.Rlib-$cxx
  mkdir -p "$lib"
  mk=$(mktemp)
  echo "CXX17 = $cxx" > "$mk"
  if ! R_MAKEVARS_USER=$mk R CMD INSTALL --preclean --no-test-load --library="$lib" .; then
    echo "compilers: the build with $cxx failed"
    status=1
  elif ! R_LIBS="$lib" TOLVANE_SRC="$PWD/src" TOLVANE_TEST_CXX="$cxx -std=gnu++17" \
         TOLVANE_OTHER_LIB="$full" Rscript scripts/run-tests.R; then
    status=1
  fi
  rm -f "$mk" src/*.o src/*.so
done
exit $status
