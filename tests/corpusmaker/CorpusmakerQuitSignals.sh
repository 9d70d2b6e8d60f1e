#!/bin/sh
# Ends Corpusmaker with each of SIGTERM, SIGINT and SIGHUP on a private X server (run by
# cmake/run-under-xvfb.sh), as its close button would: idle, it exits 0; in the middle of a build
# that replaces a library, it exits 0, the build is cancelled and the old library stays as it was.
#
# usage: CorpusmakerQuitSignals.sh CORPUSMAKER CORPUS_BUILD
set -eu

program=$1
corpus_build=$2
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/CorpusmakerOnX.sh"

staging_has_a_build() {
    [ -n "$(find "$staging" -mindepth 2 -maxdepth 2 -name Drums 2>/dev/null)" ]
}

# Every file of the library with its checksum.
library_content() {
    (cd "$root/Drums" && find . -type f -exec md5sum {} + | sort)
}

# Half an hour of sound: a build at three rates takes a good while on any machine.
media="$HOME/Drums"
mkdir -p "$media"
for i in 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20; do
    sox -n -r 44100 -c 1 -b 16 "$media/noise $i.wav" synth 90 pinknoise tremolo "$i" 60
done
mkdir -p "$HOME/one"
cp "$media/noise 01.wav" "$HOME/one/"
"$corpus_build" --folder "$HOME/one" --name Drums --rates 44100 > "$HOME/old.log" 2>&1 || fail "the old library was not built: $(cat "$HOME/old.log")"
before=$(library_content)

for signal in TERM INT HUP; do
    start
    stop_program "$signal"

    # The media folder chosen from the command line; 44.1, 48 and 96 kHz ticked (layout of the
    # 360 x 625 window), CREATE, START, and REPLACE in the question about the library of that name.
    start "$media"
    for y in 270 303 369; do
        click 237 "$y" "the rate's tick at y $y"
    done
    click 180 596 CREATE
    click 147 338 START
    xdotool mousemove $((X + 147)) $((Y + 343)) click 1
    wait_until "$wait_limit" "no build started after REPLACE" staging_has_a_build
    stop_program "$signal"

    [ ! -e "$staging" ] || fail "SIG$signal left the build's staging folder: $(ls -a "$staging")"
    [ "$(library_content)" = "$before" ] || fail "SIG$signal: the old library changed"
    [ "$(ls "$root")" = Drums ] || fail "SIG$signal: the root holds $(ls "$root")"
done

echo "SIGTERM, SIGINT and SIGHUP each ended Corpusmaker with 0, idle and mid-build, and the old library stayed"
