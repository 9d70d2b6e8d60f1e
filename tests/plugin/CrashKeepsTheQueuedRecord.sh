#!/bin/sh
# A host with a crash handler of its own, of each kind (none, chaining, one-shot SA_RESETHAND,
# SIG_IGN, _exit in the handler), dies of a real fault (a write to a page that allows none, and
# abort()) right after the plug-in queued an error record, which the writer cannot write: the
# script holds the log's lock (flock). It must end exactly as the same host without the plug-in
# loaded ends (the same exit status, its handler called as often, no loop on the fault), the
# plug-in must leave how the process takes signals as it found it, and the next process that
# logs must append each crashed host's record to the log, marked as left by it. The log turns
# logging on for the home and is removed again.
#   usage: CrashKeepsTheQueuedRecord.sh HOST VST3|LV2 BUNDLE [LV2 URI]
set -u
host=$1
shift
logs="$XDG_DATA_HOME/Vantric/TessivPlayer/Logs"
log="$logs/TA_ErrorLog.log"
record='ERROR - vesk_plugin/common/HostStateChunk (0) The plug-in state the host restored'
# Seconds a host is given to end: one that loops on its fault never does.
run_limit=${SONAPLEX_WAIT_SECONDS:-60}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"; rm -f "$log" "$logs"/.sonaplex-log-spool-*' EXIT
# A sanitizer's own handler of the signal would end the host its own way: under the sanitizers
# the hosts keep the handlers they install.
export ASAN_OPTIONS="${ASAN_OPTIONS:-} handle_segv=0 handle_abort=0"
export TSAN_OPTIONS="${TSAN_OPTIONS:-} handle_segv=0 handle_abort=0"
mkdir -p "$logs" || exit 1
rm -f "$logs"/.sonaplex-log-spool-*
: >"$log"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Runs the host's crash mode with the arguments given, the log locked by this shell through a
# descriptor of its own that the host does not inherit; sets $status and $output.
run_locked() {
    exec 9>>"$log"
    if ! flock -x -n 9; then
        echo "FAIL: the log's lock could not be taken" >&2
        exit 1
    fi
    output=$(timeout "$run_limit" "$host" crash "$@" 9>&-)
    status=$?
    exec 9>&-
}

crashed=
for fault in segv:11 abort:6; do
    number=${fault#*:}
    fault=${fault%:*}
    for handler in none chain oneshot ignore exit; do
        case=" $fault, handler $handler"
        run_locked "$@" --fault "$fault" --handler "$handler" --no-plugin
        status_without=$status
        calls_without=$(printf '%s\n' "$output" | grep -c '^host handler$')
        run_locked "$@" --fault "$fault" --handler "$handler"
        calls=$(printf '%s\n' "$output" | grep -c '^host handler$')

        expected=$((128 + number))
        [ "$handler" = exit ] && expected=3
        [ "$status_without" -eq "$expected" ] || fail "$case: without the plug-in the host ended with status $status_without, not $expected"
        if [ "$status" -eq 124 ]; then
            fail "$case: the host did not end within $run_limit s (its handler was called $calls times)"
        elif [ "$status" -ne "$status_without" ]; then
            fail "$case: the host ended with status $status, without the plug-in $status_without"
        fi
        [ "$calls" -eq "$calls_without" ] || fail "$case: the host's handler was called $calls times, without the plug-in $calls_without"
        printf '%s\n' "$output" | grep -q '^crash: record queued$' || fail "$case: the host did not get to its record: $output"
        if printf '%s\n' "$output" | grep -q '^crash: no copy'; then
            fail "$case: the plug-in kept no copy of its record beside the log"
        fi
        if ! printf '%s\n' "$output" | grep -q '^crash: signals as before$'; then
            fail "$case: the plug-in changed how the process takes signals:
$(printf '%s\n' "$output" | grep '^crash: signals changed')"
        fi
        pid=$(printf '%s\n' "$output" | sed -n 's/^crash: process //p')
        crashed="$crashed $pid"
        echo "$case: ended with status $status, as without the plug-in; the handler was called $calls times"
    done
done

# Nothing wrote the records before the hosts died.
[ ! -s "$log" ] || fail "the log was written while it was locked: $(cat "$log")"
# The next process that logs appends what each left, once, in the order they crashed.
if ! next=$(timeout "$run_limit" "$host" crash "$@" --fault none); then
    fail "the next process failed: $next"
fi
for pid in $crashed; do
    printf '[left by process %s, which ended before writing it] %s\n' "$pid" "$record"
done >"$work/expected"
tr -d '\r' <"$log" | grep -F '[left by process ' | sed 's/ could not be read.*$//' >"$work/left"
if ! diff "$work/expected" "$work/left" >"$work/difference"; then
    fail "the crashed hosts' records are not each in the log once, in order ($(cat "$work/difference")); the log holds:
$(cat "$log")"
fi
[ "$(grep -cF "$record" "$log")" -eq "$(($(echo $crashed | wc -w) + 1))" ] || fail "the log holds other records: $(cat "$log")"
set -- "$logs"/.sonaplex-log-spool-*
[ -e "$1" ] && fail "spools are left: $*"

[ "$failures" -eq 0 ] || exit 1
echo "each host ended as it does without the plug-in, and each crashed host's record is in the log"
