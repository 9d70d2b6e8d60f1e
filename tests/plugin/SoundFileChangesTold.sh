#!/bin/sh
# Each kind of change to a library's sound file after its build is told as what it is (run by
# cmake/run-under-xvfb.sh: a throw-away HOME). For each change, corpus_build makes a library of two
# sounds, loop_amen.wav and ambi_choir.wav; loop_amen.wav is then changed, and our test host
# restores the library on every voice of the built plug-in and renders through it:
#   touched                                   plays, no error line;
#   tags rewritten, re-encoded, normalised,
#   replaced by another format                one line: the sound changed since the build, which
#                                             building the library again mends; silence;
#   cut short, emptied                        one line: its files are missing or damaged, which
#                                             Find mends; silence.
#
# usage: SoundFileChangesTold.sh HOST CORPUS_BUILD VST3|LV2 BUNDLE [LV2 URI]
set -eu

host=$1
corpus_build=$2
shift 2
. "$(dirname "$0")/../support/ProgramOnX.sh"

empty_error_log
make_amen_input

# sox makes the file anew from itself: output options, then effects after the "--".
sox_in_place() {
    sound=$1
    shift
    options=
    while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
        options="$options $1"
        shift
    done
    [ "$#" -gt 0 ] && shift
    # shellcheck disable=SC2086
    sox "$sound" $options "$sound.new" "$@" && mv "$sound.new" "$sound"
}

change() {
    sound=$2
    case $1 in
        touched) touch -d "+1 hour" "$sound" ;;
        # A tag chunk after the sound, as a tag editor writes one; the RIFF size grown to hold it.
        tags-rewritten) perl -e '
            open my $f, "+<", $ARGV[0] or die; binmode $f; local $/; my $d = <$f>;
            $d .= "LIST" . pack ("V", 16) . "INFOIART" . pack ("V", 4) . "me!\0";
            substr ($d, 4, 4) = pack ("V", length ($d) - 8);
            seek $f, 0, 0; print $f $d; close $f' "$sound" ;;
        re-encoded) sox_in_place "$sound" -t wav -b 24 ;;
        normalised) sox_in_place "$sound" -t wav -- gain -n -3 ;;
        replaced-by-another-format) sox_in_place "$sound" -t aiff ;;
        # As a copy interrupted leaves it: the header still claims the whole sound.
        cut-short) head -c "$(($(stat -c %s "$sound") / 2))" "$sound" > "$sound.new" && mv "$sound.new" "$sound" ;;
        emptied) : > "$sound" ;;
        *) fail "no change named $1" ;;
    esac
}

# Every change is tried; the rows told wrongly are named together at the end.
wrong=
for kind in touched:plays tags-rewritten:changed re-encoded:changed normalised:changed \
    replaced-by-another-format:changed cut-short:damaged emptied:damaged; do
    what=${kind%%:*}
    told=${kind#*:}
    library="Changed $what"
    media="$HOME/media $what"
    mkdir -p "$media"
    for sound in loop_amen ambi_choir; do
        sox "$samples/$sound.flac" -r 48000 -c 1 -b 16 "$media/$sound.wav"
    done
    "$corpus_build" --folder "$media" --name "$library" --rates 48000 > "$HOME/build $what.log" 2>&1 \
        || { cat "$HOME/build $what.log"; fail "the library for \"$what\" could not be built"; }
    change "$what" "$media/loop_amen.wav"

    render() {
        "$host" render "$@" --state-library "$library" --input "$HOME/input.wav" --timeout-ms 120000 > "$HOME/render $what.log" 2>&1
    }
    ok=yes
    case $told in
        plays)
            render "$@" --output "$HOME/output $what.wav" || ok= ;;
        changed)
            render "$@" --expect-error "(527)" \
                --expect-error "The library \"$library\" could not be loaded because a sound of it changed since the library was built: loop_amen.wav (1 of 2 sounds)." \
                --expect-error "Build the library again in Corpusmaker" || ok= ;;
        damaged)
            render "$@" --expect-notice "The library \"$library\" could not be loaded because audio files of it are missing or damaged: loop_amen.wav (1 of 2 sounds)." || ok= ;;
    esac
    if [ -n "$ok" ]; then
        echo "a sound $what: $told, as it should"
    else
        cat "$HOME/render $what.log"
        echo "a sound $what: NOT told as $told"
        wrong="$wrong $what"
    fi
done
[ -z "$wrong" ] || { cat "$error_log"; fail "told wrongly:$wrong"; }
