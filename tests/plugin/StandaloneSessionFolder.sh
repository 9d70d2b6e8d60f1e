#!/bin/sh
# Where the stand-alone program keeps its session, on a private X server (run by
# cmake/run-under-xvfb.sh): with XDG_CONFIG_HOME elsewhere than ~/.config, the session file is
# written under it, beside "settings.dat", and nothing in ~/.config; a session left at the old
# place (~/.config/Sonaplex Pro.settings, where earlier builds kept it whatever XDG_CONFIG_HOME
# said) is read at the next opening, comes back on screen, and is moved to the new place. The
# session's mark is the first voice's Response, set to Fast by a click and read back from the
# screen. The home starts with the consent answered and the tour seen, so nothing covers the editor.
#
# usage: StandaloneSessionFolder.sh STANDALONE
set -eu

program=$1
export XDG_CONFIG_HOME="$HOME/xdg config"
. "$(dirname "$0")/../support/ProgramOnX.sh"
session="$XDG_CONFIG_HOME/Vantric/Sonaplex Pro/Sonaplex Pro.settings"
earlier="$HOME/.config/Sonaplex Pro.settings"

# The Response selector's thumb, at the Slow and Fast ends of its track (editor coordinates).
thumb_colour=424C57
slow_y=540
fast_y=596

colour_is() {
    import -window root "$HOME/screen.png" || return 1
    [ "$(convert "$HOME/screen.png" -crop "1x1+$((editor_x + $1))+$((editor_y + $2))" -format '%[hex:p{0,0}]' info:)" = "$3" ]
}

# Waits for the thumb to show at $1; $2 names the moment in a failure.
wait_for_thumb() {
    wait_until "$wait_limit" "Response is not where expected $2" colour_is 38 "$1" "$thumb_colour"
}

mkdir -p "$(dirname "$settings")" "$HOME/.config"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config send_crash_reports="1" RunTourOnOpen="2"/>\n' > "$settings"

start_standalone "$program" standalone-first.log "first"
wait_for_thumb "$slow_y" "at the first opening"
xdotool mousemove $((editor_x + 79)) $((editor_y + fast_y)) click 1
wait_for_thumb "$fast_y" "after the click on Fast"
stop_program

grep -q 'name="filterState"' "$session" || fail "no session in $session"
[ ! -e "$earlier" ] || fail "a session was written to $earlier, outside XDG_CONFIG_HOME"
[ -z "$(find "$HOME/.config" -name '*.settings')" ] || fail "a session file in ~/.config: $(find "$HOME/.config" -name '*.settings')"

# The session as an earlier build left it: the same file, at the old place only.
mv "$session" "$earlier"

start_standalone "$program" standalone-second.log "second"
wait_for_thumb "$fast_y" "at the opening after the session was moved to ~/.config: it was not read"
stop_program

[ ! -e "$earlier" ] || fail "the earlier session stayed at $earlier"
grep -q 'name="filterState"' "$session" || fail "no session in $session after the move"

# The moved session is the one in use: a third opening still shows it.
start_standalone "$program" standalone-third.log "third"
wait_for_thumb "$fast_y" "at the third opening"
stop_program

echo "the session lives in $session; one left in ~/.config was read, kept and moved there"
