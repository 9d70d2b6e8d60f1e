#!/bin/sh
# Starts the stand-alone program on JACK: a JACK server of its own on the dummy driver (its name
# unique to this run, so that no other server is touched), the program's settings choosing JACK
# with the input unmuted (as the Audio/MIDI settings store them), then checks that the program's
# ports appear and that a metronome fed to its inputs comes out of its outputs, which only the
# program's audio callback can do. Run by cmake/run-under-xvfb.sh (a private X server and a
# throw-away HOME); every process it starts is stopped on any outcome.
#
# usage: StandaloneJack.sh STANDALONE
set -eu

program=$1
. "$(dirname "$0")/../support/ProgramOnX.sh"

. "$(dirname "$0")/StandaloneOnJack.sh"
start_jack_at_48000 sonaplex-test

"$program" > "$HOME/standalone-jack.log" 2>&1 & pid=$!
feed_metronome
# A program starting on a busy machine may not run its callback yet: heard once it does.
wait_until "$wait_limit" "the program's JACK outputs stayed silent" sounds
echo "peak of the program's JACK output: $peak"

stop_program
echo "the stand-alone program played through JACK: ports $client:in_1, in_2, out_1, out_2"
