# Sourced: runs the built application in a private filesystem view and finds its window.
# Needs $root (the project) and $build (its build folder).

# start_app_in_view STATE LISTS: a copy of the bundle in STATE's private /Applications (so that an
# Option-click removes only the copy), over a simulated installation of LISTS. Sets APP_PID.
start_app_in_view() {
    mkdir -p "$1/Applications"
    rm -rf "$1/Applications/Kavrin-360 Uninstall.app"
    cp -a "$build/Kavrin-360 Uninstall.app" "$1/Applications/"
    "$root/platform/sandbox/kavrin-sandbox" --state "$1" --display --install "$2" -- \
        "/Applications/Kavrin-360 Uninstall.app/Contents/MacOS/Kavrin-360 Uninstall" &
    APP_PID=$!
}

# wait_for_window: waits until the main window is shown; sets MAIN_ID, WX, WY, WW and WH. Gives up
# at once when the application (APP_PID, if set) has ended.
wait_for_window() {
    local X Y WIDTH HEIGHT SCREEN WINDOW geometry=""
    MAIN_ID=""
    for _ in $(seq 100); do
        # Only a mapped window: JUCE makes and drops an unmapped one of the same name first.
        MAIN_ID=$(xdotool search --onlyvisible --name '^Kavrin-360 Uninstall$' 2>/dev/null | head -1 || true)
        if [ -n "$MAIN_ID" ]; then
            sleep 0.5
            geometry=$(xdotool getwindowgeometry --shell "$MAIN_ID" 2>/dev/null) && break
            MAIN_ID=""
        fi
        if [ -n "${APP_PID:-}" ] && ! kill -0 "$APP_PID" 2>/dev/null; then
            echo "the application ended before its window appeared" >&2
            return 1
        fi
        sleep 0.1
    done
    [ -n "$MAIN_ID" ] || { echo "the window did not appear" >&2; return 1; }
    eval "$geometry"
    WX=$X; WY=$Y; WW=$WIDTH; WH=$HEIGHT
}

# window_screenshot FILE: the window alone, as a PNG.
window_screenshot() {
    mkdir -p "$(dirname "$1")"
    xwd -root -silent | convert xwd:- -crop "${WW}x${WH}+${WX}+${WY}" +repage -strip "$1"
}

stop_app() {
    if [ -n "${APP_PID:-}" ]; then
        kill "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
    fi
    APP_PID=""
}
