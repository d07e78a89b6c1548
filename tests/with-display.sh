#!/usr/bin/env bash
# Runs a command on a virtual display of its own, so window tests need no screen. On macOS the
# desktop's own display is used.
set -u
if [ "$(uname)" = Darwin ]; then
    exec "$@"
fi
. "$(dirname "$0")/../scripts/xvfb.sh"
start_xvfb || exit 1
"$@"
status=$?
stop_xvfb
exit $status
