# Root's shell text for one fixed plan, as the console program runs it (/bin/sh -c, as root).
# Made by the test RootShellSample.TheSampleIsTheTextTodaysCodeWrites; KAVRIN_REWRITE_GOLDEN=1
# rewrites it. Root's own text has no comment lines.
#
# The window hands the same text without its first two lines (the runner sets PATH) to the
# privileged runner, so:
#   "/Apps/K.app/Contents/Resources/Kavrin-360 Uninstall" 2>&1 <<END
#   do shell script "TEXT" with administrator privileges
#   END
# where TEXT is the text with a backslash before each backslash and double quote and each line
# feed written \n (the AppleScript string), then a backslash before each backslash, dollar sign
# and backtick (the here-document).

PATH=/usr/bin:/bin:/usr/sbin:/sbin
export PATH
# status N WORDS: step N's one status line.
# run N QUIET COMMAND...: runs a tool with its output captured, so that nothing it prints reaches
#   root's standard output, and prints step N's status: a text in the tool's output that means
#   "nothing to do" (QUIET; "-" for none) wins, then the exit status decides; a failure carries the
#   tool's first line, control characters replaced.
# remove_in N FOLDER NAME...: enters FOLDER without following links and asks the kernel where the
#   shell now is (bash works $PWD out from the path before it changes folder, so a swap in between
#   would pass a $PWD test). The "." keeps a trailing line feed of a folder's name from being
#   dropped; then the one pwd prints goes. Removing by name inside the folder keeps later changes
#   above it from mattering. A folder that is a link, or hangs from one, is refused.
# remove_as N UID PATH...: the account's own rights remove what lies in its home.
status() { printf 'kavrin-step %s %s\n' "$1" "$2"; }
run() {
    n=$1 q=$2
    shift 2
    e=$("$@" 2>&1)
    s=$?
    case $q in -) ;; *) case $e in *"$q"*) status "$n" 'nothing to do'; return ;; esac ;; esac
    if [ "$s" = 0 ]; then status "$n" 'ok'; return; fi
    [ -n "$e" ] || e="exit status $s"
    status "$n" "failed $(printf '%s\n' "$e" | LC_ALL=C /usr/bin/sed -n -e '1s/[[:cntrl:]]/?/g' -e 1p)"
}
stop_service() {
    if [ -e "$2" ]; then run "$1" 'Could not find specified service' /bin/launchctl unload "$2"; else status "$1" 'nothing to do'; fi
}
stop_process() {
    run "$1" 'No matching processes' /usr/bin/killall "$2"
}
remove_in() {
    n=$1 f=$2
    shift 2
    if cd -P -- "$f" 2>/dev/null; then
        w=$(/bin/pwd -P; echo .)
        w=${w%.}
        w=${w%?}
        if [ "$w" = "$f" ]; then run "$n" - /bin/rm -Rf -- "$@"; else status "$n" 'refused'; fi
    elif [ -L "$f" ]; then status "$n" 'refused'
    elif [ -e "$f" ]; then status "$n" 'failed the folder cannot be entered'
    else status "$n" 'nothing to do'
    fi
}
remove_as() {
    n=$1 u=$2
    shift 2
    cd /
    run "$n" - /usr/bin/sudo -n -u "#$u" /bin/rm -Rf -- "$@"
}
forget_receipt() {
    run "$1" 'No receipt for' /usr/sbin/pkgutil --forget "$2"
}
# Stopping the service /Library/LaunchDaemons/com.kavrin-audio.K360Host.plist
stop_service 0 "/Library/LaunchDaemons/com.kavrin-audio.K360Host.plist"
# Stopping the service /Library/LaunchAgents/com.kavrin-audio.Kavrin-Settings.plist
stop_service 1 "/Library/LaunchAgents/com.kavrin-audio.Kavrin-Settings.plist"
# Ending the process Kavrin-Settings
stop_process 2 "Kavrin-Settings"
# Removing in /Library/Audio/Plug-Ins/VST
remove_in 3 "/Library/Audio/Plug-Ins/VST" "./Kavrin-Panner.vst" "./Kavrin-Width\$.vst"
# Removing in /Applications
remove_in 4 "/Applications" "./Kavrin Audio"
# Removing with the rights of user #501
remove_as 5 501 "/Users/ann/Library/Application Support/Kavrin Audio"
# Forgetting the receipt com.kavrin-audio.pkg.Panner
forget_receipt 6 "com.kavrin-audio.pkg.Panner"
cd /;echo kavrin-end;exit 0
