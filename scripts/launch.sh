#!/usr/bin/env bash
# Builds and opens the uninstaller window. With --demo the window runs in a private filesystem
# view over a simulated installation of the whole suite, so nothing of this machine is touched.
# Without a display it runs on a virtual one, saves a screenshot and closes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

usage() {
    cat <<EOF
usage: bash scripts/launch.sh [--demo]

  (no option)  the real uninstaller, working on this machine's own disk
  --demo       the uninstaller in a private filesystem view over a simulated installation
               of the whole suite: nothing of this machine is touched
  --help       this text
EOF
}

demo=0
case "${1:-}" in
    "") ;;
    --demo) demo=1 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "launch.sh: unknown option '$1'" >&2; usage >&2; exit 64 ;;
esac
if (($# > 1)); then
    echo "launch.sh: one option at most" >&2; usage >&2; exit 64
fi

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build" -- KavrinUninstall kavrin-simulate kavrin-uninstall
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
    chmod 0755 "$state"
    start_app_in_view "$state" all
fi

if ((demo)); then
    cat <<EOF
The demo runs in a private filesystem view; nothing of this machine is touched.
  simulated installation (on this machine): $state/Library, $state/Applications, $state/home
  calls to launchctl, pkgutil, killall, osascript and the authentication prompt: $state/log/calls.log
  the console program, inside the view: /Applications/Kavrin-360 Uninstall.app/Contents/MacOS/kavrin-uninstall
    (for example: platform/sandbox/kavrin-sandbox --state $state -- \\
       "/Applications/Kavrin-360 Uninstall.app/Contents/MacOS/kavrin-uninstall" list)
  Tick products and click UNINSTALL; their files go from the folders above. The decoys beside them
  (files and folders named "... copy", and /tmp/LIPC_4242) must survive every uninstall.
EOF
    if (($(id -u) == 0)); then
        echo "  The window runs as the ordinary account 'kavrin'; the authentication prompt runs the removal as root."
    else
        echo "  Started without root, the view holds only your account: the authentication prompt runs the removal"
        echo "  as you, so the boundary between the window and root is not modelled (start it as root for that)."
    fi
    if ((headless)); then
        echo "  No display: the view closes after its screenshot, and the simulated installation goes with it."
    else
        echo "  To stop: close the window (or press Ctrl+C here); the simulated installation is then removed."
    fi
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
