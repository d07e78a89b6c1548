# Root's shell text for one fixed plan, as the console program runs it (/bin/sh FILE, as root).
# Made by the test RootShellSample.TheSampleIsTheTextTodaysCodeWrites; KAVRIN_REWRITE_GOLDEN=1
# rewrites it. Root's own text has no comment lines.
#
# The window's text differs in its first lines: no PATH (the runner sets it) and limit=0
# (it removes only its own user's home); and in its last: it appends the run's line to the
# log itself (shown at the end). It hands it to the privileged runner so:
#   "/Apps/K.app/Contents/Resources/Kavrin-360 Uninstall" 2>&1 <<END
#   do shell script "/usr/bin/env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin /bin/sh -c 'TEXT'" with prompt "Kavrin-360 Uninstall wants to remove Kavrin-360 software: stop its background services, delete the files of the products you chose and make the installer forget them." with administrator privileges
#   END
# where TEXT is the text with each ' written '\'' (the sh -c argument, so that the text starts
# from an empty environment), then a backslash before each backslash and double quote and each
# line feed written \n (the AppleScript string), then a backslash before each backslash, dollar
# sign and backtick (the here-document). Every byte of it is printable ASCII: a name with
# other bytes is made by printf from octal escapes into a variable (a1, a2 ...) before its step.

PATH=/usr/bin:/bin:/usr/sbin:/sbin
export PATH
limit=600
nl='
'
safe=$nl
stop=
ran=';'
own=$(/usr/bin/mktemp -d /tmp/kavrin-run.XXXXXX 2>/dev/null) || own=
# The console program starts this text in a session of its own, reading it from descriptor 3 (a
#   file it has already removed), holding the other end of descriptor 4 and waiting on descriptor 5,
#   which only the watcher keeps. When the end of 4 closes (the run is over, the console was
#   stopped or killed), the watcher asks root's shell to stop (TERM: the shell ends after the step
#   it is in), waits up to 5 s, then stops it and kills it and its tools, puts back an entry a step
#   by identity still held in its step folder, removes the run's own folder and kills what is left of
#   the session's process group, so that no step, timer or file outlives the run and nothing stays
#   in a step folder. Only then does descriptor 5 close, and the console look at the disk.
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
# stop_process N NAME: asks every process of that name to end (TERM). end_process N NAME: kills
#   them (KILL), whoever runs them: the Audio Unit registry is ended so, and launchd starts it
#   again when a host asks; killall run as root reaches every account's.
# written ANSWER FOLDER FROM: the kernel's answer names FOLDER as the plan wrote it: exactly, or,
#   below FROM, the folder from which every name is looked up in a folder that ignores case (a
#   Mac's default volume: /), those names ignoring ASCII case only (small: LC_ALL=C, capitals A to
#   Z made small, with a "." so that no trailing line feed is lost); FROM is "-" where all must be
#   exact. The kernel may spell a folder as it was made, or as a name cache last saw it.
# here FOLDER FROM: asks the kernel where the shell now is (/bin/pwd -P: bash works $PWD out from
#   the path before it changes folder, so a swap in between would pass a $PWD test). The shell
#   drops trailing line feeds from the answer, so the folder it is in must also be, in the folder
#   above it, the entry of the written name, not a link (a folder has one name): "VST" leading to
#   "VST" and a line feed fails there.
# replaceable FOLDER: walking up from the folder the shell is in, by "..", not by the path's text:
#   another account could have put a folder of its own in the place of FOLDER or one above it by a
#   rename that no link test sees: a folder above that is not root's, or that others (or a group
#   but the administrators') may write without the sticky bit; with it, when the folder below is
#   not root's. One find answers for all of them. A folder whose whole way up passed once stays
#   so for the run (only root and the administrators can change it): $safe lists them, so a later
#   step of root's own folder in one of them needs no find (not for a name with a line feed).
# enter N FOLDER FROM: enters FOLDER without following links, or prints step N's status and fails:
#   refused when it is not the folder as written (a link above it) or can be replaced, nothing to
#   do when it is gone.
# follow N FOLDER FROM NAME UID TEXT: before a step below links an administrator made, one call
#   per link, in order: enters the folder holding it with enter's guard, and fails with step N's
#   refusal unless NAME there is still a link, owned by UID (the plan found root or an
#   administrator), whose text is TEXT exactly (readlink -n, with a "." so that no trailing line
#   feed is lost), in a folder of root's that only the administrators may change. The step then
#   enters the real folder the links lead to, with the same guard as every folder.
# remove_in N FOLDER FROM NAME...: removes the names inside the folder it entered, so that later
#   changes above it do not matter.
# remove_one N FOLDER FROM "DEVICE INODE" NAME: in a folder that others may change, a name proves
#   nothing: the entry is moved by one rename into a folder of root's own made for it inside
#   FOLDER (entered with the same guard), and removed there only when it is the file the plan
#   found (its device and inode); another, or what a failed rm left, is put back, or, when its
#   name was taken meanwhile, left in that folder and said so. While root holds it, flight records
#   where (in the run's own folder) and landed clears that, for the watcher's put_back.
# put_back: the watcher's, once root's shell is gone: the entry in flight goes back to its name,
#   never over another entry, from a folder that is root's alone and not a link.
# recover N FOLDER FROM STEPFOLDER NAME: the same for an entry that an earlier run cut short left
#   in a step folder, before the plan looks.
# stop_shell PID: TERM, up to 5 s for the step in flight to finish, then STOP and KILL the shell
#   and the tools it runs.
# remove_as N UID PATH...: the account's own rights remove what lies in its home. With a $limit
#   in seconds (the console program's), the account's rm may take that long: a timer that signals
#   root's shell (USR1) makes it kill sudo and what sudo started while sudo is still its unreaped
#   child, so no other process can be hit; a stopped process ignores SIGTERM, and macOS has no
#   timeout command. The timer ends with its step. The output goes to a file in the run's own
#   folder, since a stopped rm would hold a pipe open. The timer is stopped before it and its
#   sleep are killed, so that no sleep outlives the step. A stop asked for ends the step too.
# pick JSON PATH N...: the window's own log line: a path's JSON string goes into the removed (lr),
#   refused (lf) or left (ll) list as the steps N that name it reported: refused when one refused;
#   when one failed or said nothing, left if PATH is still there (a step that failed on one entry
#   may have taken the others), removed otherwise. status keeps each step's word in $ran for it.
# log_line TOP OWNER EXIT PARTS...: appends the line, the parts made by the program with the time
#   and the three lists between them; its exit code is 2 when one is refused or left, or a step
#   failed. Every folder on the way (TOP/Library, TOP/Library/Logs) is entered without following a
#   link and must be OWNER's and changeable only by the administrators; the lock both programs take
#   is a folder made beside the log (mkdir is atomic), tried for 2 s, and one older than a minute
#   is taken over while holding a second folder; the log must be OWNER's regular file that no one
#   else can write (a second name elsewhere changes nothing: only administrators write the folder). A part of a line is cut off again. It says "kavrin-log ok" or why not.
# shellcheck shell=sh
# The functions every text of root's starts with, embedded into the program at build time
# (uninstall/CMakeLists.txt). kavrin-step , ok … stand for the StepLine words and the platform's values,
# filled in by RootShell.cpp, so that the protocol is spelled once. Every tool is called by absolute
# path. Comment lines, these included, stay out of root's own text; the sample and shellcheck read
# them. What each function does: RootShell.cpp's notes, printed at the top of the sample.
status() {
    printf 'kavrin-step %s %s\n' "$1" "$2"
    case $2 in 'refused'*) ran="$ran$1r;" ;; 'failed'*) ran="$ran$1f;" ;; 'nothing to do'*) ran="$ran$1n;" ;; *) ran="$ran$1k;" ;; esac
    [ -z "$stop" ] || exit 0
}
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
        if [ "$t" -ge 10 ] || [ -n "$stop" ]; then u="failed $(first_line "${b:-still loaded after 10 s}")"; return; fi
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
end_process() {
    run "$1" 'No matching processes' /usr/bin/killall -9 "$2"
}
small() {
    # shellcheck disable=SC2018,SC2019 # ASCII letters only, as the volumes fold names, whatever the locale
    printf '%s.' "$1" | LC_ALL=C /usr/bin/tr A-Z a-z
}
written() {
    [ "$1" = "$2" ] && return 0
    case $3 in /*) ;; *) return 1 ;; esac
    p=${3%/}
    case $1 in "$p"/*) ;; *) return 1 ;; esac
    [ "$(small "${1#"$p"}")" = "$(small "${2#"$p"}")" ]
}
here() {
    w=$(/bin/pwd -P)
    written "$w" "$1" "$2" || return 1
    case $1 in /) return 0 ;; esac
    # shellcheck disable=SC3013 # -ef: every /bin/sh a Mac or Debian may have (bash, dash, zsh) knows it
    [ ! -L "../${1##*/}" ] && [ "../${1##*/}" -ef . ]
}
replaceable() {
    p=${1%/*}
    [ -n "$p" ] || p=/
    case $1 in *"$nl"*) ;; *) if [ -O . ]; then case $safe in *"$nl$p$nl"*) return 1 ;; esac; fi ;; esac
    # shellcheck disable=SC1007 # the two lists start empty
    r=. d=$1 above= aboveOthers=
    while [ "$d" != / ]; do
        above="$above $r/.."
        [ -O "$r" ] || aboveOthers="$aboveOthers $r/.."
        d=${d%/*}
        [ -n "$d" ] || d=/
        r=$r/..
    done
    [ -n "$above" ] || return 1
    # shellcheck disable=SC2086 # ./.. paths of the way up, split on purpose: no name from the disk is in them
    [ -n "$(/usr/bin/find $above -maxdepth 0 \( ! -user 0 -o \( -perm -0002 -o -perm -0020 ! -group 80 \) ! -perm -1000 \) -print)" ] && return 0
    # shellcheck disable=SC2086 # ./.. paths of the way up, split on purpose: no name from the disk is in them
    if [ -n "$aboveOthers" ] && [ -n "$(/usr/bin/find $aboveOthers -maxdepth 0 \( -perm -0002 -o -perm -0020 ! -group 80 \) -print)" ]; then
        return 0
    fi
    case $1 in *"$nl"*) return 1 ;; esac
    while :; do
        safe=$safe$p$nl
        [ "$p" = / ] && return 1
        p=${p%/*}
        [ -n "$p" ] || p=/
    done
}
enter() {
    n=$1 f=$2 c=$3
    if cd -P -- "$f" 2>/dev/null; then
        if ! here "$f" "$c"; then status "$n" 'refused'
        elif replaceable "$f"; then status "$n" 'refused replaceable'
        else return 0
        fi
    elif [ -L "$f" ]; then status "$n" 'refused'
    elif [ -e "$f" ]; then status "$n" 'failed the folder cannot be entered'
    else status "$n" 'nothing to do'
    fi
    return 1
}
follow() {
    n=$1 f=$2 c=$3 x=$4 u=$5 t=$6
    enter "$n" "$f" "$c" || return 1
    l=$(/usr/bin/readlink -n "./$x" 2>/dev/null; echo .)
    if [ -L "./$x" ] && [ "${l%.}" = "$t" ] && [ -n "$(/usr/bin/find "./$x" -maxdepth 0 -user "$u" -print)" ] &&
        [ -n "$(/usr/bin/find . -maxdepth 0 -user 0 ! -perm -0002 \( ! -perm -0020 -o -group 80 \) -print)" ]; then
        return 0
    fi
    status "$n" 'refused'
    return 1
}
remove_in() {
    enter "$1" "$2" "$3" || return 0
    n=$1
    shift 3
    run "$n" - /bin/rm -Rf -- "$@"
}
remove_one() {
    n=$1 f=$2 c=$3 i=$4 x=$5
    enter "$n" "$f" "$c" || return 0
    if [ ! -e "./$x" ] && [ ! -L "./$x" ]; then status "$n" 'nothing to do'; return; fi
    q=$(/usr/bin/mktemp -d ./.kavrin-step.XXXXXX 2>&1) || { status "$n" "failed $(first_line "$q")"; return; }
    q=${q##*/}
    if ! cd -P -- "./$q" 2>/dev/null || ! here "${f%/}/$q" "$c" || [ -z "$(/usr/bin/find . -maxdepth 0 -user 0 -perm 0700 ! -acl -empty -print)" ]; then
        status "$n" 'refused replaceable'
        return
    fi
    flight "${f%/}/$q" "$x"
    e=$(/bin/mv -f -- "../$x" "./$x" 2>&1) || { landed; leave "$q"; status "$n" "failed $(first_line "$e")"; return; }
    w='refused replaced'
    if [ "$(/usr/bin/stat -f '%d %i' "./$x" 2>/dev/null)" = "$i" ]; then
        e=$(/bin/rm -Rf -- "./$x" 2>&1)
        s=$?
        if [ "$s" = 0 ]; then landed; leave "$q"; status "$n" 'ok'; return; fi
        w="failed $(first_line "$e")"
    fi
    /bin/mv -n -- "./$x" .. 2>/dev/null
    landed
    if [ -e "./$x" ] || [ -L "./$x" ]; then
        status "$n" "failed $(first_line "its name was taken again while root held it: it is kept in ${f%/}/$q")"
        return
    fi
    leave "$q"
    status "$n" "$w"
}
leave() {
    # shellcheck disable=SC3013 # -ef: every /bin/sh a Mac or Debian may have (bash, dash, zsh) knows it
    [ "../$1" -ef . ] && cd .. && /bin/rmdir -- "./$1" 2>/dev/null
}
flight() {
    [ -z "$own" ] || { printf '%s' "$1" >"$own/at" && printf '%s' "$2" >"$own/name"; }
}
landed() {
    [ -z "$own" ] || : >"$own/at"
}
# shellcheck disable=SC2317 # the console's watcher calls it; the window's text has no watcher
put_back() {
    [ -n "$own" ] && [ -s "$own/at" ] || return 0
    q=$(/bin/cat -- "$own/at"; echo .)
    q=${q%.}
    x=$(/bin/cat -- "$own/name"; echo .)
    x=${x%.}
    # shellcheck disable=SC3013 # -ef: every /bin/sh a Mac or Debian may have (bash, dash, zsh) knows it
    cd -P -- "$q" 2>/dev/null && [ ! -L "../${q##*/}" ] && [ "../${q##*/}" -ef . ] || return 0
    [ -n "$(/usr/bin/find . -maxdepth 0 -user 0 -perm 0700 ! -acl -print)" ] || return 0
    if [ -e "./$x" ] || [ -L "./$x" ]; then /bin/mv -n -- "./$x" .. 2>/dev/null; fi
    [ -e "./$x" ] || [ -L "./$x" ] || { cd .. && /bin/rmdir -- "./${q##*/}" 2>/dev/null; }
}
# shellcheck disable=SC2317 # only the text that puts back what an earlier run left calls it
recover() {
    n=$1 f=$2 c=$3 q=$4 x=$5
    enter "$n" "$f" "$c" || return 0
    if ! cd -P -- "./$q" 2>/dev/null || ! here "${f%/}/$q" "$c" || [ -z "$(/usr/bin/find . -maxdepth 0 -user 0 -perm 0700 ! -acl -print)" ]; then
        status "$n" 'refused'
        return
    fi
    if [ ! -e "./$x" ] && [ ! -L "./$x" ]; then status "$n" 'nothing to do'; return; fi
    /bin/mv -n -- "./$x" .. 2>/dev/null
    if [ -e "./$x" ] || [ -L "./$x" ]; then status "$n" "failed $(first_line "its name is taken: it stays in ${f%/}/$q")"; return; fi
    leave "$q"
    status "$n" 'ok'
}
# shellcheck disable=SC2317 # the console's watcher calls it; the window's text has no watcher
stop_shell() {
    kill -s TERM "$1" 2>/dev/null || return 0
    t=0
    while kill -0 "$1" 2>/dev/null; do
        if [ "$t" -ge 50 ]; then
            kill -s STOP "$1" 2>/dev/null
            c=$(/usr/bin/pgrep -P "$1")
            # shellcheck disable=SC2086 # a list of process ids, split on purpose
            kill -s KILL "$1" $c 2>/dev/null
            return 0
        fi
        /bin/sleep 0.1
        t=$((t + 1))
    done
}
remove_as() {
    n=$1 u=$2
    shift 2
    cd /
    if [ "$limit" = 0 ]; then run "$n" - /usr/bin/sudo -n -u "#$u" /bin/rm -Rf -- "$@"; return; fi
    [ -n "$own" ] || { status "$n" 'failed no folder for its output'; return; }
    late=
    # shellcheck disable=SC2024 # root writes the account's output into root's own folder, on purpose
    /usr/bin/sudo -n -u "#$u" /bin/rm -Rf -- "$@" >"$own/out" 2>&1 </dev/null &
    k=$!
    trap 'late=1; c=$(/usr/bin/pgrep -P "$k"); kill -s KILL "$k" $c 2>/dev/null' USR1
    m=$$
    (
        t=0
        while [ "$t" -lt "$limit" ]; do /bin/sleep 1; t=$((t + 1)); done
        kill -s USR1 "$m"
        exec /bin/sleep "$limit"
    ) </dev/null >/dev/null 2>&1 &
    z=$!
    wait "$k"
    s=$?
    while [ "$s" -gt 128 ] && kill -0 "$k" 2>/dev/null; do
        # shellcheck disable=SC2086 # a list of process ids, split on purpose
        [ -z "$stop" ] || { c=$(/usr/bin/pgrep -P "$k"); kill -s KILL "$k" $c 2>/dev/null; }
        wait "$k"
        s=$?
    done
    kill -s STOP "$z" 2>/dev/null
    c=$(/usr/bin/pgrep -P "$z")
    # shellcheck disable=SC2086 # a list of process ids, split on purpose
    kill -s KILL "$z" $c 2>/dev/null
    wait "$z" 2>/dev/null
    trap - USR1
    e=
    IFS= read -r e <"$own/out"
    if [ -n "$late" ]; then e="timed out after $limit s"; s=1; fi
    if [ -n "$stop" ] && [ "$s" != 0 ]; then e="stopped with the run"; fi
    if [ "$s" = 0 ]; then status "$n" 'ok'; return; fi
    [ -n "$e" ] || e="exit status $s"
    status "$n" "failed $(first_line "$e")"
}
forget_receipt() {
    run "$1" 'No receipt for' /usr/sbin/pkgutil --forget "$2"
}
# shellcheck disable=SC2317 # only the window's text writes its own line
pick() {
    j=$1 p=$2 w=r
    shift 2
    for i in "$@"; do
        case $ran in
            *";${i}r;"*) w=f; break ;;
            *";${i}k;"*) ;;
            *) w=l ;;
        esac
    done
    # A step that failed, found nothing or said nothing may still have taken this one, or another
    # account may have moved it away and back: root looks (at a link itself, never through it).
    if [ "$w" = l ] && [ ! -L "$p" ] && [ ! -e "$p" ]; then w=r; fi
    case $w in r) lr=$lr,$j ;; f) lf=$lf,$j ;; *) ll=$ll,$j ;; esac
}
# shellcheck disable=SC2317 # only the window's text writes its own line
logged() {
    printf 'kavrin-log %s\n' "$1"
}
# shellcheck disable=SC2317 # only the window's text writes its own line
stale() {
    [ -n "$(/usr/bin/find "$1" -maxdepth 0 -type d -user "$2" -mmin +1 -print 2>/dev/null)" ]
}
# shellcheck disable=SC2317 # only the window's text writes its own line
log_line() (
    umask 022
    case $ran in *f\;*) x=2 ;; *) x=$3 ;; esac
    [ -z "$lf$ll" ] || x=2
    l="$4$(/bin/date -u +%Y-%m-%dT%H:%M:%SZ)$5${lr#,}$6${lf#,}$7${ll#,}$8$x$9"
    cd -P -- "$1" 2>/dev/null || { logged "cannot enter $1"; exit; }
    for d in 'Library' 'Logs'; do
        if [ "$d" = 'Logs' ] && [ ! -e "./$d" ] && [ ! -L "./$d" ]; then /bin/mkdir -m 755 "./$d" 2>/dev/null; fi
        # shellcheck disable=SC3013 # -ef: every /bin/sh a Mac or Debian may have (bash, dash, zsh) knows it
        if [ -L "./$d" ] || ! cd -P -- "./$d" 2>/dev/null || [ -L "../$d" ] || [ ! "../$d" -ef . ]; then
            logged "$d is a link or cannot be entered"
            exit
        fi
        [ -n "$(/usr/bin/find . -maxdepth 0 -user "$2" ! -perm -0002 \( ! -perm -0020 -o -group 80 \) -print)" ] || { logged "$d is not root's alone"; exit; }
    done
    k=0
    until /bin/mkdir -m 700 './.Kavrin-360 Uninstall.log.lockdir' 2>/dev/null; do
        k=$((k + 1))
        # Only now is the name looked at: another run may give the lock back in between.
        if [ "$k" -ge 20 ]; then
            if [ -e './.Kavrin-360 Uninstall.log.lockdir' ] || [ -L './.Kavrin-360 Uninstall.log.lockdir' ]; then logged "another run held its lock for more than 2 s"; else logged "its lock cannot be made"; fi
            exit
        fi
        if stale './.Kavrin-360 Uninstall.log.lockdir' "$2"; then
            if /bin/mkdir -m 700 './.Kavrin-360 Uninstall.log.lockdir.takeover' 2>/dev/null; then
                ! stale './.Kavrin-360 Uninstall.log.lockdir' "$2" || /bin/rmdir './.Kavrin-360 Uninstall.log.lockdir' 2>/dev/null
                /bin/rmdir './.Kavrin-360 Uninstall.log.lockdir.takeover'
            elif stale './.Kavrin-360 Uninstall.log.lockdir.takeover' "$2"; then
                /bin/rmdir './.Kavrin-360 Uninstall.log.lockdir.takeover' 2>/dev/null
            fi
        fi
        /bin/sleep 0.1
    done
    f='./Kavrin-360 Uninstall.log'
    if [ -L "$f" ]; then
        m="the log is a link"
    else
        [ -e "$f" ] || : >>"$f"
        if [ -z "$(/usr/bin/find "$f" -maxdepth 0 -type f -user "$2" ! -perm -0020 ! -perm -0002 -print 2>/dev/null)" ]; then
            m="the log is not a regular file of root's that only root can write"
        elif s=$(/usr/bin/wc -c <"$f") && s=${s##* } && { printf '%s\n' "$l" >>"$f"; } 2>/dev/null; then
            m=ok
        else
            # A part of the line (a full disk) is cut off again: dd truncates its output where it seeks to.
            [ -z "$s" ] || /bin/dd if=/dev/null of="$f" bs=1 seek="$s" 2>/dev/null
            m="the line could not be written"
        fi
    fi
    /bin/rmdir './.Kavrin-360 Uninstall.log.lockdir'
    logged "$m"
)
exec 3<&-
trap 'stop=1' HUP INT QUIT TERM
m=$$
(
    trap '' HUP INT QUIT TERM
    exec </dev/null >/dev/null 2>&1 6<&4 4<&- || exit
    read -r x <&6
    stop_shell "$m"
    put_back
    [ -z "$own" ] || /bin/rm -Rf -- "$own"
    kill -s KILL 0
) &
exec 4<&- 5>&-
# Stopping the service /Library/LaunchDaemons/com.kavrin-audio.K360Host.plist
stop_daemon 0 "com.kavrin-audio.K360Host"
# Stopping the service /Library/LaunchAgents/com.kavrin-audio.Kavrin-Settings.plist
stop_agent 1 "com.kavrin-audio.Kavrin-Settings" 501 502
# Ending the process Kavrin-Settings
stop_process 2 "Kavrin-Settings"
# Removing in /Library/Audio/Plug-Ins/VST
remove_in 3 "/Library/Audio/Plug-Ins/VST" - "./Kavrin-Panner.vst" "./Kavrin-Width\$.vst"
# Removing in /Library/Audio/Plug-Ins/Components
follow 4 "/Library/Audio/Plug-Ins" - "Components" 0 "/Library/Studio/Components" && remove_in 4 "/Library/Studio/Components" - "./Kavrin-Panner.component"
# Removing in /Applications
remove_in 5 "/Applications" - "./Kavrin Audio"
# Removing in /Library/Application Support/Kavrin Audio
remove_in 6 "/Library/Application Support/Kavrin Audio" "/" "./Presets"
# Removing with the rights of user #501
remove_as 7 501 "/Users/ann/Library/Application Support/Kavrin Audio"
# Removing with the rights of user #502
a1=$(printf './Users/jos\303\251/Library/Application Support/Kavrin Audio.');a1=${a1#.};a1=${a1%.}
remove_as 8 502 "$a1"
# Forgetting the receipt com.kavrin-audio.pkg.Panner
forget_receipt 9 "com.kavrin-audio.pkg.Panner"
# Ending every process named AudioComponentRegistrar
end_process 10 "AudioComponentRegistrar"
[ -z "$own" ] || /bin/rm -Rf -- "$own"
cd /;echo kavrin-end;exit 0

# The window's text, for a run of the products kps and klp2d with a kept folder, ends so:
#   lr='' lf='' ll=''
#   pick "\"/Library/Audio/Plug-Ins/VST/Kavrin-Panner.vst\"" "/Library/Audio/Plug-Ins/VST/Kavrin-Panner.vst" 3
#   pick "\"/Library/Audio/Plug-Ins/VST/Kavrin-Width\$.vst\"" "/Library/Audio/Plug-Ins/VST/Kavrin-Width\$.vst" 3
#   pick "\"/Library/Audio/Plug-Ins/Components/Kavrin-Panner.component\"" "/Library/Audio/Plug-Ins/Components/Kavrin-Panner.component" 4
#   pick "\"/Applications/Kavrin Audio\"" "/Applications/Kavrin Audio" 5
#   pick "\"/Library/Application Support/Kavrin Audio/Presets\"" "/Library/Application Support/Kavrin Audio/Presets" 6
#   pick "\"/Users/ann/Library/Application Support/Kavrin Audio\"" "/Users/ann/Library/Application Support/Kavrin Audio" 7
#   pick "\"/Users/jos\\u00e9/Library/Application Support/Kavrin Audio\"" "$a1" 8
#   log_line "/" 0 0 "{\"time\":\"" "\",\"version\":\"2.7.6\",\"arguments\":[\"window\",\"kps\",\"klp2d\"],\"removed\":[" "],\"refused\":[" "],\"kept\":[\"/Library/Application Support/Kavrin Audio\"],\"left\":[" "],\"exitCode\":" "}"
#   cd /;echo kavrin-end;exit 0
