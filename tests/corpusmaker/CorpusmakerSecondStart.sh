#!/bin/sh
# A second start of Corpusmaker with a folder, on a private X server (run by cmake/run-under-xvfb.sh):
# idle, the running window shows that folder at once; during a build, it asks first and the build
# goes on. The second start exits 0 and prints what the running one did; the window's next START
# builds the folder handed over, under the name it gave.
#
# usage: CorpusmakerSecondStart.sh CORPUSMAKER
set -eu

program=$1
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/CorpusmakerOnX.sh"

# Clicks at the window's ($1, $2) at once: while a build runs its progress bar never lets the screen settle.
click_now() {
    xdotool mousemove $((X + $1)) $((Y + $2)) click 1
}

# Starts Corpusmaker again with the folder $1; it must exit 0 and print what the running one did ($2).
# One that cannot reach the first opens a window of its own and does not end by itself.
second_start() {
    "$program" "$1" > "$HOME/second.log" 2>&1 &
    await_exit $! "the second start did not end; the first said: $(cat "$HOME/corpusmaker.log")" ||
        fail "the second start exited with $?: $(cat "$HOME/second.log"); the first said: $(cat "$HOME/corpusmaker.log")"
    grep -qF "$2" "$HOME/second.log" || fail "the second start said \"$(cat "$HOME/second.log")\", expected \"$2\""
    kill -0 "$pid" 2>/dev/null || fail "the running Corpusmaker ended"
}

staging_has_a_build() {
    [ -n "$(find "$staging" -mindepth 2 -maxdepth 2 -name "$1" 2>/dev/null)" ]
}

staging_is_gone() {
    [ ! -e "$staging" ]
}

# Waits for the library $1, built at 44.1 kHz from the folder $HOME/$1.
wait_for_library() {
    wait_until "$wait_limit" "no library \"$1\" was built" file_exists "$root/$1/Clustering/44100/Clustered_44100_256.db"
    [ "$(cat "$root/$1/NewSamplesPath.txt")" = "$HOME/$1" ] || fail "\"$1\" was built from $(cat "$root/$1/NewSamplesPath.txt")"
}

# A short sound in each small folder; twenty minutes of sound in Drums, a build that lasts.
for folder in "First Sounds" "Second Sounds" "Third Sounds"; do
    mkdir -p "$HOME/$folder"
    sox -n -r 44100 -c 1 -b 16 "$HOME/$folder/noise.wav" synth 2 pinknoise
done
mkdir -p "$HOME/Drums"
for i in 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20; do
    sox -n -r 44100 -c 1 -b 16 "$HOME/Drums/noise $i.wav" synth 60 pinknoise tremolo "$i" 60
done

# Idle: the folder handed over is shown at once; START then builds it under its own name
# (44.1 kHz ticked in the 360 x 625 window's layout, CREATE, START).
start "$HOME/First Sounds"
second_start "$HOME/Second Sounds" "now shows the folder $HOME/Second Sounds"
click 237 270 "the 44.1 kHz tick"
click 180 596 CREATE
click_now 147 338
wait_for_library "Second Sounds"
[ ! -e "$root/First Sounds" ] || fail "the folder of the first start was built"
stop_program

# During a build: the running window asks, the build goes on, and SHOW takes the folder.
# The question's SHOW button lies below a label of 15 pixels a line, 34 characters to a line.
start "$HOME/Drums"
for y in 270 303 369; do
    click 237 "$y" "the rate's tick at y $y"
done
click 180 596 CREATE
click_now 147 338
wait_until "$wait_limit" "no build started" staging_has_a_build Drums
second_start "$HOME/Third Sounds" "is building a library: it asks whether to show the folder $HOME/Third Sounds"
characters=$(printf 'A library is being built, and its build goes on.\nShow the folder "%s" for your next library?' "$HOME/Third Sounds" | wc -m)
click_now 147 $((212 + 90 + (characters / 34 + 1) * 15 + 11))
staging_has_a_build Drums || fail "the build did not go on after SHOW"

# CANCEL (alone in the middle while creating) ends the build; the next START builds the folder shown.
click_now 180 338
wait_until "$wait_limit" "the build was not cancelled" staging_is_gone
capture_when_settled "$HOME/cancelled.png"
click 180 596 CREATE
click_now 147 338
wait_for_library "Third Sounds"
[ ! -e "$root/Drums" ] || fail "the cancelled build left a library"
stop_program

echo "a second start handed its folder over: shown at once when idle, after asking during a build that went on"
