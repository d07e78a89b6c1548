# Sourced by the stand-ins: appends one line, the tool's name and its arguments, to the call log.
# Shell built-ins only, here and wherever a stand-in can do its work with them, so that it costs
# about what the Mac's tool would; only launchctl, removing a service it stops, starts rm (pkgutil
# forgets a receipt by emptying its file).
record() {
    {
        printf '%s' "${0##*/}"
        for a in "$@"; do printf ' %s' "$a"; done
        printf '\n'
    } >> /sandbox/log/calls.log
}

# What a test asked this tool to do (/sandbox/mode/TOOL), into $mode: "ok" (the default: the tool
# answers by what the view holds), "missing" (there is nothing to act on, whatever the view holds,
# and the tool says so as the Mac's does) or "fail".
read_mode() {
    mode=ok
    if [ -r "/sandbox/mode/${0##*/}" ]; then read -r mode < "/sandbox/mode/${0##*/}"; fi
}
