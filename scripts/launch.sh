#!/usr/bin/env bash
# Builds and opens the uninstaller window. With --demo the window runs in a private filesystem
# view over a simulated installation of the whole suite, so nothing of this machine is touched.
# Without a display it runs on a virtual one, saves a screenshot and closes.
# Exit status: with a display, the application's; without one, 0 once the screenshot is taken
# while the application runs, else the application's (1 if it ended without a window).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KAVRIN_BUILD_DIR:-$root/build}

usage() {
    cat <<EOF
usage: bash scripts/launch.sh [--demo]

  (no option)  the real uninstaller, working on this machine's own disk
  --demo       the uninstaller in a private filesystem view over a simulated installation
               of the whole suite: nothing of this machine is touched
  --help       this text

Without a display (DISPLAY unset) the window runs on a virtual one, is saved as a screenshot and
closed. The build folder is build/ unless KAVRIN_BUILD_DIR names another.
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
build=$(cd "$build" && pwd)
export KAVRIN_BUILD_DIR=$build
. "$root/scripts/xvfb.sh"
. "$root/scripts/app-window.sh"

state=""
cleanup() {
    stop_app
    stop_xvfb
    if [ -n "$state" ]; then rm -rf "$state"; fi
}
trap cleanup EXIT

# app_ended: the application has ended before it should have; say how, and exit with its status.
app_ended() {
    local status=0
    wait "$APP_PID" || status=$?
    APP_PID=""
    if ((status > 128)); then
        echo "launch.sh: the application was killed by signal $(kill -l "$status")" >&2
    elif ((status == 0)); then
        echo "launch.sh: the application ended too early (status 0)" >&2
        status=1
    else
        echo "launch.sh: the application ended with status $status" >&2
    fi
    if ((!headless)) && ! xdotool getdisplaygeometry >/dev/null 2>&1; then
        echo "launch.sh: the display \"$DISPLAY\" cannot be reached; without DISPLAY the window runs on a virtual one (env -u DISPLAY bash scripts/launch.sh)" >&2
    fi
    exit "$status"
}
app_running() { kill -0 "$APP_PID" 2>/dev/null; }

# count_decoys STATE: sorts the decoys the simulation laid (NAME copy.EXT beside each entry, and
# tmp/LIPC_4242) into those inside a folder that is an entry itself, which go when that folder
# goes, and the rest, which every uninstall must leave. A folder is an entry when its own decoy
# lies beside it. Sets DECOYS_INSIDE, DECOYS_OUTSIDE and DECOY_FOLDERS (the outermost such folders,
# one a line).
count_decoys() {
    local decoy folder name stem extension outermost
    local -A folders=()
    DECOYS_INSIDE=0
    DECOYS_OUTSIDE=0
    while IFS= read -r -d '' decoy; do
        outermost=""
        folder=${decoy%/*}
        while [[ $folder == "$1"/*/* ]]; do
            name=${folder##*/}
            stem=$name extension=""
            # As std::filesystem splits a name: a leading dot alone starts no extension.
            if [[ $name == ?*.* ]]; then stem=${name%.*} extension=.${name##*.}; fi
            [ -e "${folder%/*}/$stem copy$extension" ] && outermost=$folder
            folder=${folder%/*}
        done
        if [ -n "$outermost" ]; then
            DECOYS_INSIDE=$((DECOYS_INSIDE + 1))
            folders[$outermost]=1
        else
            DECOYS_OUTSIDE=$((DECOYS_OUTSIDE + 1))
        fi
    done < <(find "$1"/{Library,Applications,home,tmp} \( -name '* copy' -o -name '* copy.*' -o -name LIPC_4242 \) \
                 -prune -print0 2>/dev/null)
    DECOY_FOLDERS=""
    if ((${#folders[@]})); then DECOY_FOLDERS=$(printf '%s\n' "${!folders[@]}" | sort); fi
}

if [ -z "${DISPLAY:-}" ]; then
    start_xvfb
    headless=1
else
    headless=0
fi

if ((demo)); then
    state=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-demo.XXXXXX")
    chmod 0755 "$state"
fi

sandbox="$root/platform/sandbox/kavrin-sandbox"
# The console program of the build, which the view sees at its own path when the build lies in the
# project: the demo's bundle copy goes with an Alt-click, and its console program with it.
case $build/ in
    "$root"/*) console="$build/Kavrin-360 Uninstall.app/Contents/MacOS/kavrin-uninstall"; console_stays=1 ;;
    *) console="/Applications/Kavrin-360 Uninstall.app/Contents/MacOS/kavrin-uninstall"; console_stays=0 ;;
esac
if (($(id -u) == 0)); then
    # In a view started by root the account is "kavrin", and only root may remove.
    busy_example="remove all --user kavrin"
    busy_answer="it answers 3 and removes nothing"
else
    busy_example="plan all"
    busy_answer="the plan notes that remove would refuse"
fi

if ((demo)); then
    start_app_in_view "$state" all
else
    "$build/Kavrin-360 Uninstall.app/Contents/MacOS/Kavrin-360 Uninstall" &
    APP_PID=$!
fi
# The window first: what follows is said only of a window that is there.
if ((headless)); then
    wait_for_window || { app_running || app_ended; exit 1; }
else
    wait_for_window 2>/dev/null || app_running || app_ended
fi

if ((demo && !headless)); then
    count_decoys "$state"
    decoys="    $DECOYS_OUTSIDE of them lie outside every entry: every uninstall must leave those."
    if ((DECOYS_INSIDE)); then
        decoys+=$'\n'"    The other $DECOYS_INSIDE lie inside folders that are entries themselves and go when their folder goes:"
        decoys+=$'\n'$(sed 's/^/      /' <<< "$DECOY_FOLDERS")
    fi
    cat <<EOF
The demo runs in a private filesystem view; nothing of this machine is touched. Its folder
$state is removed when the demo ends.
  simulated installation (on this machine): $state/Library, $state/Applications, $state/home,
    $state/tmp
  decoys: beside each entry a file or folder named "... copy" (e.g. "Kavrin-Headphone copy.vst"),
    and $state/tmp/LIPC_4242 beside the literal /tmp/LIPC_*.
$decoys
  calls to launchctl, pkgutil, killall, osascript and the authentication prompt: $state/log/calls.log
Tick products and click UNINSTALL: their files go from the folders above, and the decoys in a
folder that goes; every other decoy stays. A folder that still holds a file of a product you keep
is kept, decoys and all, and an alert says so before the "complete" overlay.
Hold Alt (Option on a Mac) while clicking UNINSTALL, and the uninstaller's own files go too: the
application itself (here the demo's copy, $state/Applications/Kavrin-360 Uninstall.app)
and $state/Library/LaunchDaemons/com.kavrin-audio.K360Host_shm.plist.
Do that last: the window stays open, but without its bundle it can uninstall nothing more, and
says so. (A desktop that moves windows by Alt and the mouse takes that click for itself.)
The authentication prompt is a stand-in: it shows nothing and accepts at once (a Mac asks for an
administrator's password). From the click until the overlay or an alert (here about 0.4 to
1.3 s for one product, 1.5 to 2.2 s for all, measured at load 3 to 5 on 2 cores) the window
shows no sign of work and takes no clicks.
While the demo runs:
  the authentication prompt cancels after:  echo cancel > $state/auth    (echo accept: it accepts again)
  Pro Tools "runs" for the window after:    echo true > $state/protools  (echo false: it quits)
  the console program, in a second view over the same folder:
    $sandbox --state $state -- \\
      "$console" list
  The console program asks the process table instead of $state/protools: for it Pro Tools runs
  only while a process named exactly "Pro Tools" runs in its own view ($busy_answer):
    $sandbox --state $state --keep-root -- sh -c \\
      'cp /usr/bin/sleep "/tmp/Pro Tools"; "/tmp/Pro Tools" 600 & exec "$console" $busy_example'
EOF
    if ((console_stays)); then
        echo "  (This console program is the build's own copy: it stays after an Alt-click.)"
    else
        echo "  (This console program lies in the demo's bundle copy: after an Alt-click it is gone too.)"
    fi
    if (($(id -u) == 0)); then
        echo "The window runs as the ordinary account 'kavrin'; the authentication prompt runs the removal as root."
    else
        echo "Started without root, the view holds only your account: the authentication prompt runs the removal"
        echo "as you, so the boundary between the window and root is not modelled (start it as root for that)."
    fi
    echo "To stop: close the window (or press Ctrl+C here)."
fi

if ((headless)); then
    shot="$build/screenshots/window.png"
    window_screenshot "$shot"
    app_running || app_ended
    if ((demo)); then
        built_console="$build/Kavrin-360 Uninstall.app/Contents/MacOS/kavrin-uninstall"
        cat <<EOF
No display: the demo ran the window on a virtual display, in a private filesystem view over a
simulated installation of the whole suite, took its screenshot and closed; the simulated
installation is removed as the demo ends. Nothing of this machine was touched.
  the screenshot: $shot
  to tick products and uninstall them yourself, run the demo where there is a display.
  the console program, over a simulated installation of its own (gone when it ends):
    $sandbox --install all -- \\
      "$built_console" list
EOF
        if (($(id -u) == 0)); then
            echo "    $sandbox --install all --keep-root -- \\"
            echo "      \"$built_console\" remove all --user kavrin"
        fi
    else
        echo "No display: the window ran on a virtual display; its screenshot is at $shot"
    fi
else
    status=0
    wait "$APP_PID" || status=$?
    APP_PID=""
    exit "$status"
fi
