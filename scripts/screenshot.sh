#!/usr/bin/env bash
# Remakes docs/screenshot.png: the window over the demo's simulated installation, with two
# products ticked, on a virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build" -- KavrinUninstall kavrin-simulate
. "$root/scripts/xvfb.sh"
. "$root/scripts/app-window.sh"

state=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-shot.XXXXXX")
trap 'stop_app; stop_xvfb; rm -rf "$state"' EXIT
start_xvfb
start_app_in_view "$state" all
wait_for_window
for row in 2 6; do   # Kavrin-Lift Pro 2D and User Preferences
    xdotool mousemove $((WX + 100)) $((WY + 110 + row * 49 + 12)) click 1
    sleep 0.2
done
xdotool mousemove 0 0; sleep 0.3
window_screenshot "$root/docs/screenshot.png"
echo "docs/screenshot.png remade"
