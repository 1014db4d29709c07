#!/usr/bin/env bash
# Installs what the package needs on a fresh Debian machine: R and the Debian
# packages of the R packages named on the command line (testthat always),
# and the Debian packages listed in EXTRA_DEBS.
# As root it uses apt directly, otherwise sudo when it can; if neither works
# it stops and prints the exact command to run.
set -euo pipefail

pkgs=(testthat "$@")
debs=()
command -v Rscript >/dev/null 2>&1 || debs+=(r-base-dev)
# R CMD INSTALL needs the headers and a compiler even where R itself is there.
[ -f "$(R RHOME 2>/dev/null)/include/R.h" ] || [ -f /usr/share/R/include/R.h ] || debs+=(r-base-dev)
command -v g++ >/dev/null 2>&1 || debs+=(g++)
# Further Debian packages a caller needs, e.g. EXTRA_DEBS=valgrind.
for d in ${EXTRA_DEBS:-}; do
  dpkg -s "$d" >/dev/null 2>&1 || debs+=("$d")
done
for p in "${pkgs[@]}"; do
  if ! command -v Rscript >/dev/null 2>&1 ||
     ! Rscript -e "quit(status = !requireNamespace('$p', quietly = TRUE))" >/dev/null 2>&1; then
    debs+=("r-cran-$(echo "$p" | tr '[:upper:]' '[:lower:]')")
  fi
done
[ ${#debs[@]} -eq 0 ] && exit 0

# Unique, in order.
mapfile -t debs < <(printf '%s\n' "${debs[@]}" | awk '!seen[$0]++')
cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${debs[*]}"
echo "setup: installing ${debs[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sh -c "$cmd"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo sh -c "$cmd"
else
  echo "setup: missing packages and no root or sudo; run as root:" >&2
  echo "  $cmd" >&2
  exit 1
fi
