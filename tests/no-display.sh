#!/usr/bin/env bash
# The application started where no display can be reached (a DISPLAY with no server behind it, as
# after a closed remote session) says so and exits with a failure status, instead of crashing
# while it places a window on a monitor it does not have. It runs as the account inside the
# private view, whose /tmp holds no X socket. usage: no-display.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
app="$build/Kavrin-360 Uninstall.app/Contents/MacOS/Kavrin-360 Uninstall"

out=$(mktemp "${TMPDIR:-/tmp}/kavrin-no-display.XXXXXX")
trap 'rm -f "$out"' EXIT
# JUCE falls back to :0.0 when DISPLAY is unset; the view has no server there either.
failures=0
while IFS='|' read -r display expected; do
    DISPLAY=$display timeout 60 "$root/platform/sandbox/kavrin-sandbox" -- "$app" < /dev/null > "$out" 2>&1
    status=$?
    if ((status == 0 || status >= 124)); then
        echo "FAIL: DISPLAY='$display': exit status $status (a failure of its own expected, not 0, a timeout or a signal)"
        failures=$((failures + 1))
    fi
    if ! grep -qF "Kavrin-360 Uninstall: $expected" "$out"; then
        echo "FAIL: DISPLAY='$display': no \"$expected\" in its output:"
        sed 's/^/  | /' "$out"
        failures=$((failures + 1))
    fi
done <<'EOF'
:77|cannot open the display ":77"
:77.0|cannot open the display ":77.0"
|cannot open the display ":0.0" (DISPLAY is not set)
EOF
((failures == 0)) || exit 1
echo "the application refuses an unreachable display with a message and a failure status"
