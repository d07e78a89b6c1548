#!/usr/bin/env bash
# Runs a command on a virtual display of its own, so window tests need no screen.
set -u
. "$(dirname "$0")/../scripts/xvfb.sh"
start_xvfb || exit 1
"$@"
status=$?
stop_xvfb
exit $status
