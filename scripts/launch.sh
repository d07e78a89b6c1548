#!/usr/bin/env bash
# Builds and opens the uninstaller window. With --demo the window runs in a private filesystem
# view over a simulated installation of the whole suite, so nothing of this machine is touched.
# Without a display it runs on a virtual one, saves a screenshot and closes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo=0
[ "${1:-}" = "--demo" ] && demo=1

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build" -- KavrinUninstall kavrin-simulate

app="$root/build/Kavrin-360 Uninstall.app/Contents/MacOS/Kavrin-360 Uninstall"
run=("$app")
if ((demo)); then
    # The demo runs a copy of the bundle from the private /Applications, so that even an
    # Option-click of "UNINSTALL", which removes the running bundle too, removes only the copy.
    state=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-demo.XXXXXX")
    trap 'rm -rf "$state"' EXIT
    mkdir -p "$state/Applications"
    cp -a "$root/build/Kavrin-360 Uninstall.app" "$state/Applications/"
    run=("$root/platform/sandbox/kavrin-sandbox" --state "$state" --display --install all --
         "/Applications/Kavrin-360 Uninstall.app/Contents/MacOS/Kavrin-360 Uninstall")
fi

if [ -n "${DISPLAY:-}" ]; then
    "${run[@]}"
    exit
fi

. "$root/scripts/xvfb.sh"
start_xvfb
trap 'stop_xvfb; [ -n "${state:-}" ] && rm -rf "$state"' EXIT
shot="$root/build/screenshots/window.png"
mkdir -p "$(dirname "$shot")"

"${run[@]}" &
pid=$!
for _ in $(seq 100); do
    xdotool search --name '^Kavrin-360 Uninstall$' >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 1
window=$(xdotool search --name '^Kavrin-360 Uninstall$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")"
xwd -root -silent | convert xwd:- -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "No display: the window ran on a virtual display; its screenshot is at $shot"
