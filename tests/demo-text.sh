#!/usr/bin/env bash
# What the demo says is what it does. scripts/launch.sh --demo runs on a virtual display of its own,
# its text is read, and each claim is tried in the window it opened, with the paths and the command
# it printed: the decoys it says every uninstall must leave stay after "All" and those it says go
# with their folder go; a kept folder's alert comes before the overlay and keeps its decoys; the
# printed cancel command makes the prompt refuse; Alt-click removes the bundle copy and the plist it
# names, after which the window removes nothing more; closing the window removes the demo's folder.
# usage: demo-text.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
. "$root/scripts/xvfb.sh"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" || fail "$what"; }

out=$(mktemp "${TMPDIR:-/tmp}/kavrin-demo-text.XXXXXX")
launch_pid=""
cleanup() {
    if [ -n "$launch_pid" ]; then
        kill "$launch_pid" 2>/dev/null
        wait "$launch_pid" 2>/dev/null
    fi
    stop_xvfb
    rm -f "$out"
}
trap cleanup EXIT
start_xvfb || exit 1
# A bare virtual display has no window manager: the close protocol's atoms must exist before the
# application starts.
"$build/tests/close-window" --prepare

KAVRIN_BUILD_DIR="$build" bash "$root/scripts/launch.sh" --demo < /dev/null > "$out" 2>&1 &
launch_pid=$!
for _ in $(seq 600); do
    grep -q '^To stop:' "$out" && break
    kill -0 "$launch_pid" 2>/dev/null || break
    sleep 0.5
done
if ! grep -q '^To stop:' "$out"; then
    echo "FAIL: the demo did not print its text:"
    sed 's/^/  | /' "$out"
    exit 1
fi

# What the text says.
state=$(sed -n 's/ is removed when the demo ends\.$//p' "$out")
outside=$(sed -n 's/^ *\([0-9]*\) of them lie outside every entry: every uninstall must leave those\.$/\1/p' "$out")
mapfile -t folders < <(sed -n '/go when their folder goes:$/,/^  calls to/{/^      /s/^ *//p}' "$out")
cancel=$(sed -n 's/^ *the authentication prompt cancels after: *\(echo cancel > .*[^ ]\) *(echo accept: it accepts again)$/\1/p' "$out")
bundle=$(sed -n 's/.*(here the demo.s copy, \(.*\.app\))$/\1/p' "$out")
plist=$(sed -n 's/^and \(.*K360Host_shm\.plist\)\.$/\1/p' "$out")
list_command=$(sed -n '/-- \\$/{N;s/^ *\(.*\) \\\n *\(".*kavrin-uninstall"\) list$/\1 \2 list/p}' "$out" | head -1)
for said in state outside cancel bundle plist list_command; do
    [ -n "${!said}" ] || fail "the text does not say the $said in the expected words"
done
((${#folders[@]})) || fail "the text names no folder whose decoys go with it"
((failures == 0)) || { sed 's/^/  | /' "$out"; exit 1; }

# below PATH: PATH lies in one of the folders the text says go with their decoys.
below() {
    local folder
    for folder in "${folders[@]}"; do [[ $1 == "$folder"/* ]] && return 0; done
    return 1
}
mapfile -d '' -t decoys < <(find "$state"/{Library,Applications,home,tmp} \( -name '* copy' -o -name '* copy.*' -o -name LIPC_4242 \) \
    -prune -print0 2>/dev/null)
left=0
for decoy in "${decoys[@]}"; do below "$decoy" || left=$((left + 1)); done
check "the text says $outside decoys lie outside every entry; $left do" [ "$outside" = "$left" ]

# The window, as launch.sh found it.
MAIN_ID=$(xdotool search --onlyvisible --name '^Kavrin-360 Uninstall$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$MAIN_ID")"
WX=$X WY=$Y
pixel() { xwd -root -silent | convert xwd:- -format "%[hex:u.p{$((WX + $1)),$((WY + $2))}]" info:; }
click_row() { xdotool mousemove $((WX + 100)) $((WY + 122 + $1 * 49)) click 1; sleep 0.3; }
uninstall() { xdotool mousemove $((WX + 350)) $((WY + 480)) ${1:+keydown "$1"} click 1 ${1:+keyup "$1"}; }
alert() { xdotool search --name '^Kavrin-360 Uninstall$' 2>/dev/null | grep -v "^$MAIN_ID\$" | head -1; }
# wait_for_alert: up to 10 s; answer_alert: Return, and the alert is gone.
wait_for_alert() { for _ in $(seq 100); do [ -n "$(alert)" ] && return 0; sleep 0.1; done; return 1; }
answer_alert() {
    xdotool windowfocus --sync "$(alert)" key Return 2>/dev/null || xdotool key Return
    for _ in $(seq 30); do [ -z "$(alert)" ] && return 0; sleep 0.1; done
    return 1
}
# The header, above where an alert sits: it darkens only under the overlay.
clear=$(pixel 5 60)
overlay_shows() { for _ in $(seq 20); do [ "$(pixel 5 60)" != "$clear" ] && return 0; sleep 0.1; done; return 1; }
overlay_gone() { for _ in $(seq 100); do [ "$(pixel 5 60)" = "$clear" ] && return 0; sleep 0.1; done; return 1; }
# settle: the uninstall has ended in the overlay, after answering any alert on the way.
settle() {
    for _ in $(seq 100); do
        [ -n "$(alert)" ] && answer_alert
        [ "$(pixel 5 60)" != "$clear" ] && return 0
        sleep 0.1
    done
    return 1
}
# Rows: 0 All, 1 Production Suite, 2 Lift Pro 2D, 3 Lift Pro 3D, 4 Pak Encoder, 5 Qz Decoder, 6 User Preferences.

echo "== a kept folder: the alert first, then the overlay; the folder keeps its decoys"
support="$state/Library/Application Support/Kavrin Audio"
click_row 1
uninstall
check "an alert for the kept folder" wait_for_alert
check "no overlay while the alert is up" [ "$(pixel 5 60)" = "$clear" ]
answer_alert
check "the overlay after the alert" overlay_shows
for decoy in "${decoys[@]}"; do
    [[ $decoy == "$support"/* ]] && { [ -e "$decoy" ] || fail "decoy in the kept folder gone: $decoy"; }
done
check "the overlay fades" overlay_gone

echo "== the printed cancel command: the prompt refuses, nothing goes"
sh -c "$cancel"
click_row 2
uninstall
check "the cancel alert" wait_for_alert
answer_alert
check "Lift Pro 2D still there" [ -e "$state/Library/Audio/Plug-Ins/VST/KavrinliftPro2D.vst" ]
sh -c "${cancel/cancel/accept}"

echo "== All: the decoys outside every entry stay, those in the named folders go with them"
click_row 0
uninstall
check "the overlay after All" settle
for folder in "${folders[@]}"; do [ -e "$folder" ] && fail "a folder the text says goes is still there: $folder"; done
for decoy in "${decoys[@]}"; do
    if below "$decoy"; then
        [ -e "$decoy" ] && fail "decoy in a folder that went is still there: $decoy"
    else
        [ -e "$decoy" ] || fail "decoy that must stay is gone: $decoy"
    fi
done
check "the overlay fades" overlay_gone

echo "== Alt-click: the bundle copy and the plist it names go; then the window removes nothing"
uninstall alt
check "the overlay after Alt-click" settle
check "the overlay fades" overlay_gone
check "the bundle copy is gone: $bundle" [ ! -e "$bundle" ]
check "the plist is gone: $plist" [ ! -e "$plist" ]
encoder="$state/Applications/Kavrin Audio/Kavrin-Pak Encoder.app"
mkdir -p "$encoder"
sleep 0.5
click_row 4
uninstall
check "an alert: the uninstall cannot be carried out" wait_for_alert
answer_alert
check "the encoder stays" [ -e "$encoder" ]
check "the printed console command still works: $list_command" eval "$list_command >/dev/null 2>&1"

echo "== closing the window ends the demo and removes its folder"
"$build/tests/close-window" "$MAIN_ID"
for _ in $(seq 100); do kill -0 "$launch_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$launch_pid" 2>/dev/null; then
    fail "launch.sh did not end when its window was closed"
else
    status=0
    wait "$launch_pid" || status=$?
    launch_pid=""
    check "launch.sh ends with 0 (it ended with $status)" [ "$status" = 0 ]
fi
check "the demo's folder is gone: $state" [ ! -e "$state" ]

if ((failures)); then
    echo "$failures failed; the demo's text was:"
    sed 's/^/  | /' "$out"
    exit 1
fi
echo "the demo's text holds: $outside decoys stay, those in ${#folders[@]} folders go with them, cancel, Alt-click"
