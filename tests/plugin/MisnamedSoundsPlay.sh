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

samples=/usr/share/sonic-pi/samples
libraries="$XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries"
mkdir -p "$(dirname "$error_log")"
: > "$error_log"
sox "$samples/loop_amen.flac" -r 48000 -c 2 -b 24 "$HOME/input.wav"

# Every kind is tried; those that do not play are named together at the end.
silent=
for kind in "aiff:amen.wav" "wav:amen.aif" "ogg:amen.wav"; do
    format=${kind%%:*}
    name=${kind#*:}
    library="Misnamed $format"
    media="$HOME/media $format"
    mkdir -p "$media"
    sox "$samples/loop_amen.flac" -r 48000 -c 1 -t "$format" "$media/$name"
    "$corpus_build" --folder "$media" --name "$library" --rates 48000 > "$HOME/build $format.log" 2>&1 \
        || { cat "$HOME/build $format.log"; fail "corpus_build did not build a library of a $format file named $name"; }
    listed=$(sqlite3 "$libraries/$library/Clustering/48000/Clustered_48000_256.db" "SELECT filename FROM hashcodeTOfilename WHERE hashcodeInt != 1111111;")
    [ "$listed" = "$name" ] || fail "the library of a $format file named $name lists \"$listed\""

    if "$host" render "$@" --state-library "$library" --input "$HOME/input.wav" --output "$HOME/output $format.wav" \
        --timeout-ms 120000 > "$HOME/render $format.log" 2>&1; then
        echo "a $format file named $name: analysed and played"
    else
        cat "$HOME/render $format.log"
        echo "a $format file named $name: analysed, NOT played"
        silent="$silent, a $format file named $name"
    fi
done
[ -z "$silent" ] || { cat "$error_log"; fail "analysed by corpus_build, not played:${silent#,}"; }
