# Sourced by the stand-ins: appends one line, the tool's name and its arguments, to the call log.
record() {
    {
        printf '%s' "$(basename "$0")"
        for a in "$@"; do printf ' %s' "$a"; done
        printf '\n'
    } >> /sandbox/log/calls.log
}
