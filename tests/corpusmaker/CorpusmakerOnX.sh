# Sourced after tests/support/ProgramOnX.sh by the shell tests that drive Corpusmaker's window
# ($program): where it builds, and starting and clicking it.

root="$XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries"
staging="$XDG_DATA_HOME/Vantric/Sonaplex/Library/.Sonaplex Libraries (building)"

# Starts Corpusmaker with the arguments given and finds its window's corner (X, Y).
start() {
    "$program" "$@" > "$HOME/corpusmaker.log" 2>&1 & pid=$!
    find_window Corpusmaker 360 625
    capture_when_settled "$HOME/opened.png"
}

# Clicks at the window's ($1, $2) and waits for the screen to show its effect; $3 names it.
click() {
    click_and_wait_for_change $((X + $1)) $((Y + $2)) "$3"
}

# Whether a build of the library "Drums" has begun in the staging folder.
staging_has_a_build() {
    [ -n "$(find "$staging" -mindepth 2 -maxdepth 2 -name Drums 2>/dev/null)" ]
}

# Every file of the library "Drums" with its checksum.
library_content() {
    (cd "$root/Drums" && find . -type f -exec md5sum {} + | sort)
}

# Half an hour of sound in $media (a build at three rates takes a good while on any machine), and
# an old library "Drums" built from one of its files, its content in $before.
make_media_and_old_library() {
    media="$HOME/Drums"
    mkdir -p "$media"
    for i in 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20; do
        sox -n -r 44100 -c 1 -b 16 "$media/noise $i.wav" synth 90 pinknoise tremolo "$i" 60
    done
    mkdir -p "$HOME/one"
    cp "$media/noise 01.wav" "$HOME/one/"
    "$corpus_build" --folder "$HOME/one" --name Drums --rates 44100 > "$HOME/old.log" 2>&1 || fail "the old library was not built: $(cat "$HOME/old.log")"
    before=$(library_content)
}

# Starts the program on $media and begins a build that replaces "Drums": 44.1, 48 and 96 kHz
# ticked (layout of the 360 x 625 window), CREATE, START, and REPLACE in the question about the
# library of that name; returns once the build writes.
start_replacing_build() {
    start "$media"
    for y in 270 303 369; do
        click 237 "$y" "the rate's tick at y $y"
    done
    click 180 596 CREATE
    click 147 338 START
    xdotool mousemove $((X + 147)) $((Y + 343)) click 1
    wait_until "$wait_limit" "no build started after REPLACE" staging_has_a_build
}
