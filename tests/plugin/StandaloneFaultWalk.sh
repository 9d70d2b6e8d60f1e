#!/bin/sh
# The stand-alone program's session folder (the settings folder, where its session file lives)
# gives one disk answer (full, tight:KIB, readonly, failing, slow:MICROSECONDS; see
# ../support/UnderDiskAnswer.sh; a stalled one is StandaloneStalledHome.sh's) for a whole run, on a
# private X server (run by cmake/run-under-xvfb.sh). A first run, on a disk that answers, leaves a
# session whose first voice's Response is Fast. The run under the answer opens, a click changes the
# session, and a quit signal closes it: the program must end by its own word (status 0); where the
# disk refuses, the session file and the settings there before stay byte-identical and exactly one
# line of the error log says the session was not saved; where it is only slow, the session is saved.
#
# usage: StandaloneFaultWalk.sh STANDALONE DISK_ANSWERS STALL_FS ANSWER
set -eu
program=$1; disk_answers=$2; stall_fs=$3; answer=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/ProgramOnX.sh"
. "$here/StandaloneSessionOnX.sh"
work="$HOME/walk"
mkdir -p "$work"

# The run under the answer, inside its mount namespace.
if [ "${5:-}" = --inside ]; then
    start_standalone "$program" standalone.log "on a disk that answers $answer"
    # The opening shows a session (Slow or Fast), or a notice first (a session that could not be
    # read), which is answered.
    opened() {
        colour_is 38 "$slow_y" "$thumb_colour" || colour_is 38 "$fast_y" "$thumb_colour" || editor_notice_shown "$work/notice.png"
    }
    wait_until "$wait_limit" "the window showed no session on a disk that answers $answer" opened
    if editor_notice_shown "$work/notice.png"; then
        close_editor_notice "$work/notice.png" "at the opening"
    fi
    # Whatever session came, the click makes the other one, so the close has one to save.
    if colour_is 38 "$fast_y" "$thumb_colour"; then target=$slow_y; else target=$fast_y; fi
    click_editor 79 "$target"
    # The notice of a session that could not be read may come only after the window showed the
    # session (a slow program), and then takes the click: the user closes it and clicks again.
    answered() {
        colour_is 38 "$target" "$thumb_colour" || editor_notice_shown "$work/notice-late.png"
    }
    wait_until "$wait_limit" "Response is not where expected after the click, and no notice came" answered
    if editor_notice_shown "$work/notice-late.png"; then
        close_editor_notice "$work/notice-late.png" "after the window showed the session"
        echo "a notice came after the window showed the session; closed, and clicked again" >&2
        click_editor 79 "$target"
    fi
    wait_for_thumb "$target" "after the click"
    echo "$target" > "$work/target"
    kill -INT "$pid"
    status=0
    await_exit "$pid" "the program did not quit on a disk that answers $answer" || status=$?
    echo "$status" > "$work/status"
    find "$folder" -type f ! -name .disk-answers-fill -exec sha256sum {} + 2> /dev/null | LC_ALL=C sort -k2 > "$work/after"
    exit 0
fi

tell_the_logs() {
    for file in standalone.log answer.err; do
        [ -f "$HOME/$file" ] && echo "--- $file:" && tail -n 30 "$HOME/$file"
        [ -f "$work/$file" ] && echo "--- $file:" && tail -n 30 "$work/$file"
    done
    echo "--- the error log:"
    tail -n 20 "$error_log" 2> /dev/null || true
}
mkdir -p "$folder" "$(dirname "$error_log")"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config send_crash_reports="1" RunTourOnOpen="2"/>\n' > "$settings"
echo "an earlier session's line" > "$error_log"

start_standalone "$program" standalone-first.log "at the first opening"
wait_for_thumb "$slow_y" "at the first opening"
click_editor 79 "$fast_y"
wait_for_thumb "$fast_y" "after the click on Fast"
stop_program
grep -q 'name="filterState"' "$session" || fail "no session in $session after the first run"
find "$folder" -type f -exec sha256sum {} + | LC_ALL=C sort -k2 > "$work/before"

set +e
sh "$here/../support/UnderDiskAnswer.sh" "$disk_answers" "$stall_fs" "$answer" "$folder" \
    sh "$0" "$program" "$disk_answers" "$stall_fs" "$answer" --inside > "$work/answer.err" 2>&1
ran=$?
set -e
[ "$ran" -eq 77 ] && { cat "$work/answer.err" >&2; exit 77; }
[ "$ran" -eq 0 ] || fail "the run under the answer failed: $(tail -n 20 "$work/answer.err")"
status=$(cat "$work/status")
[ "$status" -eq 0 ] || fail "the program ended with status $status on a disk that answers $answer"
case $answer in
    failing) find "$folder" -type f -exec sha256sum {} + | LC_ALL=C sort -k2 > "$work/after" ;;
esac

told=$(grep -c 'cannot be saved\|was not saved\|not saved' "$error_log" || true)
# The line names the disk's state as the write itself met it.
case $answer in
    full | tight:*) state='is full' ;;
    readonly) state='is read-only' ;;
    failing) state='is failing (an input/output error)' ;;
    *) state= ;;
esac
if [ "$told" -eq 1 ] && [ -n "$state" ]; then
    grep 'cannot be saved\|was not saved\|not saved' "$error_log" | grep -qF "$state" \
        || fail "the line told does not say the disk $state: $(grep 'not saved\|cannot be saved' "$error_log")"
fi
files_kept() {
    while read -r digest file; do
        grep -qF "$digest  $file" "$work/after" || fail "$file changed or went on a disk that answers $answer"
    done < "$work/before"
}
# A disk with a little room left may take the session: then it is whole, and nothing says otherwise.
if [ "${answer%%:*}" = tight ] && ! grep -qF "$(grep -F "$session" "$work/before")" "$work/after"; then
    answer_taken=1
else
    answer_taken=
fi
case $answer in
    tight:*)
        if [ -n "$answer_taken" ]; then
            [ "$told" -eq 0 ] || fail "the session was saved, and the log says it was not"
        else
            files_kept
            [ "$told" -eq 1 ] || fail "$told lines of the error log say the session was not saved, not one"
        fi
        ;;
    slow:*)
        grep -q 'name="filterState"' "$work/after" 2> /dev/null || grep -q 'name="filterState"' "$session" \
            || fail "no whole session after the close on a slow disk"
        ! grep -qF "$(grep -F "$session" "$work/before")" "$work/after" || fail "the session changed by the click was not saved on a slow disk"
        [ "$told" -eq 0 ] || fail "the log says the session was not saved on a disk that is only slow"
        ;;
    *)
        files_kept
        [ "$told" -eq 1 ] || fail "$told lines of the error log say the session was not saved, not one"
        ;;
esac
echo "the stand-alone program on a session folder that answers $answer: status $status, $([ -n "$answer_taken" ] && echo "the session saved whole" || echo "its files kept"), $told line(s) told what failed"
