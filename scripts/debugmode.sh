#!/usr/bin/env bash
# Builds the package against libstdc++'s checked containers and iterators
# (_GLIBCXX_DEBUG) and runs the whole testthat suite on that build,
# comparing its answers with the default build's. The look-ahead, which
# reads the release containers' layout, compiles to the plain scan there.
# Usage: debugmode.sh TARBALL FULL_LIB LIB
set -uo pipefail
cd "$(dirname "$0")/.."
tarball=$1
full=$2
lib=$3
flags="-D_GLIBCXX_DEBUG -D_GLIBCXX_DEBUG_PEDANTIC"
bash scripts/build-lib.sh "$tarball" "$lib" "CPPFLAGS += $flags" > "$lib.log" 2>&1 ||
  { tail -30 "$lib.log"; exit 1; }
R_LIBS="$lib" TOLVANE_SRC="$PWD/src" TOLVANE_TEST_CPPFLAGS="$flags" TOLVANE_OTHER_LIB="$full" \
  Rscript scripts/run-tests.R
