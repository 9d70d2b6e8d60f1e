#!/bin/sh
# The stand-alone program on JACK at 48 kHz (a server of its own on the dummy driver; run by
# cmake/run-under-xvfb.sh, a private X server and a throw-away HOME), walked through by clicks
# and keys as a user would. The mix is set fully wet first, so that only the voices are heard:
# the metronome fed to the inputs comes out only through a voice that plays a library.
#
# Voice 2 is given a library built at 44100 Hz only: the load fails with the rate error, said
# once in a notice and one error-log line, and the program stays silent. The library is built
# again in its place at 44100 and 48000 Hz while the program runs, as the error's text advises,
# and its tile, still the voice's (shown as not playing), is clicked again: the voice plays it, without a new error
# line. A click on the tile while it plays keeps it playing, again without a new error line.
#
# usage: StandaloneJackChooseAgain.sh STANDALONE CORPUS_BUILD CAPTURE
set -eu

program=$1
corpus_build=$2
capture=$3
. "$(dirname "$0")/../support/ProgramOnX.sh"

. "$(dirname "$0")/StandaloneOnJack.sh"

library="Made Again"
rate_error="(325) The library \"$library\" has no analysis data for 48000 Hz, the rate the host plays at"

# Editor coordinates: voice 2's library slot and the library's tile in the list it opens.
voice_2_slot="273 125"
tile="560 188"
# The library list drawn; the tile highlighted as the voice's library.
list_probes="380,300=#0F151A;400,400=#0F151A"
chosen_probes="560,205=#6C859D;560,190=#6C859D"
# The tile of the voice's library that failed to load: framed as a library that does not play.
failed_probes="560,205=#5C1F24;640,180=#5C1F24"

has_error_line() {
    [ "$(error_log_errors)" -ge 1 ]
}

# Fails with $1 unless the error log holds exactly one error line, the rate error.
expect_only_the_rate_error() {
    [ "$(error_log_errors)" = 1 ] && grep -qF -- "$rate_error" "$error_log" ||
        fail "$1: the error log should hold the one rate error line, it holds: $(cat "$error_log")"
}

build_library_at_rates "$corpus_build" "$library" 44100
empty_error_log
start_jack_at_48000 sonaplex-choose-again

start_standalone "$program" standalone.log
feed_metronome

# Fully wet: with no voice playing, nothing of the metronome comes out.
set_fully_wet "${capture%.png}-wet.png"
wait_until "$wait_limit" "the outputs were not silent with the mix fully wet and no library" silent

# Voice 2 takes the library: its load fails at 48 kHz, said once.
click_editor $voice_2_slot
capture_editor_when_drawn "${capture%.png}-list.png" "$list_probes" "the library list was not shown"
click_editor $tile
wait_until "$wait_limit" "the choice of a library made at 44100 Hz only gave no error line" has_error_line
close_editor_notice "$HOME/rate-error.png" "the rate error"
expect_only_the_rate_error "once the rate error's notice was closed"
silent || fail "the program sounded with the library that failed to load (peak $peak)"

# The library made again in its place with the missing rate; the program keeps running.
build_library_at_rates "$corpus_build" "$library" 44100,48000

# Its tile, still the voice's but shown as not playing, clicked again: the voice reads it and plays.
capture_editor_when_drawn "${capture%.png}-failed.png" "$failed_probes" "the tile was not shown as the voice's library that does not play after the failed load"
click_editor $tile
wait_until "$wait_limit" "the library chosen again never sounded" sounds
loud_peak=$peak
capture_editor_when_drawn "$capture" "$editor_without_notice_probes;$chosen_probes" \
    "the editor did not show the tile highlighted without a notice once the library played"
expect_only_the_rate_error "once the library chosen again played"

# Clicked again while it plays, unchanged: it keeps playing. Its level follows the grains it
# picks, so each second is only asked not to be silent.
click_editor $tile
for second in 1 2 3; do
    ! silent || fail "the library fell silent after a click on its tile while it played (second $second)"
done
capture_editor_when_drawn "${capture%.png}-kept.png" "$editor_without_notice_probes;$chosen_probes" \
    "the editor did not show the tile highlighted without a notice after the click while it played"
expect_only_the_rate_error "after the click on the tile while it played"
stop_program

expect_only_the_rate_error "at the program's close"
echo "JACK at 48 kHz: the rate error said once, the library made again and chosen again plays (peak $loud_peak)"
