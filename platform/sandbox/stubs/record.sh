# Sourced by the stand-ins: appends one line, the tool's name and its arguments, to the call log.
record() {
    {
        printf '%s' "$(basename "$0")"
        for a in "$@"; do printf ' %s' "$a"; done
        printf '\n'
    } >> /sandbox/log/calls.log
}

# What a test asked this tool to do (/sandbox/mode/TOOL): "ok" (the default), "missing" (there is
# nothing to act on, and the tool says so as the Mac's does) or "fail".
mode() {
    cat "/sandbox/mode/$(basename "$0")" 2>/dev/null || echo ok
}
