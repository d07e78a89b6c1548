#!/usr/bin/env bash
# Installs what is missing, builds everything incrementally and runs every test through ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build"

cd "$root/build"
ctest --output-on-failure --timeout 600 -j2
