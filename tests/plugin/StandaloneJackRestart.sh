#!/bin/sh
# The stand-alone program on JACK at 48 kHz (a server of its own on the dummy driver), restarted
# with a library built at 48 kHz only in its session (run by cmake/run-under-xvfb.sh, a private X
# server and a throw-away HOME). The first opening chooses the library for voice 2, turns the mix
# fully wet and quits, keeping the session; the second opens with it restored before the device
# starts, and the voice plays on a metronome (fully wet, nothing else comes out). Neither gives an
# error line in the error log (nor so an error dialog).
#
# usage: StandaloneJackRestart.sh STANDALONE CORPUS_BUILD CAPTURE
set -eu

program=$1
corpus_build=$2
capture=$3
. "$(dirname "$0")/../support/ProgramOnX.sh"

. "$(dirname "$0")/StandaloneOnJack.sh"

build_library_only_at_48000 "$corpus_build"
start_jack_at_48000 sonaplex-restart

# First opening: the mix goes fully wet, and voice 2 takes the library (its slot, then its tile,
# each once drawn); then quit.
start_standalone "$program" standalone-1.log 1
wait_for_port "$client:out_1"
set_fully_wet "${capture%.png}-wet.png"
click_editor 273 125
capture_editor_when_drawn "${capture%.png}-list.png" "380,300=#0F151A;400,400=#0F151A" "the library list was not shown"
click_editor 560 188
capture_editor_when_drawn "${capture%.png}-chosen.png" "560,205=#6C859D;560,190=#6C859D" "the library was not chosen"
stop_program

# Second opening: the session, restored before JACK starts the audio, names the library.
start_standalone "$program" standalone-2.log 2
capture_editor_when_drawn "${capture%.png}-restored-wet.png" "$fully_wet_probes" "the session did not bring the mix back fully wet"
feed_metronome

# The restored voice plays through JACK: recordings until one is loud.
wait_until "$wait_limit" "the restored voice never sounded" sounds
capture_area "$capture" "" || true
stop_program

if grep -E '^(ERROR|SERIOUS)' "$error_log"; then
    fail "the error log got an error line"
fi
echo "JACK at 48 kHz, restarted with a 48 kHz library restored: its voice plays (peak $peak, fully wet), no error line"
