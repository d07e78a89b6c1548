#!/usr/bin/env bash
# The README's picture is what today's window draws: scripts/screenshot.sh makes it afresh from the
# build, and it must match docs/screenshot.png pixel for pixel. Anything the window draws differently
# (a colour, a font, a row moved by a pixel, the footer's text) fails here until the picture is remade.
# usage: screenshot-current.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
committed="$root/docs/screenshot.png"
fresh="$build/screenshot-current.png"
diff="$build/screenshot-current-diff.png"
rm -f "$fresh" "$diff"

bash "$root/scripts/screenshot.sh" "$build" "$fresh" || { echo "FAIL: scripts/screenshot.sh could not make the picture"; exit 1; }

size() { identify -format '%wx%h' "$1"; }
if [ "$(size "$fresh")" != "$(size "$committed")" ]; then
    echo "FAIL: the window is $(size "$fresh"), docs/screenshot.png $(size "$committed")."
    echo "The fresh picture is kept at $fresh; remake the screenshot with bash scripts/screenshot.sh"
    exit 1
fi
# compare prints the count on stderr and exits 1 when the pictures differ, 2 on trouble.
differing=$(compare -metric AE "$committed" "$fresh" "$diff" 2>&1)
status=$?
if ((status == 0)) && [ "$differing" = 0 ]; then
    rm -f "$fresh" "$diff"
    echo "docs/screenshot.png is what the window draws today"
    exit 0
fi
if ((status > 1)); then
    echo "FAIL: compare could not compare the pictures: $differing"
    exit 1
fi
echo "FAIL: $differing pixels of docs/screenshot.png differ from what the window draws today."
echo "The fresh picture is kept at $fresh (the differences marked in $diff);"
echo "remake the screenshot with bash scripts/screenshot.sh"
exit 1
