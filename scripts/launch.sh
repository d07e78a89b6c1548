#!/usr/bin/env bash
# Builds and opens the uninstaller window. With --demo the window runs in a private filesystem
# view over a simulated installation of the whole suite, so nothing of this machine is touched.
# Without a display it runs on a virtual one, saves a screenshot and closes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
demo=0
[ "${1:-}" = "--demo" ] && demo=1

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build" -- KavrinUninstall kavrin-simulate
. "$root/scripts/xvfb.sh"
. "$root/scripts/app-window.sh"

state=""
cleanup() { stop_app; stop_xvfb; [ -n "$state" ] && rm -rf "$state"; }
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    start_xvfb
    headless=1
else
    headless=0
fi

if ((demo)); then
    state=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-demo.XXXXXX")
    start_app_in_view "$state" all
else
    "$build/Kavrin-360 Uninstall.app/Contents/MacOS/Kavrin-360 Uninstall" &
    APP_PID=$!
fi

if ((headless)); then
    wait_for_window
    shot="$build/screenshots/window.png"
    window_screenshot "$shot"
    echo "No display: the window ran on a virtual display; its screenshot is at $shot"
else
    wait "$APP_PID" || true
    APP_PID=""
fi
