#!/usr/bin/env bash
# The committed assets are exactly what the generator makes from Debian's fonts.
# usage: assets-reproducible.sh MAKE_ASSETS_TOOL
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" "$out" >/dev/null
if cmp -s "$out" "$root/resources/EmbeddedAssets.cpp"; then
    echo "resources/EmbeddedAssets.cpp is byte-identical to a fresh run of the generator"
else
    echo "FAIL: resources/EmbeddedAssets.cpp differs from what tools/make-assets.sh makes now"
    exit 1
fi
