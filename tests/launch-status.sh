#!/usr/bin/env bash
# scripts/launch.sh exits with the truth: 0 when the window ran (headless: its screenshot was taken
# while it ran), and a failure when the application could not show it, here because DISPLAY names
# a display that no longer answers, with and without the demo. usage: launch-status.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)

# A display number with no server: no socket, no lock file, nothing on its TCP port.
stale=""
for n in $(seq 77 99); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    (exec 3<>"/dev/tcp/127.0.0.1/$((6000 + n))") 2>/dev/null && continue
    stale=":$n"; break
done
[ -n "$stale" ] || { echo "FAIL: no free display number between :77 and :99"; exit 1; }

out=$(mktemp "${TMPDIR:-/tmp}/kavrin-launch.XXXXXX")
trap 'rm -f "$out"' EXIT
failures=0
# case|DISPLAY (- for none)|option|expected status (0, or "fail": 1 to 123)|text expected in the
# output|text not expected there
while IFS='|' read -r name display option expected text absent; do
    [ -z "$name" ] && continue
    if [ "$display" = - ]; then set_display=(-u DISPLAY); else set_display=(DISPLAY="$display"); fi
    env "${set_display[@]}" KAVRIN_BUILD_DIR="$build" timeout 300 \
        bash "$root/scripts/launch.sh" ${option:+"$option"} < /dev/null > "$out" 2>&1
    status=$?
    if [ "$expected" = 0 ]; then
        ok=$((status == 0))
    else
        ok=$((status > 0 && status < 124))
    fi
    if ((!ok)) || ! grep -qF -- "$text" "$out" || { [ -n "$absent" ] && grep -qF -- "$absent" "$out"; }; then
        echo "FAIL: $name: exit status $status (expected $expected); expected \"$text\"${absent:+, not \"$absent\"} in:"
        sed 's/^/  | /' "$out"
        failures=$((failures + 1))
    fi
done <<EOF
no display: screenshot taken|-||0|its screenshot is at|
stale display|$stale||fail|cannot open the display "$stale"|
stale display, demo|$stale|--demo|fail|cannot open the display "$stale"|The demo runs in a private filesystem view
EOF
((failures == 0)) || exit 1
echo "launch.sh reports the window's outcome (stale display $stale)"
