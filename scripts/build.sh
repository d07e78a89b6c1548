#!/usr/bin/env bash
# Configures (once) and builds the given targets, incrementally. Usage: build.sh BUILD_DIR [cmake args] [-- targets]
# One build at a time per folder: a second one waits for the first. KAVRIN_BUILD_JOBS caps the
# parallel jobs (by default the build tool's own choice).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
(($#)) || { echo "usage: build.sh BUILD_DIR [cmake args] [-- targets]" >&2; exit 64; }
given=$1; shift
cmake_args=(); targets=()
while (($#)); do
    if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
    cmake_args+=("$1"); shift
done
jobs=()
if [ -n "${KAVRIN_BUILD_JOBS:-}" ]; then
    [[ $KAVRIN_BUILD_JOBS =~ ^[1-9][0-9]*$ ]] || { echo "build.sh: KAVRIN_BUILD_JOBS must be a number of jobs" >&2; exit 64; }
    jobs=(--parallel "$KAVRIN_BUILD_JOBS")
fi

mkdir -p "$given"
dir=$(cd "$given" && pwd -P)

# Two builds in one folder overwrite each other's objects half-written (the linker then reads a
# truncated archive), so the second waits. The lock goes with this script's process.
exec {lock}>>"$dir/.build.lock"
if ! flock -n "$lock"; then
    echo "build.sh: another build of $given is running; waiting…" >&2
    flock "$lock"
fi

# A folder configured elsewhere or by another generator is not rebuilt by CMake: it reports an
# error and the old tree would still be built. Stop before that.
refuse() {
    echo "build.sh: $given was $1; remove it (rm -rf $(printf '%q' "$given")) or choose another build folder" >&2
    exit 1
}
cache="$dir/CMakeCache.txt"
if [ -f "$cache" ]; then
    source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
    generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$cache")
    if [ -n "$source_dir" ] && [ "$(realpath -m -- "$source_dir")" != "$root" ]; then
        refuse "configured for $source_dir, not for $root"
    fi
    if [ -n "$generator" ] && [ "$generator" != Ninja ]; then
        refuse "configured with the generator \"$generator\", not Ninja"
    fi
fi

if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja "${cmake_args[@]}" >/dev/null
fi
if ((${#targets[@]})); then
    cmake --build "$dir" "${jobs[@]}" --target "${targets[@]}"
else
    cmake --build "$dir" "${jobs[@]}"
fi
