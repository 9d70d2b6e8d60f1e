#!/bin/sh
# Ends the stand-alone program with each of SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed
# terminal) on a private X server (run by cmake/run-under-xvfb.sh), as its close button would: it
# exits 0, its settings file is written with the session in it, and the next opening has the session
# back. The session's mark is the first voice's Response, set to Fast by a click and read back from
# the screen. The home starts with the consent answered and the tour seen, so nothing covers the editor.
#
# usage: StandaloneQuitSignals.sh STANDALONE
set -eu

program=$1
. "$(dirname "$0")/../support/ProgramOnX.sh"
state="$XDG_CONFIG_HOME/Vantric/Sonaplex Pro/Sonaplex Pro.settings"

# The Response selector's thumb, at the Slow and Fast ends of its track (editor coordinates).
thumb_colour=424C57
slow_y=540
fast_y=596

# The colour at the editor's ($1, $2) on screen.
colour_at() {
    import -window root "$HOME/screen.png"
    convert "$HOME/screen.png" -crop "1x1+$((editor_x + $1))+$((editor_y + $2))" -format '%[hex:p{0,0}]' info:
}

colour_is() {
    [ "$(colour_at "$1" "$2")" = "$3" ]
}

# Waits for the editor's ($1, $2) to show the colour $3; $4 names the moment in a failure.
wait_for_colour() {
    wait_until "$wait_limit" "$4" colour_is "$1" "$2" "$3"
}

# Waits for the thumb to show at $1; $2 names the moment in a failure.
wait_for_thumb() {
    wait_for_colour 38 "$1" "$thumb_colour" "Response is not where expected $2"
}

for signal in TERM INT HUP; do
    rm -f "$state"
    mkdir -p "$(dirname "$settings")"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<config send_crash_reports="1" RunTourOnOpen="2"/>\n' > "$settings"

    start_standalone "$program" "standalone-$signal.log" "before SIG$signal"
    # Fast, and the signal at once.
    wait_for_thumb "$slow_y" "at the first opening"
    xdotool mousemove $((editor_x + 79)) $((editor_y + fast_y)) click 1
    wait_for_thumb "$fast_y" "after the click on Fast"
    stop_program "$signal"

    grep -q 'name="filterState"' "$state" || fail "SIG$signal: no session in $state"

    start_standalone "$program" "standalone-$signal-again.log" "after SIG$signal"
    wait_for_thumb "$fast_y" "after SIG$signal: the session was not kept"
    stop_program "$signal"
done

echo "SIGTERM, SIGINT and SIGHUP each ended the program with 0 and kept its session"
