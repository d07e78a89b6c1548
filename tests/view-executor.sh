#!/usr/bin/env bash
# Inside the private view (kavrin-sandbox --keep-root): the root executor and a pkexec waiting on
# its answer use no CPU, and requests still go back and forth exactly: a burst queued behind a
# running request, a cancelled prompt, and what another account can and cannot do to them.
set -uo pipefail
[ -d /.kavrin-sandbox ] || { echo "view-executor.sh runs only inside kavrin-sandbox" >&2; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }

account=${KAVRIN_ACCOUNT_UID:?}
two_accounts=0
(($(id -u) == 0 && account != 0)) && two_accounts=1
# as UID COMMAND…: COMMAND as that account (in a view started without root, as the one account).
as() {
    local uid=$1; shift
    if ((two_accounts)); then
        setpriv --reuid="$uid" --regid="$uid" --clear-groups -- "$@"
    else
        "$@"
    fi
}

# CPU clock ticks a process has used, its waited-for children included (utime+stime+cutime+cstime).
ticks() {
    local fields
    fields=$(< "/proc/$1/stat") || return 1
    read -ra fields <<< "${fields##*) }"
    echo $((fields[11] + fields[12] + fields[13] + fields[14]))
}
hz=$(getconf CLK_TCK)
# ticks_over PID SECONDS: the CPU ticks the process uses while we sleep.
ticks_over() {
    local before after
    before=$(ticks "$1")
    sleep "$2"
    after=$(ticks "$1")
    echo $((after - before))
}

# find_process REGEX: the first process whose command line (arguments joined by spaces) matches.
find_process() {
    local p
    for p in /proc/[0-9]*; do
        if { tr '\0' ' ' < "$p/cmdline"; } 2> /dev/null | grep -q -E "$1"; then
            echo "${p#/proc/}"
            return 0
        fi
    done
    return 1
}

executor=$(find_process '^/bin/bash /sandbox/boundary/root-executor $')
[ -n "$executor" ] || { echo "FAIL: the view's root executor is not running"; exit 1; }

spool=/tmp/.kavrin-auth
own=$spool/view.$(readlink /proc/self/ns/pid | tr -cd 0-9)
work=$(mktemp -d /tmp/view-executor.XXXXXX)
chmod 0777 "$work"

# --- An idle view: the executor sleeps in its read. ---
idle=$(ticks_over "$executor" 10)
echo "figure: the idle executor used $idle clock ticks of CPU in 10 s ($hz ticks = 1 s)"
check "the idle executor uses no measurable CPU (at most 2 ticks in 10 s)" test "$idle" -le 2

# --- A request that runs until released; a pkexec waiting on it sleeps too. ---
mkfifo -m 0666 "$work/started" "$work/release"
as "$account" pkexec sh -c 'echo run >> "$3"; echo > "$1"; read -r _ < "$2"; echo released; echo "as $(id -u) for $PKEXEC_UID"' \
    sh "$work/started" "$work/release" "$work/long.runs" > "$work/long.out" 2> "$work/long.err" &
long=$!
read -r _ < "$work/started"
# The pkexec itself (the background job may be a shell around it).
waiter=$(find_process '^/bin/bash [^ ]*pkexec sh -c echo run')
[ -n "$waiter" ] || { echo "FAIL: the waiting pkexec was not found"; exit 1; }
waiting=$(ticks_over "$waiter" 3)
echo "figure: a pkexec waiting 3 s for its answer used $waiting clock ticks of CPU"
check "a waiting pkexec uses no measurable CPU (at most 2 ticks in 3 s)" test "$waiting" -le 2

if ((two_accounts)); then
    other=4243
    # cannot WHAT COMMAND…: the other account tries COMMAND, which must fail.
    cannot() {
        local what=$1; shift
        check "another account cannot $what" bash -c '! setpriv --reuid="$0" --regid="$0" --clear-groups -- "$@" > /dev/null 2>&1' "$other" "$@"
    }
    request=$(cd "$spool" && ls -d request.*)
    cannot "list the spool" ls "$spool"
    cannot "list a request" ls "$spool/$request"
    cannot "read a request's program" cat "$spool/$request/taken"
    cannot "read the output kept for a request" cat "$own/out"
    cannot "read the error kept for a request" cat "$own/err"
    cannot "answer for a request" sh -c 'echo 0 1<> "$1"' sh "$spool/$request/status"
    cannot "read the queue" timeout 2 sh -c ': < "$1"' sh "$own/queue"
    # Queued again by someone else, and garbage: neither runs anything twice nor stops the executor.
    for line in "$request" "../../etc" "request." "request.x/../../y" "request.nosuchone"; do
        as "$other" sh -c 'printf "%s\n" "$1" > "$2"' sh "$line" "$own/queue"
    done
    as "$other" sh -c 'printf "an unfinished line" > "$1"' sh "$own/queue"
fi

# A burst queued behind the running request, from several pkexecs at once: output, error and
# status of each must come back to the pkexec that asked.
outs=("plain output" "  spaces around  " "no newline at the end" $'two\nlines\n' "" "é ü ß – unicode"
    "a \"quoted\" \$word and \\ backslash" "last")
errs=("an error" "*" "" $'err\nwith a line\n' "only an error" "€" "'single'" "last")
statuses=(0 1 3 126 127 42 255 2)
pids=()
for i in "${!outs[@]}"; do
    as "$account" sh -c 'pkexec sh -c "printf %s \"\$1\"; printf %s \"\$2\" >&2; exit \$3" sh "$1" "$2" "$3" \
        > "$4.out" 2> "$4.err"; echo $? > "$4.status"' sh "${outs[i]}" "${errs[i]}" "${statuses[i]}" "$work/$i" &
    pids+=($!)
done
# Arguments pass as they are: empty ones, newlines, globs, options.
as "$account" pkexec printf '[%s]' "" $'a\nb' "*" "-n" > "$work/argv.out" 2>&1 &
pids+=($!)
sleep 0.5
echo > "$work/release"
wait "$long"
check "the running request answered after its release" test "$?" -eq 0
check "the running request ran on the executor's side for the account" \
    test "$(cat "$work/long.out")" = "$(printf 'released\nas %s for %s' "$(id -u)" "$account")"
wait "${pids[@]}"
# The dot keeps trailing newlines in the comparison.
answered() {
    [ "$(cat "$work/$1.out"; echo .)" = "${outs[$1]}." ] && [ "$(cat "$work/$1.err"; echo .)" = "${errs[$1]}." ] \
        && [ "$(cat "$work/$1.status")" = "${statuses[$1]}" ]
}
for i in "${!outs[@]}"; do
    check "burst request $i: its own output, error and status" answered "$i"
done
check "arguments pass as they are" test "$(cat "$work/argv.out")" = "$(printf '[%s]' "" $'a\nb' "*" "-n")"

# --- A cancelled prompt: 126, pkexec's own message, nothing run. ---
echo cancel > /sandbox/auth
as "$account" pkexec touch "$work/ran" > "$work/cancel.out" 2> "$work/cancel.err"
cancel_status=$?
echo accept > /sandbox/auth
check "a cancelled prompt answers 126" test "$cancel_status" -eq 126
check "a cancelled prompt says the request was dismissed" \
    test "$(cat "$work/cancel.err")" = "Error executing command as another user: Request dismissed"
check "a cancelled prompt prints nothing on standard output" test ! -s "$work/cancel.out"
check "a cancelled prompt runs nothing" test ! -e "$work/ran"
check "after a cancel the next request is accepted" test "$(as "$account" pkexec echo again)" = again

# --- The log: one line per prompt, with the uid of the account that asked. ---
asked=$((${#outs[@]} + 3))
log=$(grep '^pkexec' /sandbox/log/calls.log)
check "every prompt is logged as 'pkexec uid=N accept|cancel'" \
    bash -c '! grep -v -E "^pkexec uid=[0-9]+ (accept|cancel)$" <<< "$1"' sh "$log"
check "the account's accepted prompts are logged with its uid ($asked)" \
    test "$(grep -c "^pkexec uid=$account accept$" <<< "$log")" -eq "$asked"
check "the cancelled prompt is logged with its uid" test "$(grep -c "^pkexec uid=$account cancel$" <<< "$log")" -eq 1
if ((two_accounts)); then
    check "another account's prompt is logged with its own uid" \
        test "$(as "$other" pkexec sh -c 'echo $PKEXEC_UID')" = "$other"
    check "... and in the log" grep -q "^pkexec uid=$other accept$" /sandbox/log/calls.log
    check "the request queued twice ran once" test "$(cat "$work/long.runs")" = run
else
    echo "note: one account only (view started without root): the checks between accounts need root"
fi

after=$(ticks "$executor")
sleep 2
check "the executor is idle again after the burst" test "$(($(ticks "$executor") - after))" -le 2

rm -rf "$work"
if ((failures)); then
    echo "view executor: $failures check(s) failed"
    exit 1
fi
echo "view executor: all checks passed"
