#!/usr/bin/env bash
# Builds the package with every memory technique of the engines turned off
# (the path other platforms and standard libraries take), runs the whole
# testthat suite against that build, and compares its answers with the full
# build's. Usage: portable.sh TARBALL FULL_LIB PORTABLE_LIB "OPT-OUT FLAGS"
set -uo pipefail
cd "$(dirname "$0")/.."
tarball=$1
full=$2
lib=$3
flags=$4
bash scripts/build-lib.sh "$tarball" "$lib" "CPPFLAGS += $flags" > "$lib.log" 2>&1 ||
  { tail -30 "$lib.log"; exit 1; }
R_LIBS="$lib" TOLVANE_SRC="$PWD/src" TOLVANE_TEST_CPPFLAGS="$flags" TOLVANE_OTHER_LIB="$full" \
  Rscript scripts/run-tests.R
