#!/bin/sh
# A library put back plays on every voice that names it (run by cmake/run-under-xvfb.sh: a private
# X server, a throw-away HOME). A library built from two sounds, whose folder is then moved out of
# the libraries folder, is restored on the first two voices of two instances of the built plug-in
# in our test host (as a session the plug-in saved names it, with its sounds' states), played
# fully wet: one error line says the library is gone, and the voices are
# silent. In the first instance's editor the notice is closed, its voice 2 name box reads the
# library as gone ("DELETED", framed in red); the folder is put back and the library list opened
# as a user looks for it (voice 2's name box clicked). Every voice naming the library, in both
# instances, must then sound on its own without its tile being chosen again; the name box reads
# the library plainly, and the log holds the one line.
#
# usage: PutBackEveryVoice.sh HOST CORPUS_BUILD CAPTURE VST3|LV2 BUNDLE [LV2 URI]
set -eu

host=$1
corpus_build=$2
capture=$3
shift 3
. "$(dirname "$0")/../support/ProgramOnX.sh"

# The host shows the editor at the screen's origin, its visualiser's backdrop a shade from the
# stand-alone program's.
locate_editor() {
    editor_x=0
    editor_y=0
}
editor_without_notice_probes="10,300=#1D232A;360,40=#242C35"

library="Put Back"
libraries="$XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries"

# Voice 2's name box, framed in red while it says "DELETED", in the voices' yellow once it names a
# library that is there; the library list it opens.
voice_2_slot="273 125"
deleted_probes="273,114=#D04040;216,124=#D04040"
named_probes="273,114=#E9E900;216,124=#E9E900"
list_probes="380,300=#0F151A;400,400=#0F151A"

mkdir -p "$HOME/sounds" "$(dirname "$settings")"
empty_error_log
# The first opening's questions answered, so nothing but the notice covers the editor.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config RunTourOnOpen="2"/>\n' > "$settings"
for sound in loop_amen ambi_choir; do
    sox "$samples/$sound.flac" -r 48000 -c 1 -b 24 "$HOME/sounds/$sound.wav"
done
make_amen_input
"$corpus_build" --folder "$HOME/sounds" --name "$library" --rates 48000 > "$HOME/library.log" 2>&1 \
    || { cat "$HOME/library.log"; fail "the library could not be built"; }
[ -d "$libraries/$library" ] || fail "no library at $libraries/$library"
mv "$libraries/$library" "$HOME/away"

"$host" put-back "$@" --state-library "$library" --voices 2 --instances 2 --input "$HOME/input.wav" > "$HOME/put-back.log" 2>&1 & pid=$!
wait_until "$run_limit" "the host never waited for the library: $(cat "$HOME/put-back.log")" file_exists "$SONAPLEX_READY_FILE"
close_editor_notice "${capture%.png}-gone.png" "the library is gone"
capture_editor_when_drawn "${capture%.png}-deleted.png" "$deleted_probes" "voice 2's name box did not say the library is gone"

# Put back, then looked for in the list.
mv "$HOME/away" "$libraries/$library"
# shellcheck disable=SC2086 # the coordinates are two words
click_editor $voice_2_slot
capture_editor_when_drawn "${capture%.png}-list.png" "$list_probes" "the library list was not shown"
# Off the name box, which the pointer would light.
xdotool mousemove 560 450
capture_editor_when_drawn "$capture" "$named_probes" "voice 2's name box still says the library is gone once it was listed"
touch "$SONAPLEX_READY_FILE.done"

# Each voice of each instance is given the host's bound to sound.
stopping=$pid
pid=
wait_until "$run_limit" "the host did not end after the library was put back: $(cat "$HOME/put-back.log")" process_gone "$stopping"
status=0
wait "$stopping" || status=$?
stopping=
cat "$HOME/put-back.log"
[ "$status" -eq 0 ] || fail "the host failed after the library was put back (status $status)"
grep -q "^PASS" "$HOME/put-back.log" || fail "the host did not pass"
echo "the library put back and listed: every voice naming it, in two instances, sounds"
