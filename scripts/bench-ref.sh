#!/usr/bin/env bash
# Installs the package as it was at git revision REF into DIR/ref, and the
# built tarball of the working tree into DIR/head, each from a tarball, so
# that bench/against.R can load both libraries side by side.
# Usage: bench-ref.sh REF TARBALL DIR
set -euo pipefail
ref=$1
tarball=$2
dir=$3
here=$(cd "$(dirname "$0")" && pwd)
src=$(mktemp -d)
trap 'rm -rf "$src"' EXIT
git archive --format=tar "$ref" | tar -x -C "$src"
(cd "$src" && R CMD build --no-manual --no-build-vignettes . > build.log 2>&1) ||
  { tail -20 "$src/build.log"; exit 1; }
rm -rf "$dir/ref" "$dir/head"
bash "$here/build-lib.sh" "$(ls "$src"/tolvane_*.tar.gz)" "$dir/ref" > "$dir.ref.log" 2>&1 ||
  { tail -20 "$dir.ref.log"; exit 1; }
bash "$here/build-lib.sh" "$tarball" "$dir/head" > "$dir.head.log" 2>&1 ||
  { tail -20 "$dir.head.log"; exit 1; }
git rev-parse --short "$ref" > "$dir/ref.rev"
