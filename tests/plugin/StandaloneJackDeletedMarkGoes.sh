#!/bin/sh
# The stand-alone program on JACK at 48 kHz (a server of its own on the dummy driver; run by
# cmake/run-under-xvfb.sh, a private X server and a throw-away HOME), walked through by clicks as
# a user would, fully wet so that only the voices are heard.
#
# Voices 2 and 3 take the same library and the program quits, keeping its session. The library's
# folder is moved away and the program opened again: both voices' name boxes say "DELETED" in
# red, and nothing sounds. The library is put back while the program runs, and the library list
# opened again (voice 2's name box clicked): once the list has it, neither name box says
# "DELETED" any more and the voices play, without a tile chosen again on either voice and without
# another error line. What a name box shows is what its voice plays.
#
# usage: StandaloneJackDeletedMarkGoes.sh STANDALONE CORPUS_BUILD CAPTURE
set -eu

program=$1
corpus_build=$2
capture=$3
. "$(dirname "$0")/../support/ProgramOnX.sh"

. "$(dirname "$0")/StandaloneOnJack.sh"

library="Only At 48000"
libraries="$XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries"
gone="(521) The library \"$library\" has been deleted."

# Editor coordinates: voices 2 and 3's library slots, and the library's tile in the list each
# opens (the only library).
voice_2_slot="273 125"
voice_3_slot="113 452"
tile="560 188"
list_probes="380,300=#0F151A;400,400=#0F151A"
chosen_probes="560,205=#6C859D;560,190=#6C859D"
# A name box framed in red while it says "DELETED": voice 2's (the voice shown, framed in the
# voices' yellow without the mark) and voice 3's (framed in grey without it).
voice_2_deleted="273,113=#D04040;216,124=#D04040"
voice_3_deleted="113,440=#D04040;55,451=#D04040"
voice_2_named="273,113=#E9E900;216,124=#E9E900"
voice_3_named="113,440=#404A57;55,451=#404A57"

expect_only_the_gone_line() {
    [ "$(error_log_errors)" = 1 ] && grep -qF -- "$gone" "$error_log" ||
        fail "$1: the error log should hold the one line that the library is gone, it holds: $(cat "$error_log")"
}

has_error_line() {
    [ "$(error_log_errors)" -ge 1 ]
}

build_library_only_at_48000 "$corpus_build"
start_jack_at_48000 sonaplex-deleted-mark

# First opening: voices 2 and 3 take the library; then quit, keeping the session.
start_standalone "$program" standalone-1.log 1
wait_for_port "$client:out_1"
set_fully_wet "${capture%.png}-wet.png"
for slot in "$voice_2_slot" "$voice_3_slot"; do
    # shellcheck disable=SC2086 # the coordinates are two words
    click_editor $slot
    capture_editor_when_drawn "${capture%.png}-list.png" "$list_probes" "the library list was not shown ($slot)"
    # shellcheck disable=SC2086
    click_editor $tile
    capture_editor_when_drawn "${capture%.png}-chosen.png" "$chosen_probes" "the library was not chosen ($slot)"
done
stop_program

# The library goes away; the second opening marks both voices.
mv "$libraries/$library" "$HOME/away"
start_standalone "$program" standalone-2.log 2
feed_metronome
wait_until "$wait_limit" "the missing library gave no error line" has_error_line
close_editor_notice "${capture%.png}-gone.png" "the library is gone"
capture_editor_when_drawn "${capture%.png}-deleted.png" "$voice_2_deleted;$voice_3_deleted" \
    "voices 2 and 3's name boxes did not say the library is gone"
expect_only_the_gone_line "once the notice was closed"
silent || fail "the program sounded without its library (peak $peak)"

# Put back where it was, while the program runs; then the list opened again on voice 2.
mv "$HOME/away" "$libraries/$library"
# shellcheck disable=SC2086
click_editor $voice_2_slot
capture_editor_when_drawn "${capture%.png}-listed.png" "$chosen_probes" "the library put back was not listed and lit as voice 2's"
# Off the name box, which the pointer would light.
locate_editor && xdotool mousemove $((editor_x + 560)) $((editor_y + 450))
capture_editor_when_drawn "$capture" "$chosen_probes;$voice_2_named;$voice_3_named" \
    "the library put back was listed, but a voice's name box still says DELETED (no tile was chosen again)"
wait_until "$wait_limit" "the name boxes name the library put back, but the voices never sounded (no tile was chosen again)" sounds
expect_only_the_gone_line "once the library put back was listed"
stop_program

expect_only_the_gone_line "at the program's close"
echo "JACK at 48 kHz: the library put back and listed, neither voice naming it is marked DELETED any more and they play (peak $peak)"
