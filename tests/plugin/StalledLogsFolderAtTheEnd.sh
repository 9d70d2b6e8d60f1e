#!/bin/sh
# The logs folder stops answering, as a network home whose server went away, while an error record
# waits to be written, and the host deletes its instance, unloads the plug-in and ends: the host
# must get to the end of its process all the same (the plug-in's log writer, held on the folder, is
# left there after a bound), and once the folder answers again the next process that logs must
# append the record, marked as left by the host. The host (crash mode, see HostCrash.cpp) runs in
# a private mount namespace in which stall-fs.py holds every call on the logs folder once the
# plug-in has written a first record there. A thread held on the stall cannot be ended, not even
# by SIGKILL: the stall is released from outside, as soon as the host has got to its end, or on a
# timer should it never get there.
# Exits 77 (skipped) where no mount namespace can be made or the folder cannot be stalled (root).
#   usage: StalledLogsFolderAtTheEnd.sh HOST STALL_FS VST3|LV2 BUNDLE [LV2 URI]
set -u
. "$(dirname "$0")/../support/PrivateMounts.sh"
. "$(dirname "$0")/../support/StallRelease.sh"
host=$1
stall_fs=$2
shift 2
logs="$XDG_DATA_HOME/Vantric/TessivPlayer/Logs"
log="$logs/TA_ErrorLog.log"
record='ERROR - vesk_plugin/common/HostStateChunk (0) The plug-in state the host restored'
# Seconds the host is given to get to its end, and to start; the stall's release comes later.
wait_limit=${SONAPLEX_WAIT_SECONDS:-60}
release_after=$((wait_limit * 3))
poll_seconds=0.1

work=$(mktemp -d) || exit 1
pid=
stall=
timer=
finish() {
    [ -n "$stall" ] && kill -USR1 "$stall" 2>/dev/null
    [ -n "$timer" ] && kill "$timer" 2>/dev/null
    rm -rf "$work"
    rm -f "$log" "$logs"/.sonaplex-log-spool-*
}
trap finish EXIT
fail() {
    echo "FAIL: $*" >&2
    for file in host.out stall.out stall.status logs-before-the-next; do
        [ -f "$work/$file" ] && echo "--- $file:" >&2 && cat "$work/$file" >&2
    done
    exit 1
}
# Runs "$3..." every $poll_seconds until it succeeds; fails with $2 once $1 seconds have passed.
wait_until() {
    deadline=$(($(date +%s) + $1))
    message=$2
    shift 2
    until "$@"; do
        [ "$(date +%s)" -ge "$deadline" ] && fail "$message"
        sleep "$poll_seconds"
    done
}
says() {
    grep -q "^$1\$" "$work/host.out"
}
# The host's main thread has gone (its process waits only for the thread the stall holds).
has_ended() {
    ! kill -0 "$pid" 2>/dev/null || [ "$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$pid/status" 2>/dev/null)" = Z ]
}

mkdir -p "$logs" || exit 1
rm -f "$logs"/.sonaplex-log-spool-*
: >"$log"
mkfifo "$work/in" || exit 1
"$host" crash "$@" --fault none --wait-before-record <"$work/in" >"$work/host.out" 2>&1 &
pid=$!
exec 8>"$work/in"
wait_until "$wait_limit" "the host did not get its first record into the log" says "crash: ready"
host_pid=$(sed -n 's/^crash: process //p' "$work/host.out")

# The folder stops answering; the host goes on to its record and its end.
python3 "$stall_fs" "$logs" "$work/stall.status" >"$work/stall.out" 2>&1 &
stall=$!
stall_answered() {
    grep -q '^mounted$' "$work/stall.out" || grep -q '^mount failed' "$work/stall.out"
}
wait_until "$wait_limit" "the logs folder could not be stalled" stall_answered
if ! grep -q '^mounted$' "$work/stall.out"; then
    echo "skipped: the logs folder cannot be stalled here: $(cat "$work/stall.out")" >&2
    exit 77
fi
# Ended when the test releases the stall itself.
release_stalls_after "$release_after" "$stall"
timer=$!
echo go >&8
wait_until "$wait_limit" "the host did not get to the end of its process while the logs folder stalled" says "crash: ended"
wait_until "$wait_limit" "the host's main thread did not end while the logs folder stalled" has_ended
held=$(sed -n 's/^held \([0-9]*\).*/\1/p' "$work/stall.status")
[ "${held:-0}" -gt 0 ] || fail "nothing waited on the stalled folder: the test stalled nothing the plug-in used"

# The folder answers again: the thread held there ends with its process.
kill -USR1 "$stall"
wait "$stall"
stall=
kill "$timer" 2>/dev/null
timer=
exec 8>&-
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "the host ended with status $status"
grep -qF "[left by process " "$log" && fail "the record was appended before the next process logged"

# The next process that logs appends what the host left.
ls -la "$logs" >"$work/logs-before-the-next"
next=$("$host" crash "$@" --fault none 2>&1) || fail "the next process failed: $next"
left=$(tr -d '\r' <"$log" | grep -cF "[left by process $host_pid, which ended before writing it] $record")
[ "$left" -eq 1 ] || fail "the record the host left is in the log $left times, not once; the log holds:
$(cat "$log")"
[ "$(grep -cF "$record" "$log")" -eq 3 ] || fail "the log holds another count of records than the host's two and the next one's: $(cat "$log")"
echo "the host got to its end while the logs folder stalled (the stall held $held calls), and the next process appended the record it left"
