#!/usr/bin/env bash
# Builds the package once per technique with that technique's opt-out
# alone (scripts/techniques.txt), each into a library of its own under DIR,
# and checks that every build gives the full build's answers on a small
# battery of matrices. Usage: optouts.sh TARBALL FULL_LIB DIR
set -uo pipefail
cd "$(dirname "$0")/.."
tarball=$1
full=$2
dir=$3
mkdir -p "$dir"
mapfile -t rows < <(awk '!/^#/ && NF { print $1, $2 }' scripts/techniques.txt)
# A few builds at a time, each compiling its sources one at a time.
jobs=$(nproc 2>/dev/null || echo 2)
running=0
status=0
for row in "${rows[@]}"; do
  read -r name define <<< "$row"
  ( MAKEFLAGS=-j1 bash scripts/build-lib.sh "$tarball" "$dir/$name" "CPPFLAGS += -D$define" \
      > "$dir/$name.log" 2>&1 || { echo "optouts: the build without $name failed:"; tail -20 "$dir/$name.log"; exit 1; } ) &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || status=1; running=$((running - 1)); fi
done
while [ "$running" -gt 0 ]; do wait -n || status=1; running=$((running - 1)); done
[ "$status" -eq 0 ] || exit 1
R_LIBS="$full" Rscript scripts/optouts.R "$dir" "${rows[@]%% *}"
