#!/usr/bin/env bash
# Inside the private view: runs a test binary from a copy of the application bundle in
# /Applications, with the privileged runner in its place, as the application itself would run.
# usage: run-bundled.sh TEST_BINARY RUNNER [ARG…]
set -euo pipefail
[ -d /.kavrin-sandbox ] || { echo "run-bundled.sh runs only inside kavrin-sandbox" >&2; exit 1; }
bundle="/Applications/Kavrin-360 Uninstall.app"
rm -rf "$bundle"
mkdir -p "$bundle/Contents/MacOS" "$bundle/Contents/Resources"
cp "$1" "$bundle/Contents/MacOS/"
cp "$2" "$bundle/Contents/Resources/Kavrin-360 Uninstall"
export KAVRIN_RUNNER_SOURCE=$2
exec "$bundle/Contents/MacOS/$(basename "$1")" "${@:3}"
