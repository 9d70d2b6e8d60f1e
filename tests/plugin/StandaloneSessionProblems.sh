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
session="$XDG_CONFIG_HOME/Vantric/Sonaplex Pro/Sonaplex Pro.settings"
error_log="$XDG_DATA_HOME/Vantric/TessivPlayer/Logs/TA_ErrorLog.log"

# The Response selector's thumb, at the Slow and Fast ends of its track (editor coordinates).
thumb_colour=424C57
slow_y=540
fast_y=596

# Probes of the editor dimmed around a notice (the top bar, the first voice's panel, the header),
# and of the editor's own colours there once no notice is up. The notice's height follows its
# text, which names a file of the test's home: its "Ok" button is looked for in the column
# ok_x, by the button's face colour.
notice_probes="250,11=#171D22;10,300=#181F25;360,40=#192026"
no_notice_probes="10,300=#1D232A;360,40=#242B35"
ok_x=330
ok_face="#424C57"

colour_is() {
    locate_editor || return 1
    import -window root "$HOME/screen.png" || return 1
    [ "$(convert "$HOME/screen.png" -crop "1x1+$((editor_x + $1))+$((editor_y + $2))" -format '%[hex:p{0,0}]' info:)" = "$3" ]
}

# Waits for the thumb to show at $1; $2 names the moment in a failure.
wait_for_thumb() {
    wait_until "$wait_limit" "Response is not where expected $2" colour_is 38 "$1" "$thumb_colour"
}

# The number of lines of the error log that hold the text $1.
log_lines_with() {
    grep -cF -- "$1" "$error_log" || true
}

# The number of error lines in the error log (information lines aside).
log_errors() {
    grep -cE '^(ERROR|SERIOUS) - ' "$error_log" || true
}

# The middle row of the "Ok" button's face in the editor's picture $1, empty when none is there.
ok_row() {
    convert "$1" -crop "1x${editor_height}+${ok_x}+0" -depth 8 txt:- |
        awk -v face="$ok_face" '$3 == face { split($1, at, /[,:]/); if (first == "") first = at[2]; last = at[2] }
                                END { if (first != "" && last - first >= 10) print int((first + last) / 2) }'
}

# Whether the editor, captured into $1, shows a notice; sets row to its "Ok" button's.
notice_shown() {
    editor_shows "$notice_probes" "$1" || return 1
    row=$(ok_row "$1")
    [ -n "$row" ]
}

# Waits for the notice over the editor, captured into $HOME/$1, closes it with its "Ok" and waits
# for the editor to show without it.
close_notice() {
    wait_until "$wait_limit" "no notice with its Ok button over the editor ($1)" notice_shown "$HOME/$1"
    click_editor "$ok_x" "$row"
    capture_editor_when_drawn "$HOME/closed-$1" "$no_notice_probes" "the notice's Ok did not close it ($1)"
}

mkdir -p "$(dirname "$settings")" "$(dirname "$error_log")"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config send_crash_reports="1" RunTourOnOpen="2"/>\n' > "$settings"
# The error log is written only when it exists.
: > "$error_log"

# --- A folder where the session file goes.
mkdir -p "$session"
printf 'the user'"'"'s\n' > "$session/kept.txt"
cannot_save="The session cannot be saved to \"$session\": a folder stands where the file goes."

start_standalone "$program" standalone-unwritable.log "with a folder in the session's place"
close_notice unwritable-notice.png
wait_for_thumb "$slow_y" "once the notice was closed"
[ "$(log_lines_with "$cannot_save")" = 1 ] || fail "the error log does not hold one line \"$cannot_save\": $(cat "$error_log")"
click_editor 79 "$fast_y"
wait_for_thumb "$fast_y" "after the click on Fast"

[ "$(cat "$session/kept.txt")" = "the user's" ] || fail "the folder in the session's place was changed"
rm -r "$session"
stop_program

grep -q 'name="filterState"' "$session" || fail "the session was not written at the close once the folder had gone"
[ "$(log_lines_with "$cannot_save")" = 1 ] || fail "the error log does not hold one line \"$cannot_save\" after the close: $(cat "$error_log")"
[ "$(log_errors)" = 1 ] || fail "the error log holds more than the one error line: $(cat "$error_log")"

start_standalone "$program" standalone-written.log "after the folder had gone"
wait_for_thumb "$fast_y" "at the opening after the session was written"
stop_program
[ "$(log_errors)" = 1 ] || fail "the opening with a session that could be written added to the error log: $(cat "$error_log")"

# --- A session file that is no session, with a file kept aside by an earlier run beside it.
printf 'not a session\n' > "$session"
printf 'kept aside earlier\n' > "$session.unreadable"
: > "$error_log"
kept_aside="The session file \"$session\" could not be read. It was kept as \"$session (2).unreadable\", and a new session begins."

start_standalone "$program" standalone-unreadable.log "with a session file that is no session"
close_notice unreadable-notice.png
wait_for_thumb "$slow_y" "in the new session"
stop_program

[ "$(log_lines_with "$kept_aside")" = 1 ] || fail "the error log does not hold one line \"$kept_aside\": $(cat "$error_log")"
[ "$(log_errors)" = 1 ] || fail "the error log holds more than the one error line: $(cat "$error_log")"
[ "$(cat "$session (2).unreadable")" = "not a session" ] || fail "the unreadable session was not kept aside"
[ "$(cat "$session.unreadable")" = "kept aside earlier" ] || fail "the file kept aside earlier was changed"
grep -q 'name="filterState"' "$session" || fail "no new session was written"

echo "a session that cannot be written or read is said once, in a notice and the error log, and nothing of it is lost"
