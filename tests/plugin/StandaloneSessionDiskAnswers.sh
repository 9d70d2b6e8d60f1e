#!/bin/sh
# The stand-alone program's session folder on a disk that is full, or read-only, on a private X
# server (run by cmake/run-under-xvfb.sh): the folder's disk gives that answer in the program's own
# mount namespace (the shared disk-answers tool). A first opening on a disk that answers saves a
# session (the first voice's Response at Fast, read back from the screen); the next opens on the
# full or read-only disk: its session comes to the window, the session that cannot be written is
# said once, in a notice and one error-log line naming the disk's state and what mends it, the
# program quits when asked (saving again at the close, not said again), the session file is the
# one the first opening left, byte for byte, and nothing else is left in the folder (no probe, no
# temporary file).
# Exits 77 (skipped) where no mount namespace can be made (root).
#   usage: StandaloneSessionDiskAnswers.sh STANDALONE DISK_ANSWERS_TOOL full|readonly
set -eu

program=$1
tool=$2
answer=$3
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/StandaloneSessionOnX.sh"

# What the folder holds, the disk tool's own filling aside.
folder_entries() {
    ls -A "$folder" | grep -vx '.disk-answers-fill' || true
}

if [ "${SONAPLEX_DISK_ANSWER_INNER:-}" != 1 ]; then
    if ! unshare --mount --propagation private true 2>/dev/null; then
        echo "skipped: no mount namespace can be made here" >&2
        exit 77
    fi
    mkdir -p "$(dirname "$settings")"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<config send_crash_reports="1" RunTourOnOpen="2"/>\n' > "$settings"
    empty_error_log

    start_standalone "$program" standalone-first.log "on a disk that answers"
    wait_for_thumb "$slow_y" "in a new session"
    click_editor 79 "$fast_y"
    wait_for_thumb "$fast_y" "after the click on Fast"
    stop_program
    grep -q 'name="filterState"' "$session" || fail "the first opening wrote no session"
    [ "$(error_log_errors)" = 0 ] || fail "the first opening logged an error: $(cat "$error_log")"

    cp "$session" "$HOME/session.before"
    folder_entries > "$HOME/folder.before"
    SONAPLEX_DISK_ANSWER_INNER=1 exec bash "$tool" "$answer" "$folder" sh "$0" "$@"
fi

# In the mount namespace, the folder on its disk that answers "$answer".
case $answer in
    full) state="is full; free some space on it" ;;
    readonly) state="is read-only; mount it for writing again" ;;
    *) fail "unknown answer $answer" ;;
esac
cannot_save="The session cannot be saved to \"$session\": the disk holding \"$folder\" $state."

start_standalone "$program" "standalone-$answer.log" "on a $answer disk"
close_editor_notice "$HOME/$answer-notice.png" "the session on a $answer disk"
wait_for_thumb "$fast_y" "once the notice was closed (the session saved before)"
[ "$(log_lines_with "$cannot_save")" = 1 ] || fail "the error log does not hold one line \"$cannot_save\": $(cat "$error_log")"
click_editor 79 "$slow_y"
wait_for_thumb "$slow_y" "after the click on Slow"
stop_program

[ "$(log_lines_with "$cannot_save")" = 1 ] || fail "the close said again that the session cannot be saved: $(cat "$error_log")"
[ "$(error_log_errors)" = 1 ] || fail "the error log holds more than the one error line: $(cat "$error_log")"
cmp -s "$HOME/session.before" "$session" || fail "the session file is not the one the first opening saved"
[ "$(folder_entries)" = "$(cat "$HOME/folder.before")" ] || fail "the folder holds other entries than before: $(folder_entries | tr '\n' ' ')"

echo "a session folder on a $answer disk: its session came, the failure was said once with what mends it, the program quit, and the session file and folder are as they were"
