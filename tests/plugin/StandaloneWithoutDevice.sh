#!/bin/sh
# The stand-alone program with no audio device, so no sample rate (run by cmake/run-under-xvfb.sh,
# a private X server and a throw-away HOME; this machine has no sound card and no JACK server
# runs): a library built at 48 kHz only is chosen for voice 2 and its file browser opened. Its
# sounds are listed (two rows), and the error log gets no error line.
#
# usage: StandaloneWithoutDevice.sh STANDALONE CORPUS_BUILD CAPTURE
set -eu

program=$1
corpus_build=$2
capture=$3
. "$(dirname "$0")/../support/ProgramOnX.sh"

# No JACK server to find, whatever the machine runs: a server name of this run's own.
JACK_DEFAULT_SERVER="sonaplex-none-$$"
export JACK_DEFAULT_SERVER

. "$(dirname "$0")/StandaloneOnJack.sh"
build_library_only_at_48000 "$corpus_build"

start_standalone "$program" standalone.log
# Voice 2's slot, then the library's tile in the list, then the arrow that opens its sounds,
# each once it is drawn.
click_editor 273 125
capture_editor_when_drawn "${capture%.png}-list.png" "380,300=#0F151A;400,400=#0F151A" "the library list was not shown"
click_editor 560 188
capture_editor_when_drawn "${capture%.png}-chosen.png" "560,205=#6C859D;560,190=#6C859D" "the library was not chosen"
click_editor 678 188
# The two rows (the first selected) above the empty rest of the list.
capture_editor_when_drawn "$capture" "620,292=#6C859D;620,298=#6C859D;620,395=#0F151A" \
    "the library's sounds were not listed"
stop_program

if grep -E '^(ERROR|SERIOUS)' "$error_log"; then
    fail "the error log got an error line"
fi
echo "no audio device: the 48 kHz library's sounds listed, no error line"
