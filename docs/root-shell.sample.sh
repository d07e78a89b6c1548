# Root's shell text for one fixed plan, as the console program runs it (/bin/sh FILE, as root).
# Made by the test RootShellSample.TheSampleIsTheTextTodaysCodeWrites; KAVRIN_REWRITE_GOLDEN=1
# rewrites it. Root's own text has no comment lines.
#
# The window's text differs only in its first lines: no PATH (the runner sets it) and
# limit=0 (it removes only its own user's home). It hands it to the privileged runner so:
#   "/Apps/K.app/Contents/Resources/Kavrin-360 Uninstall" 2>&1 <<END
#   do shell script "/usr/bin/env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin /bin/sh -c 'TEXT'" with administrator privileges
#   END
# where TEXT is the text with each ' written '\'' (the sh -c argument, so that the text starts
# from an empty environment), then a backslash before each backslash and double quote and each
# line feed written \n (the AppleScript string), then a backslash before each backslash, dollar
# sign and backtick (the here-document).

PATH=/usr/bin:/bin:/usr/sbin:/sbin
export PATH
limit=600
# status N WORDS: step N's one status line.
# run N QUIET COMMAND...: runs a tool with its output captured, so that nothing it prints reaches
#   root's standard output, and prints step N's status: a text in the tool's output that means
#   "nothing to do" (QUIET; "-" for none) wins, then the exit status decides; a failure carries the
#   tool's first line, control characters replaced.
# unload SERVICE: launchd's answer for one service (DOMAIN/LABEL) in $u: "none" when launchd does
#   not have it, "ok" once print no longer finds it (bootout's own exit status decides nothing: it
#   can answer 36 for a service that does stop), or bootout's first line when it is still there
#   after 10 s.
# stop_daemon N LABEL: the system domain's service. stop_agent N LABEL UID...: the service in the
#   session of each account that has one (an account without a session has nothing to stop).
# written ANSWER FOLDER CASE: the kernel's answer names FOLDER as the plan wrote it: exactly, or,
#   where every folder on its way ignores case in names (CASE is nocase, a Mac's default volume),
#   ignoring ASCII case only (small: LC_ALL=C, capitals A to Z made small, with a "." so that no
#   trailing line feed is lost). The kernel may spell a folder as it was made, or as a name cache
#   last saw it.
# remove_in N FOLDER CASE NAME...: enters FOLDER without following links and asks the kernel where the
#   shell now is (bash works $PWD out from the path before it changes folder, so a swap in between
#   would pass a $PWD test). The "." keeps a trailing line feed of a folder's name from being
#   dropped; then the one pwd prints goes. Removing by name inside the folder keeps later changes
#   above it from mattering. A folder that is a link, or hangs from one, is refused.
# replaceable FOLDER: a folder from FOLDER up to / that is not root's lies in a folder that others
#   may write without the sticky bit, so another account could have put it there by a rename,
#   which no link test sees (find's tests, since stat's options differ between BSD and GNU).
# remove_as N UID PATH...: the account's own rights remove what lies in its home. With a $limit
#   in seconds (the console program's), the account's rm may take that long: then root kills
#   sudo and what it started (a stopped process ignores SIGTERM, and macOS has no timeout
#   command), says "timed out after N s" and goes on. Its output goes to a file of root's, since
#   a stopped rm would hold a pipe open.
status() { printf 'kavrin-step %s %s\n' "$1" "$2"; }
first_line() { printf '%s\n' "$1" | LC_ALL=C /usr/bin/sed -n -e '1s/[[:cntrl:]]/?/g' -e 1p; }
run() {
    n=$1 q=$2
    shift 2
    e=$("$@" 2>&1)
    s=$?
    case $q in -) ;; *) case $e in *"$q"*) status "$n" 'nothing to do'; return ;; esac ;; esac
    if [ "$s" = 0 ]; then status "$n" 'ok'; return; fi
    [ -n "$e" ] || e="exit status $s"
    status "$n" "failed $(first_line "$e")"
}
unload() {
    /bin/launchctl print "$1" >/dev/null 2>&1 || { u=none; return; }
    b=$(/bin/launchctl bootout "$1" 2>&1)
    t=0
    while /bin/launchctl print "$1" >/dev/null 2>&1; do
        if [ "$t" -ge 10 ]; then u="failed $(first_line "${b:-still loaded after 10 s}")"; return; fi
        /bin/sleep 1
        t=$((t + 1))
    done
    u=ok
}
said() {
    case $2 in none) status "$1" 'nothing to do' ;; *) status "$1" "$2" ;; esac
}
stop_daemon() {
    unload "system/$2"
    said "$1" "$u"
}
stop_agent() {
    n=$1 l=$2
    shift 2
    r=none
    for i in "$@"; do
        /bin/launchctl print "gui/$i" >/dev/null 2>&1 || continue
        unload "gui/$i/$l"
        case $u in none) ;; ok) [ "$r" = none ] && r=$u ;; *) r=$u ;; esac
    done
    said "$n" "$r"
}
stop_process() {
    run "$1" 'No matching processes' /usr/bin/killall "$2"
}
replaceable() {
    d=$1
    while [ "$d" != / ]; do
        p=${d%/*}
        [ -n "$p" ] || p=/
        if [ -z "$(/usr/bin/find "$d" -maxdepth 0 -user 0)" ] && [ -n "$(/usr/bin/find "$p" -maxdepth 0 -perm -0002 ! -perm -1000)" ]; then return 0; fi
        d=$p
    done
    return 1
}
small() {
    printf '%s.' "$1" | LC_ALL=C /usr/bin/tr A-Z a-z
}
written() {
    [ "$1" = "$2" ] && return 0
    [ "$3" = nocase ] || return 1
    [ "$(small "$1")" = "$(small "$2")" ]
}
remove_in() {
    n=$1 f=$2 c=$3
    shift 3
    if cd -P -- "$f" 2>/dev/null; then
        w=$(/bin/pwd -P; echo .)
        w=${w%.}
        w=${w%?}
        if ! written "$w" "$f" "$c"; then status "$n" 'refused'
        elif replaceable "$w"; then status "$n" 'refused replaceable'
        else run "$n" - /bin/rm -Rf -- "$@"
        fi
    elif [ -L "$f" ]; then status "$n" 'refused'
    elif [ -e "$f" ]; then status "$n" 'failed the folder cannot be entered'
    else status "$n" 'nothing to do'
    fi
}
remove_as() {
    n=$1 u=$2
    shift 2
    cd /
    if [ "$limit" = 0 ]; then run "$n" - /usr/bin/sudo -n -u "#$u" /bin/rm -Rf -- "$@"; return; fi
    o=$(/usr/bin/mktemp -d /tmp/kavrin-step.XXXXXX) || { status "$n" 'failed no folder for its output'; return; }
    /usr/bin/sudo -n -u "#$u" /bin/rm -Rf -- "$@" >"$o/out" 2>&1 </dev/null &
    k=$!
    (
        /bin/sleep "$limit" &
        z=$!
        trap '/bin/kill "$z" 2>/dev/null; exit 0' TERM
        wait "$z" || exit 0
        : >"$o/late"
        /usr/bin/pkill -KILL -P "$k"
        /bin/kill -KILL "$k"
    ) &
    w=$!
    wait "$k"
    s=$?
    /bin/kill -TERM "$w" 2>/dev/null
    wait "$w"
    e=$(/bin/cat "$o/out")
    if [ -e "$o/late" ]; then e="timed out after $limit s"; s=1; fi
    /bin/rm -Rf -- "$o"
    if [ "$s" = 0 ]; then status "$n" 'ok'; return; fi
    [ -n "$e" ] || e="exit status $s"
    status "$n" "failed $(first_line "$e")"
}
forget_receipt() {
    run "$1" 'No receipt for' /usr/sbin/pkgutil --forget "$2"
}
# Stopping the service /Library/LaunchDaemons/com.kavrin-audio.K360Host.plist
stop_daemon 0 "com.kavrin-audio.K360Host"
# Stopping the service /Library/LaunchAgents/com.kavrin-audio.Kavrin-Settings.plist
stop_agent 1 "com.kavrin-audio.Kavrin-Settings" 501 502
# Ending the process Kavrin-Settings
stop_process 2 "Kavrin-Settings"
# Removing in /Library/Audio/Plug-Ins/VST
remove_in 3 "/Library/Audio/Plug-Ins/VST" exact "./Kavrin-Panner.vst" "./Kavrin-Width\$.vst"
# Removing in /Applications
remove_in 4 "/Applications" exact "./Kavrin Audio"
# Removing in /Library/Application Support/Kavrin Audio
remove_in 5 "/Library/Application Support/Kavrin Audio" nocase "./Presets"
# Removing with the rights of user #501
remove_as 6 501 "/Users/ann/Library/Application Support/Kavrin Audio"
# Forgetting the receipt com.kavrin-audio.pkg.Panner
forget_receipt 7 "com.kavrin-audio.pkg.Panner"
cd /;echo kavrin-end;exit 0
