#!/usr/bin/env bash
# Remakes docs/screenshot.png: the window over the demo's simulated installation, with two
# products ticked, on a virtual display.
# usage: screenshot.sh                  sets up, builds build/ and remakes docs/screenshot.png
#        screenshot.sh BUILD_DIR OUT    the same picture from that build as it stands, into OUT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if (($# == 2)); then
    build=$(cd "$1" && pwd)
    out=$2
elif (($# == 0)); then
    build="$root/build"
    out="$root/docs/screenshot.png"
    bash "$root/scripts/setup.sh"
    bash "$root/scripts/build.sh" "$build" -- KavrinUninstall kavrin-simulate
else
    echo "usage: screenshot.sh [BUILD_DIR OUT]" >&2
    exit 64
fi
. "$root/scripts/xvfb.sh"
. "$root/scripts/app-window.sh"

state=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-shot.XXXXXX")
trap 'stop_app; stop_xvfb; rm -rf "$state"' EXIT
start_xvfb
start_app_in_view "$state" all
wait_for_window

row_y() { echo $((WY + 110 + $1 * 49 + 12)); }
# Row ROW's tick box is filled: its middle differs from that of row 3, which stays unticked (by
# comparison, so that a new colour can still be pictured).
ticked() {
    local inside
    inside=$(xwd -root -silent | convert xwd:- -format "%[hex:u.p{$((WX + 46)),$(row_y "$1")}] %[hex:u.p{$((WX + 46)),$(row_y 3)}]" info:)
    [ "${inside% *}" != "${inside#* }" ]
}
for row in 2 6; do   # Kavrin-Lift Pro 2D and User Preferences
    xdotool mousemove $((WX + 100)) "$(row_y $row)" click 1
    sleep 0.2
done
# Off the window, so that nothing is drawn as hovered.
xdotool mousemove $((WX + WW + 20)) $((WY + WH + 20))

# A loaded machine paints late: take the picture once both ticks show and two shots 0.3 s apart
# are the same.
shot="$state/shot.png" previous="$state/previous.png"
settled=0
for _ in $(seq 100); do
    sleep 0.3
    if ticked 2 && ticked 6; then
        window_screenshot "$shot"
        if [ -e "$previous" ] && cmp -s "$shot" "$previous"; then
            settled=1
            break
        fi
        mv "$shot" "$previous"
    fi
done
((settled)) || { echo "screenshot.sh: the window did not settle with both products ticked" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
mv "$shot" "$out"
echo "$out remade"
