#!/bin/sh
# The stand-alone program asking for a folder while no chooser answers, on JACK at 48 kHz (a
# server of its own on the dummy driver; run by cmake/run-under-xvfb.sh, a private X server and a
# throw-away HOME). Voice 2 takes a library one of whose sounds is gone: the missing-sounds window
# opens, and its Find moves the voice to the fallback library "Amber Glass" while it asks.
#
# With a desktop chooser that never answers (a stand-in for zenity, first on PATH), as one hidden
# behind the window: Find again opens a second chooser, and the first is ended. The window's own
# close button then ends the second and closes the program, which saves the voice's own library:
# the next opening tells the missing sound again. There, with JUCE's own dialog (no chooser
# program on PATH), which holds every button of the window while it is open, the close button
# closes the program all the same, again with the voice's own library saved.
#
# usage: StandaloneChooserQuestions.sh STANDALONE CORPUS_BUILD CAPTURE
set -eu

program=$1
corpus_build=$2
capture=$3
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/StandaloneOnJack.sh"
trap 'status=$?; stop_helpers; stop_stand_in_choosers; exit $status' EXIT

library="Lost Sounds"
missing_line="The library \"$library\" could not be loaded because audio files of it are missing or damaged"
# Editor coordinates: voice 2's library slot, the library's tile in the list it opens, and the
# missing-sounds window's Find (its face and Later's, drawn, show the window).
voice_2_slot="273 125"
tile="560 188"
list_probes="380,300=#0F151A;400,400=#0F151A"
find_button="300 428"
missing_window_probes="265,428=#424C57;385,428=#424C57"
dialog_title="Choose the folder that holds the sound files of $library."
plain_path=$PATH

mkdir -p "$(dirname "$settings")"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config send_crash_reports="1" RunTourOnOpen="2"/>\n' > "$settings"
build_library_at_rates "$corpus_build" "$library" 48000
rm "$HOME/media/ambi_choir.wav"
empty_error_log
make_stand_in_chooser
mkdir -p "$HOME/no-programs"
start_jack_at_48000 sonaplex-chooser-questions

missing_lines() {
    grep -cF -- "$missing_line" "$error_log" || true
}

missing_lines_are() {
    [ "$(missing_lines)" = "$1" ]
}

# Starts the program with PATH $1, and no other program ($2 names the opening), and waits for the
# missing sound to be told for the $3-th time.
open_with_path() {
    printf '#!/bin/sh\nPATH='"'%s'"' exec '"'%s'"'\n' "$1" "$program" > "$HOME/program-$2"
    chmod +x "$HOME/program-$2"
    start_standalone "$HOME/program-$2" "standalone-$2.log" "$2"
    wait_until "$wait_limit" "the missing sound was not told at the $2 opening: $(cat "$error_log")" missing_lines_are "$3"
}

# Clicks the window's own close button (JUCE's title bar, drawn in the window: no window manager
# draws one under Xvfb) and waits for the program to end with 0; $1 names the moment.
close_with_the_close_button() {
    search_window "Sonaplex Pro" && window_holds "$editor_width" "$editor_height" || fail "no program window of its size ($1)"
    xdotool mousemove $((X + WIDTH - 18)) $((Y + 14)) click 1
    await_exit "$pid" "the close button did not close the program $1" || fail "the program failed at its close (status $?) $1"
}

# --- A desktop chooser that never answers.
open_with_path "$HOME/stand-in:$plain_path" first 0
program_pid=$pid
click_editor $voice_2_slot
capture_editor_when_drawn "${capture%.png}-list.png" "$list_probes" "the library list was not shown"
click_editor $tile
wait_until "$wait_limit" "no missing sound told for the library chosen" missing_lines_are 1
capture_editor_when_drawn "${capture%.png}-missing.png" "$missing_window_probes" "the missing-sounds window was not shown"

# The fallback is there only now: the library list showed the one library at its first tile.
run_bounded "$corpus_build" --folder "$HOME/media" --name "Amber Glass" --rates 48000 > "$HOME/fallback.log" 2>&1 ||
    fail "the fallback library was not built (status $?): $(cat "$HOME/fallback.log")"

click_editor $find_button
wait_until "$wait_limit" "Find started no chooser" chooser_run_began 1
click_editor $find_button
wait_until "$wait_limit" "Find again, while the first chooser never answered, started no second chooser" chooser_run_began 2
wait_until "$wait_limit" "the chooser that never answered was not ended and waited for once Find asked again" chooser_run_gone 1 "$program_pid"

close_with_the_close_button "while a desktop chooser was open"
chooser_run_gone 2 "$program_pid" || fail "the chooser open at the close was left running"
told=$(missing_lines)

# --- JUCE's own dialog, at the next opening, which tells the missing sound again: the session
# kept the voice's own library.
open_with_path "$HOME/no-programs" second $((told + 1))
capture_editor_when_drawn "${capture%.png}-missing-again.png" "$missing_window_probes" "the missing-sounds window was not shown at the second opening"
click_editor $find_button
find_window "$dialog_title" 300 200
capture_area "$capture" "" || fail "no capture of JUCE's dialog"
close_with_the_close_button "while JUCE's own dialog was open"
told=$(missing_lines)

open_with_path "$plain_path" third $((told + 1))
stop_program
[ ! -e "$HOME/chooser-runs/3" ] || fail "a chooser was started without Find"
echo "the close button closed the program under a desktop chooser that never answered and under JUCE's own dialog; Find asked again; the voice kept its library"
