#!/bin/sh
# A sound file named for another format plays, as Corpusmaker analysed it (run by
# cmake/run-under-xvfb.sh: a throw-away HOME). For each kind, an AIFF file named .wav, a WAV file
# named .aif and an Ogg Vorbis file named .wav, corpus_build makes a library of that one file; our
# test host restores it on every voice of the built plug-in and renders the amen loop through it,
# fully wet: the render must sound, and the plug-in's error log get no line.
#
# usage: MisnamedSoundsPlay.sh HOST CORPUS_BUILD VST3|LV2 BUNDLE [LV2 URI]
set -eu

host=$1
corpus_build=$2
shift 2
. "$(dirname "$0")/../support/ProgramOnX.sh"

empty_error_log
make_amen_input

# Every kind is tried; those that do not play are named together at the end.
silent=
for kind in "aiff:amen.wav" "wav:amen.aif" "ogg:amen.wav"; do
    format=${kind%%:*}
    name=${kind#*:}
    library="Misnamed $format"
    media="$HOME/media $format"
    mkdir -p "$media"
    sox "$samples/loop_amen.flac" -r 48000 -c 1 -t "$format" "$media/$name"
    build_library_of_one "$library" "$media" "$name" "a $format file named $name"
    render_with_library "$library" "a $format file named $name" "$@"
done
[ -z "$silent" ] || { cat "$error_log"; fail "analysed by corpus_build, not played:${silent#,}"; }
[ ! -s "$error_log" ] || { cat "$error_log"; fail "the plug-in logged a line"; }
echo "every misnamed sound file was analysed and played"
