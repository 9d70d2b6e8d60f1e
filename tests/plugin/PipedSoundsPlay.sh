#!/bin/sh
# A sound file written to a pipe plays, as Corpusmaker analysed it (run by cmake/run-under-xvfb.sh:
# a throw-away HOME). sox writes a WAV and an AIFF file through a pipe, so their headers keep the
# placeholder lengths it cannot go back to mend; corpus_build makes a library of each, and our test
# host restores it on every voice of the built plug-in and renders the amen loop through it, fully
# wet: the render must sound, and the plug-in's error log get no line.
#
# usage: PipedSoundsPlay.sh HOST CORPUS_BUILD VST3|LV2 BUNDLE [LV2 URI]
set -eu

host=$1
corpus_build=$2
shift 2
. "$(dirname "$0")/../support/ProgramOnX.sh"

empty_error_log
make_amen_input

# The length at byte 4 (the RIFF's or the FORM's, little- or big-endian): sox's placeholder, not the file's.
declared() {
    bytes=$(od -An -tx1 -j4 -N4 "$1" | tr -d ' \n')
    if [ "$2" = wav ]; then
        bytes=$(echo "$bytes" | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/')
    fi
    echo $((0x$bytes))
}

silent=
for format in wav aiff; do
    library="Piped $format"
    media="$HOME/media $format"
    name=amen.${format%f}
    mkdir -p "$media"
    # Raw samples in, so the writer knows no length either: it leaves the placeholder.
    sox -q "$samples/loop_amen.flac" -r 48000 -c 1 -b 16 -e signed-integer -t raw - \
        | sox -q -t raw -r 48000 -c 1 -b 16 -e signed-integer - -t "$format" - | cat > "$media/$name"
    size=$(stat -c %s "$media/$name")
    [ "$(declared "$media/$name" "$format")" -ne $((size - 8)) ] \
        || fail "sox wrote the real length into the $format file through a pipe: nothing is tried"
    build_library_of_one "$library" "$media" "$name" "a $format file written to a pipe"
    render_with_library "$library" "a $format file written to a pipe" "$@"
done
[ -z "$silent" ] || { cat "$error_log"; fail "analysed by corpus_build, not played:${silent#,}"; }
[ ! -s "$error_log" ] || { cat "$error_log"; fail "the plug-in logged a line"; }
echo "every file written to a pipe was analysed and played"
