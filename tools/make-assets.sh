#!/usr/bin/env bash
# Remakes the embedded typefaces and logo (resources/EmbeddedAssets.cpp) from Debian's free fonts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
if ! dpkg-query -W -f='${Status}' fonts-quicksand fonts-opendin 2>/dev/null | grep -c "install ok installed" | grep -q 2; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq fonts-quicksand fonts-opendin >/dev/null
fi
bash "$root/scripts/build.sh" "$root/build" -- kavrin-make-assets
"$root/build/tools/kavrin-make-assets" "$root/resources/EmbeddedAssets.cpp"
