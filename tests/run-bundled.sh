#!/usr/bin/env bash
# Inside the private view, as root: runs a test binary from a copy of the application bundle, with
# the privileged runner in its place, as the application itself would run. The test binary then
# makes itself the view's ordinary account.
# usage: run-bundled.sh [--at BUNDLE] [--console PROGRAM] TEST_BINARY RUNNER [ARG…]
#   --at BUNDLE   where the bundle lies (default "/Applications/Kavrin-360 Uninstall.app"); any
#                 folder, to try odd places: the executable goes to BUNDLE/Contents/MacOS
#   --console     the console program, which goes beside the executable
set -euo pipefail
[ -d /.kavrin-sandbox ] || { echo "run-bundled.sh runs only inside kavrin-sandbox" >&2; exit 1; }
bundle="/Applications/Kavrin-360 Uninstall.app"
console=""
while [[ "${1:-}" == --* ]]; do
    case "$1" in
        --at) bundle=$2; shift 2 ;;
        --console) console=$2; shift 2 ;;
        *) echo "run-bundled.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
rm -rf "$bundle/Contents"
mkdir -p "$bundle/Contents/MacOS" "$bundle/Contents/Resources"
[ -n "$console" ] && cp "$console" "$bundle/Contents/MacOS/"
cp "$1" "$bundle/Contents/MacOS/"
cp "$2" "$bundle/Contents/Resources/Kavrin-360 Uninstall"
export KAVRIN_RUNNER_SOURCE=$2
exec "$bundle/Contents/MacOS/$(basename "$1")" "${@:3}"
