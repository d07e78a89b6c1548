#!/usr/bin/env bash
# Configures (once) and builds the given targets, incrementally. Usage: build.sh BUILD_DIR [cmake args] [-- targets]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cmake_args=(); targets=()
while (($#)); do
    if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
    cmake_args+=("$1"); shift
done
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja "${cmake_args[@]}" >/dev/null
fi
if ((${#targets[@]})); then
    cmake --build "$dir" --target "${targets[@]}"
else
    cmake --build "$dir"
fi
