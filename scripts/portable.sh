#!/usr/bin/env bash
# Builds the package with every memory technique of the engines turned off
# (the path other platforms and standard libraries take), runs the whole
# testthat suite against that build, and compares its answers with the full
# build's. Usage: portable.sh FULL_LIB PORTABLE_LIB "OPT-OUT FLAGS"
set -uo pipefail
cd "$(dirname "$0")/.."
full=$1
lib=$2
flags=$3
mkdir -p "$lib"
mk=$(mktemp)
echo "CPPFLAGS += $flags" > "$mk"
R_MAKEVARS_USER=$mk R CMD INSTALL --preclean --no-test-load --library="$lib" . || exit 1
rm -f "$mk" src/*.o src/*.so
R_LIBS="$lib" TOLVANE_SRC="$PWD/src" TOLVANE_TEST_CPPFLAGS="$flags" TOLVANE_OTHER_LIB="$full" \
  Rscript scripts/run-tests.R
