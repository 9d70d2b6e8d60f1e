#!/bin/sh
# The stand-alone program's session file as a symbolic link to a file outside the program's
# folders, on a private X server (run by cmake/run-under-xvfb.sh). Nothing where the link leads
# is renamed, replaced or made: the file there keeps its inode and bytes, and nothing appears
# beside it.
#
# A link to the user's notes, which are no session: one notice and one error-log line say so and
# where the link was kept aside, in the session's own folder; a new session is saved there, as a
# regular file, and comes back at the next opening.
#
# A link to a session kept elsewhere: read once, the session kept there left as it was, byte for
# byte; the link is replaced by the program's own session file, said once, and that file is what
# the next opening reads.
#
# The session's mark is the first voice's Response, set to Fast by a click and read back from
# the screen. The home starts with the consent answered and the tour seen, so nothing else covers
# the editor.
#
# usage: StandaloneSessionLinks.sh STANDALONE
set -eu

program=$1
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/StandaloneSessionOnX.sh"
documents="$HOME/Documents"
notes="$documents/notes.txt"

# The inode and the bytes' checksum of the file $1.
fingerprint() {
    echo "$(stat -c %i -- "$1") $(md5sum < "$1")"
}

# Every entry of the folder $1, with its kind and inode.
entries() {
    find "$1" -mindepth 1 -printf '%P %y %i\n' | sort
}

mkdir -p "$folder" "$documents"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config send_crash_reports="1" RunTourOnOpen="2"/>\n' > "$settings"

# --- A link to the user's notes, which no session can be read from.
printf 'shopping: milk, bread\nphone the bank\n' > "$notes"
ln -s "$notes" "$session"
notes_before=$(fingerprint "$notes")
documents_before=$(entries "$documents")
empty_error_log
told="The session file \"$session\" is a symbolic link to \"$notes\", which could not be read. The link was kept as \"$session.unreadable\", \"$notes\" is left as it is, and a new session begins."

start_standalone "$program" standalone-link-notes.log "with the session linked to the user's notes"
close_editor_notice "$HOME/link-notes-notice.png" "the session linked to the user's notes"
wait_for_thumb "$slow_y" "in the new session"
click_editor 79 "$fast_y"
wait_for_thumb "$fast_y" "after the click on Fast"
stop_program TERM

[ "$(fingerprint "$notes")" = "$notes_before" ] || fail "the notes the link led to were changed: \"$notes_before\" became \"$(fingerprint "$notes")\""
[ "$(entries "$documents")" = "$documents_before" ] || fail "the notes' folder changed: $(entries "$documents")"
[ "$(log_lines_with "$told")" = 1 ] || fail "the error log does not hold one line \"$told\": $(cat "$error_log")"
[ "$(error_log_errors)" = 1 ] || fail "the error log holds more than the one error line: $(cat "$error_log")"
[ -L "$session.unreadable" ] && [ "$(readlink -- "$session.unreadable")" = "$notes" ] || fail "the link was not kept aside as $session.unreadable"
[ -f "$session" ] && [ ! -L "$session" ] || fail "no new session file at $session"
grep -q 'name="filterState"' "$session" || fail "the new session was not saved at $session"

start_standalone "$program" standalone-link-notes-again.log "after the new session was saved"
wait_for_thumb "$fast_y" "at the opening after the new session was saved"
stop_program
[ "$(error_log_errors)" = 1 ] || fail "the second opening added to the error log: $(cat "$error_log")"
[ "$(fingerprint "$notes")" = "$notes_before" ] || fail "the notes were changed at the second opening"

# --- A link to a session kept elsewhere: read, and saved in the program's own folder.
kept="$documents/sonaplex.settings"
mv "$session" "$kept"
rm "$session.unreadable"
ln -s "$kept" "$session"
kept_before=$(fingerprint "$kept")
documents_before=$(entries "$documents")
empty_error_log
told="The session file \"$session\" was a symbolic link to \"$kept\", outside its folder. The session was read from there and is now saved in a file of its own in the link's place; \"$kept\" is left as it is."

start_standalone "$program" standalone-link-session.log "with the session linked to a session kept elsewhere"
close_editor_notice "$HOME/link-session-notice.png" "the session linked to a session kept elsewhere"
wait_for_thumb "$fast_y" "at the opening of the linked session"
click_editor 79 "$slow_y"
wait_for_thumb "$slow_y" "after the click on Slow"
stop_program

[ "$(fingerprint "$kept")" = "$kept_before" ] || fail "the session kept elsewhere was changed: \"$kept_before\" became \"$(fingerprint "$kept")\""
[ "$(entries "$documents")" = "$documents_before" ] || fail "something was made, renamed or replaced beside the kept session: $(entries "$documents")"
[ -f "$session" ] && [ ! -L "$session" ] || fail "the link was not replaced by a session file of the program's own at $session"
grep -q 'name="filterState"' "$session" || fail "the session was not saved at $session"
[ "$(log_lines_with "$told")" = 1 ] || fail "the error log does not hold one line \"$told\": $(cat "$error_log")"
[ "$(error_log_errors)" = 1 ] || fail "the error log holds more than the one line: $(cat "$error_log")"

start_standalone "$program" standalone-link-session-again.log "after the session was saved in the program's own folder"
wait_for_thumb "$slow_y" "at the opening after the session was saved in the program's own folder"
stop_program
[ "$(error_log_errors)" = 1 ] || fail "the second opening added to the error log: $(cat "$error_log")"
[ "$(fingerprint "$kept")" = "$kept_before" ] || fail "the session kept elsewhere was changed at the second opening"

echo "a session linked to the user's notes kept them as they were and was kept aside in its own folder; a session linked elsewhere was read, left as it was, and saved in the program's own folder"
