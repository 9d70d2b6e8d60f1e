#!/bin/sh
# A session file the stand-alone program cannot write, then one it cannot read, on a private X
# server (run by cmake/run-under-xvfb.sh).
#
# A folder where the session file goes: the editor shows a notice, and the error log gets one
# line naming the file; after the notice's Ok nothing more is said, although the session is
# saved again at the close. The folder, with what it holds, is left alone; once it is gone the
# close writes the session, which comes back at the next opening.
#
# A session file that is no session: it is kept aside under a name no earlier kept-aside file
# has, which stays as it was; the notice and the log line say where, and a new session is written.
#
# The notice is found on screen by its look; the session's mark is the first voice's
# Response, set to Fast by a click and read back from the screen. The home starts with the
# consent answered and the tour seen, so nothing else covers the editor.
#
# usage: StandaloneSessionProblems.sh STANDALONE
set -eu

program=$1
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/StandaloneSessionOnX.sh"

mkdir -p "$(dirname "$settings")" "$(dirname "$error_log")"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config send_crash_reports="1" RunTourOnOpen="2"/>\n' > "$settings"
# The error log is written only when it exists.
: > "$error_log"

# --- A folder where the session file goes.
mkdir -p "$session"
printf 'the user'"'"'s\n' > "$session/kept.txt"
cannot_save="The session cannot be saved to \"$session\": a folder stands where the file goes."

start_standalone "$program" standalone-unwritable.log "with a folder in the session's place"
close_editor_notice "$HOME/unwritable-notice.png" "a folder in the session's place"
wait_for_thumb "$slow_y" "once the notice was closed"
[ "$(log_lines_with "$cannot_save")" = 1 ] || fail "the error log does not hold one line \"$cannot_save\": $(cat "$error_log")"
click_editor 79 "$fast_y"
wait_for_thumb "$fast_y" "after the click on Fast"

[ "$(cat "$session/kept.txt")" = "the user's" ] || fail "the folder in the session's place was changed"
rm -r "$session"
stop_program

grep -q 'name="filterState"' "$session" || fail "the session was not written at the close once the folder had gone"
[ "$(log_lines_with "$cannot_save")" = 1 ] || fail "the error log does not hold one line \"$cannot_save\" after the close: $(cat "$error_log")"
[ "$(error_log_errors)" = 1 ] || fail "the error log holds more than the one error line: $(cat "$error_log")"

start_standalone "$program" standalone-written.log "after the folder had gone"
wait_for_thumb "$fast_y" "at the opening after the session was written"
stop_program
[ "$(error_log_errors)" = 1 ] || fail "the opening with a session that could be written added to the error log: $(cat "$error_log")"

# --- A session file that is no session, with a file kept aside by an earlier run beside it.
printf 'not a session\n' > "$session"
printf 'kept aside earlier\n' > "$session.unreadable"
: > "$error_log"
kept_aside="The session file \"$session\" could not be read. It was kept as \"$session (2).unreadable\", and a new session begins."

start_standalone "$program" standalone-unreadable.log "with a session file that is no session"
close_editor_notice "$HOME/unreadable-notice.png" "a session file that is no session"
wait_for_thumb "$slow_y" "in the new session"
stop_program

[ "$(log_lines_with "$kept_aside")" = 1 ] || fail "the error log does not hold one line \"$kept_aside\": $(cat "$error_log")"
[ "$(error_log_errors)" = 1 ] || fail "the error log holds more than the one error line: $(cat "$error_log")"
[ "$(cat "$session (2).unreadable")" = "not a session" ] || fail "the unreadable session was not kept aside"
[ "$(cat "$session.unreadable")" = "kept aside earlier" ] || fail "the file kept aside earlier was changed"
grep -q 'name="filterState"' "$session" || fail "no new session was written"

echo "a session that cannot be written or read is said once, in a notice and the error log, and nothing of it is lost"
