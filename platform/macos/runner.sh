#!/bin/sh
# The privileged runner on a Mac: the system's osascript, which reads the `do shell script`
# statement from standard input. With administrator privileges, root's /bin/sh (bash 3.2) starts in
# osascript's environment and imports SHELLOPTS, PS4 and exported functions from it before root's
# text can empty it, so osascript gets only what it needs: the account, its home and temporary
# folder, the language, Core Foundation's text encoding (each only when set) and a fixed PATH.
# Values go on whole, as arguments of env.
n=$#
[ -z "${HOME+set}" ] || set -- "$@" "HOME=$HOME"
[ -z "${USER+set}" ] || set -- "$@" "USER=$USER"
[ -z "${LOGNAME+set}" ] || set -- "$@" "LOGNAME=$LOGNAME"
[ -z "${TMPDIR+set}" ] || set -- "$@" "TMPDIR=$TMPDIR"
[ -z "${LANG+set}" ] || set -- "$@" "LANG=$LANG"
[ -z "${LC_ALL+set}" ] || set -- "$@" "LC_ALL=$LC_ALL"
[ -z "${LC_CTYPE+set}" ] || set -- "$@" "LC_CTYPE=$LC_CTYPE"
[ -z "${LC_COLLATE+set}" ] || set -- "$@" "LC_COLLATE=$LC_COLLATE"
[ -z "${LC_MESSAGES+set}" ] || set -- "$@" "LC_MESSAGES=$LC_MESSAGES"
[ -z "${LC_MONETARY+set}" ] || set -- "$@" "LC_MONETARY=$LC_MONETARY"
[ -z "${LC_NUMERIC+set}" ] || set -- "$@" "LC_NUMERIC=$LC_NUMERIC"
[ -z "${LC_TIME+set}" ] || set -- "$@" "LC_TIME=$LC_TIME"
[ -z "${__CF_USER_TEXT_ENCODING+set}" ] || set -- "$@" "__CF_USER_TEXT_ENCODING=$__CF_USER_TEXT_ENCODING"
set -- "$@" /usr/bin/osascript
# The runner's own arguments (normally none) move behind osascript's name.
while [ "$n" -gt 0 ]; do
    set -- "$@" "$1"
    shift
    n=$((n - 1))
done
exec /usr/bin/env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin "$@"
