#!/usr/bin/env bash
# Builds and signs the sample catalogue's packages, once: one package for each entry's
# downloadurl ("<slug>-<a.b.c>.appx") in the data folder's apps.json, into its appx/
# folder. Packages are build output, never part of the sources.
#   make-sample-packages.sh DATA_DIR MAKE_PACKAGE PUBLISHER_DIR
# PUBLISHER_DIR holds publisher.pem and publisher.key (make-publisher.sh makes them).
#
# One entry's package is left out on purpose, so that the demo also shows what a failed
# installation looks like.
set -euo pipefail

data=${1:?usage: make-sample-packages.sh DATA_DIR MAKE_PACKAGE PUBLISHER_DIR}
make_package=${2:?usage: make-sample-packages.sh DATA_DIR MAKE_PACKAGE PUBLISHER_DIR}
publisher=${3:?usage: make-sample-packages.sh DATA_DIR MAKE_PACKAGE PUBLISHER_DIR}
left_out="slovar-1.1.0.appx"

mkdir -p "$data/appx"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

made=0
for file in $(grep -o '"downloadurl": *"[^"]*"' "$data/apps.json" | sed 's/.*"\([^"]*\)"$/\1/'); do
  [[ "$file" == "$left_out" ]] && continue
  [[ "$file" =~ ^([a-z0-9-]+)-([0-9]+\.[0-9]+\.[0-9]+)\.appx$ ]] || {
    echo "make-sample-packages: skipping '$file': not <slug>-<a.b.c>.appx" >&2
    continue
  }
  slug=${BASH_REMATCH[1]}
  version=${BASH_REMATCH[2]}.0
  out="$data/appx/$file"
  # Made again only when missing or older than the publisher certificate that signs it.
  if [[ -s "$out" && "$out" -nt "$publisher/publisher.pem" ]]; then continue; fi
  payload="$work/$slug"
  mkdir -p "$payload"
  printf 'Sample package %s, version %s, from the Corvanta sample catalogue.\n' "$slug" "$version" >"$payload/README.txt"
  "$make_package" --name "Corvanta.Sample.$slug" --publisher "CN=Corvanta Sample Publisher" \
    --version "$version" --display-name "$slug" --cert "$publisher/publisher.pem" --key "$publisher/publisher.key" \
    --payload "$payload" --out "$out.tmp"
  mv "$out.tmp" "$out"
  made=$((made + 1))
done
((made == 0)) || echo "make-sample-packages: made $made package(s) in $data/appx" >&2
