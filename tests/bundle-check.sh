#!/usr/bin/env bash
# Checks the built application bundle, on every platform: the application and the console program
# in Contents/MacOS, the privileged runner in Contents/Resources (it must run a `do shell script`
# statement; on macOS it must be the script that starts the system's osascript, never a copy of it),
# and the Info.plist's identifier, version, display name, oldest macOS and Documents folder reason.
# On macOS also: both executables are universal (arm64 and x86_64).
# usage: bundle-check.sh BUNDLE VERSION MINIMUM_MACOS
set -uo pipefail
bundle=$1
version=$2
minimum_macos=$3
name="Kavrin-360 Uninstall"
failures=0; checks=0

check() {
    local what=$1; shift
    if "$@"; then checks=$((checks + 1)); else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

# The value of a <key> in an XML property list: the <string> that follows it.
plist_value() {
    local plist="$bundle/Contents/Info.plist"
    { if command -v plutil >/dev/null; then plutil -convert xml1 -o - "$plist"; else cat "$plist"; fi; } 2>/dev/null |
        awk -v key="<key>$1</key>" '
            found { if (match($0, /<string>[^<]*<\/string>/)) { print substr($0, RSTART + 8, RLENGTH - 17) } exit }
            index($0, key) { found = 1 }'
}

# A copy of osascript outside the system volume is killed at launch (macOS 13 and later), and
# signing refuses a foreign binary among the resources: the runner is a script that execs it,
# through env -i with an allowlist of the environment.
runner_is_script() {
    local runner="$bundle/Contents/Resources/$name"
    grep -Iq . "$runner" || return 1 # text, not a binary
    [ "$(head -n 1 "$runner")" = '#!/bin/sh' ] && grep -Eq '^set -- "\$@" /usr/bin/osascript$' "$runner" &&
        grep -Eq '^exec /usr/bin/env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin "\$@"$' "$runner"
}

# Both halves, so that the bundle opens on Apple Silicon and on Intel Macs; `lipo -archs` prints
# the architectures as words on one line, in the file's order.
universal() {
    local archs arch
    archs=$(lipo -archs "$1") || return 1
    for arch in arm64 x86_64; do
        [[ " $archs " == *" $arch "* ]] || { echo "  $1 holds: $archs"; return 1; }
    done
}

runs_statement() {
    [ "$(printf 'do shell script "echo kavrin-bundle-check"\n' | "$bundle/Contents/Resources/$name" 2>/dev/null)" = kavrin-bundle-check ]
}

check "the application: Contents/MacOS/$name" [ -f "$bundle/Contents/MacOS/$name" -a -x "$bundle/Contents/MacOS/$name" ]
check "the console program: Contents/MacOS/kavrin-uninstall" [ -x "$bundle/Contents/MacOS/kavrin-uninstall" ]
check "the console program answers --help" "$bundle/Contents/MacOS/kavrin-uninstall" --help >/dev/null
check "the console program's --version is the Info.plist's version" \
    [ "$("$bundle/Contents/MacOS/kavrin-uninstall" --version)" = "$(plist_value CFBundleShortVersionString)" ]
check "the runner: Contents/Resources/$name, executable" [ -f "$bundle/Contents/Resources/$name" -a -x "$bundle/Contents/Resources/$name" ]
check "the runner runs a do shell script statement" runs_statement
check "Info.plist: the bundle identifier" [ "$(plist_value CFBundleIdentifier)" = com.kavrin-audio.Uninstall ]
check "Info.plist: the version $version" [ "$(plist_value CFBundleShortVersionString)" = "$version" ]
check "Info.plist: the build version $version" [ "$(plist_value CFBundleVersion)" = "$version" ]
check "Info.plist: the display name" [ "$(plist_value CFBundleDisplayName)" = "$name" ]
check "Info.plist: the executable" [ "$(plist_value CFBundleExecutable)" = "$name" ]
check "Info.plist: the oldest macOS $minimum_macos" [ "$(plist_value LSMinimumSystemVersion)" = "$minimum_macos" ]
check "Info.plist: the reason for the Documents folder" grep -q Documents <<<"$(plist_value NSDocumentsFolderUsageDescription)"
if [ "$(uname -s)" = Darwin ]; then
    check "the runner is the script that execs /usr/bin/osascript, not a copy of it" runner_is_script
    check "the application is universal (arm64 and x86_64)" universal "$bundle/Contents/MacOS/$name"
    check "the console program is universal (arm64 and x86_64)" universal "$bundle/Contents/MacOS/kavrin-uninstall"
fi

echo "$checks passed, $failures failed"
((failures == 0))
