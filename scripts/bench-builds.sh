#!/usr/bin/env bash
# Installs the builds that make bench compares side by side, each into its
# own library under DIR: "previous" (the previous release, built from git
# revision BENCH_PREVIOUS, 3b90d75 by default, as make against builds a
# revision), each technique alone, all of them but one, and "all".
# Usage: bench-builds.sh TARBALL DIR
set -euo pipefail
tarball=$1
dir=$2
# The techniques and their opt-out defines, from the one list.
declare -A off=()
techniques=()
while read -r name define _; do
  off[$name]="-D$define"
  techniques+=("$name")
done < <(awk '!/^#/ && NF' "$(dirname "$0")/techniques.txt")
declare -A builds=([all]="")
for t in "${techniques[@]}"; do
  alone=""; minus="${off[$t]}"
  for u in "${techniques[@]}"; do [ "$u" = "$t" ] || alone="$alone ${off[$u]}"; done
  builds[alone-$t]=$alone
  builds[minus-$t]=$minus
done
install() {
  local name=$1 flags=$2 mk
  mk=$(mktemp)
  echo "CPPFLAGS += $flags" > "$mk"
  mkdir -p "$dir/$name"
  R_MAKEVARS_USER=$mk R CMD INSTALL --no-test-load --library="$dir/$name" "$tarball" \
    > "$dir/$name.log" 2>&1 || { echo "bench build $name failed:"; tail -20 "$dir/$name.log"; exit 1; }
  rm -f "$mk"
}
mkdir -p "$dir"
# The previous release from git, through make against's machinery.
prev=${BENCH_PREVIOUS:-3b90d75}
bash "$(dirname "$0")/bench-ref.sh" "$prev" "$tarball" "$dir/.previous"
rm -rf "$dir/previous"
mv "$dir/.previous/ref" "$dir/previous"
rm -rf "$dir/.previous"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
running=0
for name in "${!builds[@]}"; do
  install "$name" "${builds[$name]}" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait
echo "bench builds in $dir: ${!builds[*]}"
