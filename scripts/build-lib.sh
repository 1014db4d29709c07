#!/usr/bin/env bash
# Installs the built tarball into a library of its own, with extra Makevars
# lines for that build, and leaves the source tree as it found it.
# Usage: build-lib.sh TARBALL LIB [MAKEVARS-LINE ...]
set -euo pipefail
tarball=$1
lib=$2
shift 2
mkdir -p "$lib"
# The sources compile in parallel, one job a core.
export MAKEFLAGS="${MAKEFLAGS:--j$(nproc 2>/dev/null || echo 2)}"
mk=$(mktemp)
trap 'rm -f "$mk"' EXIT
for line in "$@"; do printf '%s\n' "$line" >> "$mk"; done
R_MAKEVARS_USER=$mk R CMD INSTALL --no-test-load --library="$lib" "$tarball"
