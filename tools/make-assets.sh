#!/usr/bin/env bash
# Remakes the embedded typefaces and logo (resources/EmbeddedAssets.cpp) from Debian's free fonts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"   # brings fonts-quicksand and fonts-opendin too
bash "$root/scripts/build.sh" "$root/build" -- kavrin-make-assets
"$root/build/tools/kavrin-make-assets" "$root/resources/EmbeddedAssets.cpp"
