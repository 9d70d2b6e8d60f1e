# Sourced after tests/support/ProgramOnX.sh by the shell tests that drive Corpusmaker's window
# ($program): where it builds, and starting and clicking it.

# Each click is followed by whole-screen captures until the screen settles: on a machine a dozen
# times oversubscribed two captures take half a minute, so every wait gets five minutes (it ends
# as soon as its event comes).
wait_limit=${SONAPLEX_WAIT_SECONDS:-300}

root="$XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries"
staging="$XDG_DATA_HOME/Vantric/Sonaplex/Library/.Sonaplex Libraries (building)"

# Whether $window sits, at its full size, in the middle of the screen, where the program centres
# it; sets X and Y. JUCE may map it in the screen's corner first and move it there later: a click
# placed from the corner would miss the window.
window_centred() {
    window_holds 360 625 || return 1
    screen_size=$(xdotool getdisplaygeometry 2>/dev/null) || return 1
    centre_x_offset=$((X - (${screen_size% *} - WIDTH) / 2))
    centre_y_offset=$((Y - (${screen_size#* } - HEIGHT) / 2))
    [ "${centre_x_offset#-}" -le 1 ] && [ "${centre_y_offset#-}" -le 1 ]
}

# Starts Corpusmaker with the arguments given and finds its window's corner (X, Y).
start() {
    "$program" "$@" > "$HOME/corpusmaker.log" 2>&1 & pid=$!
    find_window Corpusmaker 360 625
    wait_until "$wait_limit" "the window did not reach the middle of the screen (first found at $X, $Y)" window_centred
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

# $1 files (default 20) of $2 seconds (default 90) in $media: by default half an hour of sound, a
# build at three rates that takes a good while on any machine. And an old library "Drums" built
# from one of its files, its content in $before.
make_media_and_old_library() {
    media="$HOME/Drums"
    mkdir -p "$media"
    for i in $(seq -w 1 "${1:-20}" | sed 's/^\(.\)$/0\1/'); do
        sox -n -r 44100 -c 1 -b 16 "$media/noise $i.wav" synth "${2:-90}" pinknoise tremolo "$i" 60
    done
    mkdir -p "$HOME/one"
    cp "$media/noise 01.wav" "$HOME/one/"
    run_bounded "$corpus_build" --folder "$HOME/one" --name Drums --rates 44100 > "$HOME/old.log" 2>&1 || fail "the old library was not built (status $?): $(cat "$HOME/old.log")"
    before=$(library_content)
}

# Starts the program on $media and begins a build that replaces "Drums": the rates whose ticks lie
# at the heights given ticked (by default 44.1, 48 and 96 kHz, in the layout of the 360 x 625
# window), CREATE, START, and REPLACE in the question about the library of that name; returns once
# the build writes.
start_replacing_build() {
    start "$media"
    for y in ${*:-270 303 369}; do
        click 237 "$y" "the rate's tick at y $y"
    done
    click 180 596 CREATE
    click 147 338 START
    xdotool mousemove $((X + 147)) $((Y + 343)) click 1
    wait_until "$wait_limit" "no build started after REPLACE" staging_has_a_build
}

# Whether the window's area $1 (WxH+X+Y on the window) differs from the picture $2.
area_differs_from() {
    capture_area "$2.now.png" "$(window_area "$1")" || return 1
    differing=$(compare -metric AE "$2.now.png" "$2" null: 2>&1) || true
    [ "$differing" != 0 ]
}

# The window's area $1 (WxH+X+Y on the window) on the screen.
window_area() {
    echo "$1" | awk -F'[x+]' -v x="$X" -v y="$Y" '{ print $1 "x" $2 "+" ($3 + x) "+" ($4 + y) }'
}

# The question that closing during a build asks: its STOP and CONTINUE lie below a label of 15
# pixels a line, 34 characters to a line, in a message window 212 pixels down the window.
close_question_characters=$(printf 'A library is being built.\nStop the build and close Corpusmaker? Your libraries stay as they were.' | wc -m)
close_question_buttons_y=$((212 + 90 + (close_question_characters / 34 + 1) * 15))
close_question_buttons="128x22+116+$close_question_buttons_y"

# Asks the window to close as its close button does ($ask_to_close) and waits for the question;
# the program must still run.
ask_to_close_during_build() {
    capture_area "$HOME/buttons-before.png" "$(window_area "$close_question_buttons")" || fail "no capture before the close button"
    "$ask_to_close" "$window" || fail "the window could not be asked to close"
    wait_until "$wait_limit" "the close button showed no question" area_differs_from "$close_question_buttons" "$HOME/buttons-before.png"
    kill -0 "$pid" 2>/dev/null || fail "the close button ended the program without asking"
}

# STOP in the question: the program must close with 0 ($1 names the moment in a failure), its
# build's staging folder gone and the old library "Drums" as it was.
stop_and_check_old_library() {
    xdotool mousemove $((X + 147)) $((Y + close_question_buttons_y + 11)) click 1
    await_exit "$pid" "STOP did not close the program ($1)" || fail "the program failed at exit (status $?) ($1): $(cat "$HOME/corpusmaker.log")"
    [ ! -e "$staging" ] || fail "STOP left the build's staging folder ($1): $(ls -a "$staging")"
    [ "$(library_content)" = "$before" ] || fail "STOP changed the old library ($1)"
    [ "$(ls "$root")" = Drums ] || fail "the root holds $(ls "$root") ($1)"
}
