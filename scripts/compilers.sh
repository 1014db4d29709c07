#!/usr/bin/env bash
# Builds the package with compilers other than R's default one and runs the
# whole testthat suite on each build, comparing its answers with the default
# build's: g++ 11 with its own libstdc++ 11 headers (the look-ahead reads
# libstdc++'s node layout, and its guard admits releases 11 to 14), clang 14
# (the compiler of CRAN's macOS and clang builds) with libstdc++, and clang
# 14 with libc++, where the look-ahead compiles to the plain scan. The C++
# test programs are built with the same compiler and library.
# Usage: compilers.sh TARBALL FULL_LIB
set -uo pipefail
cd "$(dirname "$0")/.."
tarball=$1
full=$2
status=0
for build in g++-11 clang++-14 clang++-14-libc++; do
  echo "== $build"
  lib=$PWD/.Rlib-$build
  case $build in
    *-libc++) cxx="clang++-14 -stdlib=libc++"; lines=("CXX17 = $cxx") ;;
    *) cxx=$build; lines=("CXX17 = $cxx") ;;
  esac
  if ! bash scripts/build-lib.sh "$tarball" "$lib" "${lines[@]}" > "$lib.log" 2>&1; then
    tail -30 "$lib.log"
    echo "compilers: the build with $build failed"
    status=1
  elif ! R_LIBS="$lib" TOLVANE_SRC="$PWD/src" TOLVANE_TEST_CXX="$cxx -std=gnu++17" \
         TOLVANE_OTHER_LIB="$full" Rscript scripts/run-tests.R; then
    status=1
  fi
done
exit $status
