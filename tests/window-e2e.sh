#!/usr/bin/env bash
# The real application, as a user meets it: its own bundle copy, run inside the private filesystem
# view over a simulated installation, on a virtual display, driven with the mouse and keyboard by
# xdotool, checked by the files on the private disk and the pixels of screenshots.
# usage: window-e2e.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
. "$root/scripts/xvfb.sh"
. "$root/scripts/app-window.sh"

shots="$build/e2e-screenshots"
rm -rf "$shots"; mkdir -p "$shots"
failures=0; checks=0; shot_no=0
state=""

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { checks=$((checks + 1)); }
check() { local what=$1; shift; if "$@"; then pass; else fail "$what"; fi; }

cleanup() {
    stop_app
    stop_xvfb
    [ -n "$state" ] && rm -rf "$state"
}
trap cleanup EXIT
start_xvfb || exit 1

window_count() { xdotool search --name '^Kavrin-360 Uninstall$' 2>/dev/null | wc -l; }

# Waits for an alert (a second window of the application) and answers it with the Return key.
answer_alert() {
    local id=""
    for _ in $(seq 50); do
        id=$(xdotool search --name '^Kavrin-360 Uninstall$' 2>/dev/null | grep -v "^$MAIN_ID\$" | head -1)
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || return 1
    sleep 0.3
    screenshot "$1"
    xdotool windowfocus --sync "$id" key Return 2>/dev/null || xdotool key Return
    for _ in $(seq 30); do [ "$(window_count)" = 1 ] && return 0; sleep 0.1; done
    return 1
}

# Starts the app over the given catalogue lists, in a fresh private view.
start_app() {
    [ -n "$state" ] && rm -rf "$state"
    state=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-e2e.XXXXXX")
    start_app_in_view "$state" "$1"
    wait_for_window
}

# Takes a screenshot of the whole screen; SHOT is its path.
screenshot() {
    shot_no=$((shot_no + 1))
    SHOT="$shots/$(printf %02d "$shot_no")-$1.png"
    xwd -root -silent | convert xwd:- "$SHOT"
}

# The colour of a window pixel in the last screenshot, as rrggbb.
pixel() { convert "$SHOT" -format "%[hex:u.p{$((WX + $1)),$((WY + $2))}]" info: | tr 'A-F' 'a-f' | cut -c1-6; }
pixel_is() { [ "$(pixel "$1" "$2")" = "$3" ]; }

click_at() { xdotool mousemove $((WX + $1)) $((WY + $2)) click 1; sleep 0.3; }

# Rows of the window's grid: "All", then the six shown products.
row_y() { echo $((110 + $1 * 49)); }
box_inside() { pixel 46 $(($(row_y "$1") + 12)); }
enabled_outline=85561b; disabled_outline=2e2e2e; ticked=dd8f2c
private() { echo "$state/$1"; }

echo "== start-up: one window, fixed size, tick boxes for what is installed"
start_app kpksae,preferences,klp3d
screenshot startup
check "one window" [ "$(window_count)" = 1 ]
check "450 x 550" [ "${WW}x${WH}" = 450x550 ]
# rows: 1 Production Suite, 2 Lift 2D, 3 Lift 3D, 4 Pak Encoder, 5 Qz Decoder, 6 User Preferences
for row in 1 2 5; do check "row $row disabled" pixel_is 38 $(($(row_y $row) + 4)) $disabled_outline; done
for row in 0 3 4 6; do check "row $row enabled" pixel_is 38 $(($(row_y $row) + 4)) $enabled_outline; done
check "UNINSTALL enabled" pixel_is 272 459 85561b

echo "== hovering changes nothing; pressing shows the pressed colours, also when dragged off"
xdotool mousemove $((WX + 300)) $((WY + 470)); sleep 0.3; screenshot hover
check "hover keeps the fill" pixel_is 272 459 85561b
check "hover keeps the border" pixel_is 270 457 d38f2b
xdotool mousedown 1; sleep 0.3; screenshot pressed
check "pressed fill" pixel_is 272 459 d3902b
check "pressed border" pixel_is 270 457 85561b
xdotool mousemove $((WX + 100)) $((WY + 470)); sleep 0.3; screenshot dragged-off
check "still pressed after dragging off" pixel_is 272 459 d3902b
xdotool mouseup 1; sleep 0.3; screenshot released
check "released off the button: no uninstall ran" [ -z "$(grep pkgutil "$(private log/calls.log)")" ]

echo "== a product's files come and go while the window is open"
mkdir -p "$(private Applications)/Kavrin Audio/Kavrin-Qz Decoder.app"
sleep 0.4; screenshot appeared
check "decoder enabled" pixel_is 38 $(($(row_y 5) + 4)) $enabled_outline
click_at 100 $(($(row_y 5) + 12))
rm -rf "$(private Applications)/Kavrin Audio/Kavrin-Qz Decoder.app"
sleep 0.4; screenshot vanished
check "decoder ticked while disabled" pixel_is 46 $(($(row_y 5) + 12)) $ticked
click_at 100 $(($(row_y 5) + 12))
screenshot disabled-click
check "a disabled tick box ignores clicks" pixel_is 46 $(($(row_y 5) + 12)) $ticked

echo "== tick two products and uninstall: overlay, exactly the marked files, fade"
echo old > "$(private "Library/Application Support/Kavrin Audio/VersionInfo.xml")" 2>/dev/null ||
    { mkdir -p "$(private "Library/Application Support/Kavrin Audio")"; echo old > "$(private "Library/Application Support/Kavrin Audio/VersionInfo.xml")"; }
click_at 100 $(($(row_y 4) + 12))
click_at 100 $(($(row_y 6) + 12))
click_at 350 480
sleep 0.5; screenshot overlay
check "overlay darkens the window" [ "$(pixel 5 300)" != 2c211f ]
check "encoder gone" [ ! -e "$(private "Applications/Kavrin Audio/Kavrin-Pak Encoder.app")" ]
check "preferences gone" [ ! -e "$(private "home/Library/Application Support/KavrinAudio")" ]
check "earlier releases gone" [ ! -e "$(private "Library/Application Support/Kavrin Audio/VersionInfo.xml")" ]
check "Lift Pro 3D, unticked, stays" [ -e "$(private "Library/Audio/Plug-Ins/VST/KavrinliftPro.vst")" ]
check "encoder decoy stays" [ -e "$(private "Applications/Kavrin Audio/Kavrin-Pak Encoder copy.app")" ]
check "preferences decoy stays" [ -e "$(private "home/Library/Application Support/KavrinAudio copy")" ]
check "receipts forgotten" grep -q "pkgutil --forget com.kavrin-audio.pkg.Kavrin-Headphone" "$(private log/calls.log)"
sleep 5.8; screenshot faded
check "overlay gone after about 5.5 s" pixel_is 5 300 2c211f
check "encoder row disabled" pixel_is 38 $(($(row_y 4) + 4)) $disabled_outline
check "encoder unticked" [ "$(box_inside 4)" != "$ticked" ]
stop_app

echo "== Pro Tools running: the alert, dismissed with the keyboard; nothing removed"
start_app klp2d,klp3d,klp2d_klp3d,tester
echo true > "$(private protools)"
click_at 100 $(($(row_y 2) + 12))
click_at 350 480
check "refusal alert shown and dismissed with Return" answer_alert refusal
sleep 0.3; screenshot after-refusal
check "Lift Pro 2D still installed" [ -e "$(private "Library/Audio/Plug-Ins/VST/KavrinliftPro2D.vst")" ]
check "tick cleared" [ "$(box_inside 2)" != "$ticked" ]
check "no removal ran" [ -z "$(grep pkgutil "$(private log/calls.log)")" ]

echo "== a cancelled authentication: the warning, the tick kept; UNINSTALL again asks again"
echo false > "$(private protools)"
echo cancel > "$(private auth)"
click_at 100 $(($(row_y 2) + 12))
click_at 350 480
check "cancel warning shown and dismissed" answer_alert cancelled
sleep 0.3; screenshot after-cancel
check "no overlay" pixel_is 5 300 2c211f
check "still installed" [ -e "$(private "Library/Audio/Plug-Ins/VST/KavrinliftPro2D.vst")" ]
check "the tick stays for the retry" [ "$(box_inside 2)" = "$ticked" ]
check "the prompt was asked by the account, not by root" grep -q "^pkexec uid=4242 cancel" "$(private log/calls.log)"
echo accept > "$(private auth)"
click_at 350 480
sleep 0.5; screenshot retried
check "the retry removed Lift Pro 2D" [ ! -e "$(private "Library/Audio/Plug-Ins/VST/KavrinliftPro2D.vst")" ]
check "the retry shows the overlay" [ "$(pixel 5 300)" != 2c211f ]
check "the shared Lift files stay with Lift Pro 3D" [ -e "$(private "Library/Application Support/Kavrin Audio/Documentation/KavrinLiftPro-documentation.pdf")" ]
sleep 5.8

echo "== Option-click: the tester entries go too, the bundle copy among them"
xdotool mousemove $((WX + 350)) $((WY + 480)) keydown alt click 1 keyup alt; sleep 1
screenshot option
check "bundle copy removed" [ ! -e "$(private "Applications/Kavrin-360 Uninstall.app")" ]
check "shm daemon plist removed" [ ! -e "$(private "Library/LaunchDaemons/com.kavrin-audio.K360Host_shm.plist")" ]
stop_app

echo "$checks passed, $failures failed"
if ((failures)); then
    echo "Screenshots kept in $shots"
    exit 1
fi
