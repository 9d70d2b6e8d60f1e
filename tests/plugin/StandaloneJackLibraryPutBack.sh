#!/bin/sh
# The stand-alone program on JACK at 48 kHz (a server of its own on the dummy driver; run by
# cmake/run-under-xvfb.sh, a private X server and a throw-away HOME), walked through by clicks as
# a user would, fully wet so that only the voices are heard.
#
# Voice 2 takes a library and the program quits, keeping its session. The library's folder is
# moved away, and the program opened again: it says once that the library is gone (a notice, one
# error-log line, the voice's name box "DELETED" in red) and stays silent; the library list,
# opened, has no tile of it. The library is put back while the program runs, as the notice
# advises, and looked for as a user would (HOW: "list", the voice's name box clicked again, which
# opens the library list again; "search", SEARCH pressed in the list): its tile is listed, lit as
# the voice's library, and a click on it has the voice play and its name box lose "DELETED",
# without reopening the program and without another error line.
#
# usage: StandaloneJackLibraryPutBack.sh STANDALONE CORPUS_BUILD CAPTURE list|search
set -eu

program=$1
corpus_build=$2
capture=$3
how=$4
. "$(dirname "$0")/../support/ProgramOnX.sh"

. "$(dirname "$0")/StandaloneOnJack.sh"

library="Only At 48000"
libraries="$XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries"
gone="(521) The library \"$library\" has been deleted."

# Editor coordinates: voice 2's library slot, the library's tile in the list it opens (the only
# library), and the list's SEARCH button.
voice_2_slot="273 125"
tile="560 188"
search_button="672 562"
list_probes="380,300=#0F151A;400,400=#0F151A"
chosen_probes="560,205=#6C859D;560,190=#6C859D"
# Voice 2's name box framed in red while it says "DELETED", in the voices' yellow once it plays.
deleted_probes="273,113=#D04040;216,124=#D04040"
named_probes="273,113=#E9E900;216,124=#E9E900"

# Fails with $1 unless the error log holds exactly one error line, the one that says the library
# is gone.
expect_only_the_gone_line() {
    [ "$(error_log_errors)" = 1 ] && grep -qF -- "$gone" "$error_log" ||
        fail "$1: the error log should hold the one line that the library is gone, it holds: $(cat "$error_log")"
}

has_error_line() {
    [ "$(error_log_errors)" -ge 1 ]
}

build_library_only_at_48000 "$corpus_build"
start_jack_at_48000 sonaplex-put-back

# First opening: fully wet, voice 2 takes the library; then quit, keeping the session.
start_standalone "$program" standalone-1.log 1
wait_for_port "$client:out_1"
set_fully_wet "${capture%.png}-wet.png"
click_editor $voice_2_slot
capture_editor_when_drawn "${capture%.png}-list.png" "$list_probes" "the library list was not shown"
click_editor $tile
capture_editor_when_drawn "${capture%.png}-chosen.png" "$chosen_probes" "the library was not chosen"
stop_program

# The library goes away; the second opening says so once and plays nothing.
mv "$libraries/$library" "$HOME/away"
start_standalone "$program" standalone-2.log 2
feed_metronome
wait_until "$wait_limit" "the missing library gave no error line" has_error_line
close_editor_notice "${capture%.png}-gone.png" "the library is gone"
capture_editor_when_drawn "${capture%.png}-deleted.png" "$deleted_probes" "voice 2's name box did not say the library is gone"
expect_only_the_gone_line "once the notice was closed"
silent || fail "the program sounded without its library (peak $peak)"

# The list, opened while the library is away, has no tile of it.
click_editor $voice_2_slot
capture_editor_when_drawn "${capture%.png}-list-without.png" "$list_probes" "the library list was not shown"
! probes_match "${capture%.png}-list-without.png" "$chosen_probes" || fail "the list had a tile of the library while it was away"

# Put back where it was, while the program runs; then looked for as a user would, in the list.
mv "$HOME/away" "$libraries/$library"
if [ "$how" = search ]; then
    click_editor $search_button
else
    click_editor $voice_2_slot
fi
capture_editor_when_drawn "${capture%.png}-listed.png" "$chosen_probes" \
    "the library put back was not listed and lit as the voice's library ($how)"

# Its tile clicked: the voice reads it and plays.
click_editor $tile
wait_until "$wait_limit" "the library put back and chosen never sounded" sounds
capture_editor_when_drawn "$capture" "$editor_without_notice_probes;$chosen_probes;$named_probes" \
    "the editor did not show the tile lit and the name box without DELETED, and no notice, once the library played"
expect_only_the_gone_line "once the library put back played"
stop_program

expect_only_the_gone_line "at the program's close"
echo "JACK at 48 kHz: the library gone said once; put back and found by $how, its tile chosen plays (peak $peak)"
