#!/usr/bin/env bash
# The real window under valgrind's memcheck: started inside the private view over the whole
# simulated suite, clicked, closed through its own close path, and checked for leaks of our own
# code (frames from this project's sources). usage: valgrind-window.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
. "$root/scripts/xvfb.sh"
. "$root/scripts/app-window.sh"

state=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-valgrind.XXXXXX")
report="$build/valgrind-window.log"
trap 'stop_app; stop_xvfb; cp "$state/log/valgrind.log" "$report" 2>/dev/null; rm -rf "$state"' EXIT
start_xvfb || exit 1
"$build/tests/close-window" --prepare

mkdir -p "$state/Applications"
cp -a "$build/Kavrin-360 Uninstall.app" "$state/Applications/"
"$root/platform/sandbox/kavrin-sandbox" --state "$state" --display --install all -- \
    valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
    --num-callers=30 --log-file=/sandbox/log/valgrind.log \
    "/Applications/Kavrin-360 Uninstall.app/Contents/MacOS/Kavrin-360 Uninstall" &
APP_PID=$!

# Slow under valgrind: wait for the window that has its final size.
MAIN_ID=""; WIDTH=0
for _ in $(seq 600); do
    for id in $(xdotool search --name '^Kavrin-360 Uninstall$' 2>/dev/null); do
        geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || continue
        eval "$geometry"
        [ "$WIDTH" = 450 ] && { MAIN_ID=$id; break 2; }
    done
    sleep 0.1
done
[ -n "$MAIN_ID" ] || { echo "FAIL: the window did not appear under valgrind"; exit 1; }
sleep 3
xdotool mousemove $((X + 100)) $((Y + 110 + 2 * 49 + 12)) click 1   # tick Kavrin-Lift Pro 2D
sleep 2
"$build/tests/close-window" "$MAIN_ID"
for _ in $(seq 600); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$APP_PID" 2>/dev/null; then
    echo "FAIL: the application did not quit when its window was closed"
    exit 1
fi
APP_PID=""
cp "$state/log/valgrind.log" "$report"

# A leak record whose stack passes through this project's sources is ours.
ours=$(awk -v root="$root" '
    /are (definitely|indirectly) lost/ { record = $0 "\n"; inside = 1; next }
    inside && /^==[0-9]+== *$/ { if (mine) print record; inside = 0; mine = 0; next }
    inside { record = record $0 "\n"; if (index($0, root) > 0) mine = 1 }
' "$report")
errors=$(grep -E "ERROR SUMMARY" "$report" | tail -1)
echo "valgrind: $errors"
grep -E "definitely lost|indirectly lost|still reachable" "$report" | sed 's/^==[0-9]*== */valgrind: /'
if [ -n "$ours" ]; then
    echo "FAIL: leaks in our own code:"
    echo "$ours"
    echo "Full report: $report"
    exit 1
fi
echo "no leaks of our own; full report: $report"
