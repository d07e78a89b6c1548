#!/usr/bin/env bash
# scripts/build.sh, with a stand-in for cmake that logs its calls: two builds of one folder run one
# after the other (the second says it waits), and a folder that CMake would not regenerate (made
# for another source tree, or by another generator) is refused with what to do, before any build.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-build-folder.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat > "$work/bin/cmake" <<EOF
#!/bin/sh
echo "\$\$ begin \$*" >> "$work/calls"
sleep 1
echo "\$\$ end" >> "$work/calls"
EOF
chmod +x "$work/bin/cmake"
build_sh() { PATH="$work/bin:$PATH" bash "$root/scripts/build.sh" "$@" < /dev/null; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Two at once: each cmake call ends before the next begins.
dir="$work/both"
: > "$work/calls"
build_sh "$dir" -- a > "$work/first" 2>&1 &
first=$!
sleep 0.3
build_sh "$dir" -- b > "$work/second" 2>&1
wait "$first" || fail "the first of two builds failed: $(cat "$work/first")"
grep -qF "another build of $dir is running; waiting" "$work/second" ||
    fail "the second build did not say that it waits: $(cat "$work/second")"
if ! awk '$2 == "begin" { if (open) exit 1; open = $1 } $2 == "end" { if ($1 != open) exit 1; open = "" }' "$work/calls"; then
    fail "the two builds ran at the same time:"
    sed 's/^/  | /' "$work/calls"
fi

# name|CMAKE_HOME_DIRECTORY in the cache|CMAKE_GENERATOR|expected: refused or built|text of the refusal
ln -s "$root" "$work/link-to-source"
n=0
while IFS='|' read -r name home generator expected text; do
    n=$((n + 1))
    dir="$work/case$n"
    mkdir -p "$dir"
    printf 'CMAKE_HOME_DIRECTORY:INTERNAL=%s\nCMAKE_GENERATOR:INTERNAL=%s\n' "$home" "$generator" > "$dir/CMakeCache.txt"
    : > "$dir/build.ninja"
    : > "$work/calls"
    build_sh "$dir" > "$work/out" 2>&1
    status=$?
    if [ "$expected" = refused ]; then
        if ((status == 0)) || [ -s "$work/calls" ] || ! grep -qF -- "$text" "$work/out" || ! grep -qF "rm -rf $dir" "$work/out"; then
            fail "$name: status $status, cmake $([ -s "$work/calls" ] && echo ran || echo "did not run"); expected a refusal with \"$text\" and \"rm -rf $dir\" in:"
            sed 's/^/  | /' "$work/out"
        fi
    elif ((status != 0)) || ! grep -q "begin --build $dir" "$work/calls"; then
        fail "$name: status $status; expected a build:"
        sed 's/^/  | /' "$work/out" "$work/calls"
    fi
done <<EOF
copied from another clone|/elsewhere/kavrin|Ninja|refused|was configured for /elsewhere/kavrin
another generator|$root|Unix Makefiles|refused|configured with the generator "Unix Makefiles"
this tree through a link|$work/link-to-source|Ninja|built|
EOF
((failures == 0)) || exit 1
echo "build.sh builds one at a time per folder and refuses folders CMake would not regenerate"
