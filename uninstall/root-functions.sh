# shellcheck shell=sh
# The functions every text of root's starts with, embedded into the program at build time
# (uninstall/CMakeLists.txt). @PREFIX@, @OK@ … stand for the StepLine words and the platform's values,
# filled in by RootShell.cpp, so that the protocol is spelled once. Every tool is called by absolute
# path. Comment lines, these included, stay out of root's own text; the sample and shellcheck read
# them. What each function does: RootShell.cpp's notes, printed at the top of the sample.
status() {
    printf '@PREFIX@%s %s\n' "$1" "$2"
    case $2 in '@REFUSED@'*) ran="$ran$1r;" ;; '@FAILED@'*) ran="$ran$1f;" ;; '@NOTHING@'*) ran="$ran$1n;" ;; *) ran="$ran$1k;" ;; esac
    [ -z "$stop" ] || exit 0
}
first_line() { printf '%s\n' "$1" | LC_ALL=C /usr/bin/sed -n -e '1s/[[:cntrl:]]/?/g' -e 1p; }
run() {
    n=$1 q=$2
    shift 2
    e=$("$@" 2>&1)
    s=$?
    case $q in -) ;; *) case $e in *"$q"*) status "$n" '@NOTHING@'; return ;; esac ;; esac
    if [ "$s" = 0 ]; then status "$n" '@OK@'; return; fi
    [ -n "$e" ] || e="exit status $s"
    status "$n" "@FAILED@ $(first_line "$e")"
}
unload() {
    /bin/launchctl print "$1" >/dev/null 2>&1 || { u=none; return; }
    b=$(/bin/launchctl bootout "$1" 2>&1)
    t=0
    while /bin/launchctl print "$1" >/dev/null 2>&1; do
        if [ "$t" -ge 10 ] || [ -n "$stop" ]; then u="@FAILED@ $(first_line "${b:-still loaded after 10 s}")"; return; fi
        /bin/sleep 1
        t=$((t + 1))
    done
    u=@OK@
}
said() {
    case $2 in none) status "$1" '@NOTHING@' ;; *) status "$1" "$2" ;; esac
}
stop_daemon() {
    unload "@SYSTEM@/$2"
    said "$1" "$u"
}
stop_agent() {
    n=$1 l=$2
    shift 2
    r=none
    for i in "$@"; do
        /bin/launchctl print "@SESSION@$i" >/dev/null 2>&1 || continue
        unload "@SESSION@$i/$l"
        case $u in none) ;; @OK@) [ "$r" = none ] && r=$u ;; *) r=$u ;; esac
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
    [ -n "$(/usr/bin/find $above -maxdepth 0 \( ! -user 0 -o \( -perm -0002 -o -perm -0020 ! -group @ADMIN@ \) ! -perm -1000 \) -print)" ] && return 0
    # shellcheck disable=SC2086 # ./.. paths of the way up, split on purpose: no name from the disk is in them
    if [ -n "$aboveOthers" ] && [ -n "$(/usr/bin/find $aboveOthers -maxdepth 0 \( -perm -0002 -o -perm -0020 ! -group @ADMIN@ \) -print)" ]; then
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
        if ! here "$f" "$c"; then status "$n" '@REFUSED@'
        elif replaceable "$f"; then status "$n" '@REFUSED@ @REPLACEABLE@'
        else return 0
        fi
    elif [ -L "$f" ]; then status "$n" '@REFUSED@'
    elif [ -e "$f" ]; then status "$n" '@FAILED@ the folder cannot be entered'
    else status "$n" '@NOTHING@'
    fi
    return 1
}
follow() {
    n=$1 f=$2 c=$3 x=$4 u=$5 t=$6
    enter "$n" "$f" "$c" || return 1
    l=$(@LINKTEXT@ "./$x" 2>/dev/null; echo .)
    if [ -L "./$x" ] && [ "${l%.}" = "$t" ] && [ -n "$(/usr/bin/find "./$x" -maxdepth 0 -user "$u" -print)" ] &&
        [ -n "$(/usr/bin/find . -maxdepth 0 -user 0 ! -perm -0002 \( ! -perm -0020 -o -group @ADMIN@ \) -print)" ]; then
        return 0
    fi
    status "$n" '@REFUSED@'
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
    if [ ! -e "./$x" ] && [ ! -L "./$x" ]; then status "$n" '@NOTHING@'; return; fi
    q=$(/usr/bin/mktemp -d ./.kavrin-step.XXXXXX 2>&1) || { status "$n" "@FAILED@ $(first_line "$q")"; return; }
    q=${q##*/}
    if ! cd -P -- "./$q" 2>/dev/null || ! here "${f%/}/$q" "$c" || [ -z "$(/usr/bin/find . -maxdepth 0 @PRIVATE@ -empty -print)" ]; then
        status "$n" '@REFUSED@ @REPLACEABLE@'
        return
    fi
    flight "${f%/}/$q" "$x"
    e=$(/bin/mv -f -- "../$x" "./$x" 2>&1) || { landed; leave "$q"; status "$n" "@FAILED@ $(first_line "$e")"; return; }
    w='@REFUSED@ @REPLACED@'
    if [ "$(@IDENTITY@ "./$x" 2>/dev/null)" = "$i" ]; then
        e=$(/bin/rm -Rf -- "./$x" 2>&1)
        s=$?
        if [ "$s" = 0 ]; then landed; leave "$q"; status "$n" '@OK@'; return; fi
        w="@FAILED@ $(first_line "$e")"
    fi
    /bin/mv -n -- "./$x" .. 2>/dev/null
    landed
    if [ -e "./$x" ] || [ -L "./$x" ]; then
        status "$n" "@FAILED@ $(first_line "its name was taken again while root held it: it is kept in ${f%/}/$q")"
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
    [ -n "$(/usr/bin/find . -maxdepth 0 @PRIVATE@ -print)" ] || return 0
    if [ -e "./$x" ] || [ -L "./$x" ]; then /bin/mv -n -- "./$x" .. 2>/dev/null; fi
    [ -e "./$x" ] || [ -L "./$x" ] || { cd .. && /bin/rmdir -- "./${q##*/}" 2>/dev/null; }
}
# shellcheck disable=SC2317 # only the text that puts back what an earlier run left calls it
recover() {
    n=$1 f=$2 c=$3 q=$4 x=$5
    enter "$n" "$f" "$c" || return 0
    if ! cd -P -- "./$q" 2>/dev/null || ! here "${f%/}/$q" "$c" || [ -z "$(/usr/bin/find . -maxdepth 0 @PRIVATE@ -print)" ]; then
        status "$n" '@REFUSED@'
        return
    fi
    if [ ! -e "./$x" ] && [ ! -L "./$x" ]; then status "$n" '@NOTHING@'; return; fi
    /bin/mv -n -- "./$x" .. 2>/dev/null
    if [ -e "./$x" ] || [ -L "./$x" ]; then status "$n" "@FAILED@ $(first_line "its name is taken: it stays in ${f%/}/$q")"; return; fi
    leave "$q"
    status "$n" '@OK@'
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
    [ -n "$own" ] || { status "$n" '@FAILED@ no folder for its output'; return; }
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
    if [ "$s" = 0 ]; then status "$n" '@OK@'; return; fi
    [ -n "$e" ] || e="exit status $s"
    status "$n" "@FAILED@ $(first_line "$e")"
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
    printf '@LOGPREFIX@%s\n' "$1"
}
# shellcheck disable=SC2317 # only the window's text writes its own line
stale() {
    [ -n "$(/usr/bin/find "$1" -maxdepth 0 -type d -user "$2" -mmin +@STALEMINUTES@ -print 2>/dev/null)" ]
}
# shellcheck disable=SC2317 # only the window's text writes its own line
log_line() (
    umask 022
    case $ran in *f\;*) x=2 ;; *) x=$3 ;; esac
    [ -z "$lf$ll" ] || x=2
    l="$4$(/bin/date -u +%Y-%m-%dT%H:%M:%SZ)$5${lr#,}$6${lf#,}$7${ll#,}$8$x$9"
    cd -P -- "$1" 2>/dev/null || { logged "cannot enter $1"; exit; }
    for d in '@LIBRARY@' '@LOGS@'; do
        if [ "$d" = '@LOGS@' ] && [ ! -e "./$d" ] && [ ! -L "./$d" ]; then /bin/mkdir -m 755 "./$d" 2>/dev/null; fi
        # shellcheck disable=SC3013 # -ef: every /bin/sh a Mac or Debian may have (bash, dash, zsh) knows it
        if [ -L "./$d" ] || ! cd -P -- "./$d" 2>/dev/null || [ -L "../$d" ] || [ ! "../$d" -ef . ]; then
            logged "$d is a link or cannot be entered"
            exit
        fi
        [ -n "$(/usr/bin/find . -maxdepth 0 -user "$2" ! -perm -0002 \( ! -perm -0020 -o -group @ADMIN@ \) -print)" ] || { logged "$d is not root's alone"; exit; }
    done
    k=0
    until /bin/mkdir -m 700 './@LOCK@' 2>/dev/null; do
        k=$((k + 1))
        # Only now is the name looked at: another run may give the lock back in between.
        if [ "$k" -ge @TRIES@ ]; then
            if [ -e './@LOCK@' ] || [ -L './@LOCK@' ]; then logged "another run held its lock for more than 2 s"; else logged "its lock cannot be made"; fi
            exit
        fi
        if stale './@LOCK@' "$2"; then
            if /bin/mkdir -m 700 './@TAKEOVER@' 2>/dev/null; then
                ! stale './@LOCK@' "$2" || /bin/rmdir './@LOCK@' 2>/dev/null
                /bin/rmdir './@TAKEOVER@'
            elif stale './@TAKEOVER@' "$2"; then
                /bin/rmdir './@TAKEOVER@' 2>/dev/null
            fi
        fi
        /bin/sleep 0.1
    done
    f='./@LOGFILE@'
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
    /bin/rmdir './@LOCK@'
    logged "$m"
)
