#!/bin/sh
# Runs the test host's crash mode once for each signal, the plug-in's error log present and
# locked by the script (flock) so that the log's writer cannot write the record it queued;
# passes when the host died of that signal and the record is in the log all the same (written by
# the plug-in's crash handler). The log is removed again, as it turns logging on for the home.
#   usage: CrashKeepsTheQueuedRecord.sh HOST VST3|LV2 BUNDLE [LV2 URI]
host=$1
shift
log="$XDG_DATA_HOME/Vantric/TessivPlayer/Logs/TA_ErrorLog.log"
record='ERROR - vesk_plugin/common/HostStateChunk (0) The plug-in state the host restored'
trap 'rm -f "$log"' EXIT
# A sanitizer's own handler of the signal, handed it on, would end the host its own way: under
# the sanitizers the signal's default action is what the plug-in hands it on to.
export ASAN_OPTIONS="${ASAN_OPTIONS:-} handle_segv=0 handle_abort=0"
export TSAN_OPTIONS="${TSAN_OPTIONS:-} handle_segv=0 handle_abort=0"
mkdir -p "$(dirname "$log")" || exit 1

for signal in SIGSEGV:11 SIGABRT:6; do
    number=${signal#*:}
    signal=${signal%:*}
    : >"$log"
    # The lock is this shell's, through a descriptor of its own that the host does not inherit.
    exec 9>>"$log"
    if ! flock -x -n 9; then
        echo "FAIL: the log's lock could not be taken" >&2
        exit 1
    fi

    (ulimit -c 0; exec "$host" crash "$@" --signal "$signal" 9>&-)
    code=$?
    exec 9>&-

    expected=$((128 + number))
    if [ "$code" -ne "$expected" ]; then
        echo "FAIL: $signal: the host ended with status $code, not $expected" >&2
        exit 1
    fi
    if ! grep -qF "$record" "$log"; then
        echo "FAIL: $signal: the queued record is not in the log; the log holds:" >&2
        cat "$log" >&2
        exit 1
    fi
    echo "$signal: the host died of it, the record is in the log"
done
