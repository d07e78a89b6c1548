# Sourced: start_xvfb starts a private virtual display and exports DISPLAY; stop_xvfb ends it.
start_xvfb() {
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        KAVRIN_XVFB_PID=$!
        for _ in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; return 0; }
            kill -0 "$KAVRIN_XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
    done
    echo "Could not start a virtual display (Xvfb)." >&2
    return 1
}

stop_xvfb() {
    if [ -n "${KAVRIN_XVFB_PID:-}" ]; then
        kill "$KAVRIN_XVFB_PID" 2>/dev/null || true
        wait "$KAVRIN_XVFB_PID" 2>/dev/null || true
    fi
    KAVRIN_XVFB_PID=
}
