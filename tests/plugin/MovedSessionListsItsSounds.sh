#!/bin/sh
# A session moved from another home lists the sounds of the library that plays for it (run by
# cmake/run-under-xvfb.sh: a private X server, a throw-away HOME). A library is built here, and a
# copy of it lies in another home's libraries folder, as on the computer a session was saved on.
# Our test host (see HostNews.cpp) restores a session naming the library, its second sound muted,
# twice: at this home's place, then at the other home's, where this home's library of that name
# plays in its place (the same sounds). Each time the library sounds first, and only then is the
# editor opened, as a user opens it in a session already playing; a click on voice 1's name box
# and on the arrow beside its lit tile shows its sounds. The moved session's list must be the one
# its own home shows: every sound, the second muted, so that each can be seen and muted.
#
# usage: MovedSessionListsItsSounds.sh HOST CORPUS_BUILD CAPTURE VST3|LV2 BUNDLE [LV2 URI]
set -eu

host=$1
corpus_build=$2
capture=$3
shift 3
. "$(dirname "$0")/../support/ProgramOnX.sh"

library="Moved Kit"
libraries="$XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries"
elsewhere="$HOME/elsewhere/.local/share/Vantric/Sonaplex/Library/Sonaplex Libraries"

# Where the editor, at the screen's origin, puts what is clicked: voice 1's name box, the arrow
# beside the lit tile of its library list; the sound list with its bottom bar ("N files"); the
# list's empty ground, which a first row covers.
voice_1_box="113 125"
lit_tile_arrow="680 188"
sound_list_area="360x340+360+285"

mkdir -p "$HOME/sounds" "$elsewhere" "$(dirname "$settings")" "$(dirname "$capture")"
empty_error_log
# The first opening's questions answered, so nothing covers the editor.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config RunTourOnOpen="2"/>\n' > "$settings"
for sound in loop_amen ambi_choir ambi_piano; do
    sox "$samples/$sound.flac" -r 48000 -c 1 -b 24 "$HOME/sounds/$sound.wav"
done
make_amen_input
"$corpus_build" --folder "$HOME/sounds" --name "$library" --rates 48000 > "$HOME/library.log" 2>&1 \
    || { cat "$HOME/library.log"; fail "the library $library could not be built"; }
cp -a "$libraries/$library" "$elsewhere/$library"

# Restores the session naming the library at $1 in the plug-in "$4..." (the host's format, bundle
# and URI), opens voice 1's sounds once it sounds, and captures the sound list into $2 once the
# screen holds still; $3 names the session.
list_sounds() {
    named=$1
    picture=$2
    session=$3
    shift 3
    rm -f "$SONAPLEX_READY_FILE" "$SONAPLEX_READY_FILE.done"
    "$host" news "$@" --state-library "$named" --sound-states "1,0,1" --editor-once-sounding --input "$HOME/input.wav" \
        > "$HOME/news-$session.log" 2>&1 &
    pid=$!
    wait_until "$run_limit" "the host never opened the editor ($session): $(cat "$HOME/news-$session.log")" file_exists "$SONAPLEX_READY_FILE"
    # shellcheck disable=SC2086 # the coordinates are two words
    click_and_wait_for_change $voice_1_box "voice 1's name box ($session)"
    # shellcheck disable=SC2086
    click_and_wait_for_change $lit_tile_arrow "the arrow beside voice 1's lit tile ($session)"
    capture_area "$picture" "$sound_list_area" || fail "no capture of the sound list ($session)"
    touch "$SONAPLEX_READY_FILE.done"
    stopping=$pid
    pid=
    wait_until "$run_limit" "the host did not end ($session)" process_gone "$stopping"
    status=0
    wait "$stopping" || status=$?
    stopping=
    [ "$status" -eq 0 ] && grep -q "^PASS" "$HOME/news-$session.log" || fail "the host failed ($session, status $status): $(cat "$HOME/news-$session.log")"
}

list_sounds "$libraries/$library" "$HOME/own.png" "own home" "$@"
# The list's area begins at (360, 285): its first row lies over the ground at (20, 16) of it.
! probes_match "$HOME/own.png" "20,16=#0F151A" || fail "the session in its own home listed no sound"

list_sounds "$elsewhere/$library" "$capture" "moved" "$@"
differing=$(compare -metric AE "$capture" "$HOME/own.png" null: 2>&1) || true
[ "$differing" = 0 ] || {
    cp "$HOME/own.png" "${capture%.png}-own-home.png"
    fail "the moved session's sound list differs from its own home's in $differing pixels (see $capture and ${capture%.png}-own-home.png)"
}
[ "$(error_log_errors)" -eq 0 ] || fail "error lines: $(cat "$error_log")"
echo "the moved session lists the sounds of the library that plays for it, as its own home does"
