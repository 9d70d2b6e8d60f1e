#!/bin/sh
# The close button of Corpusmaker's window in the middle of a build that replaces a library, on a
# private X server (run by cmake/run-under-xvfb.sh): it asks first and the build goes on; STOP
# ends the build, leaves the old library as it was, and closes the program (exit 0).
#
# usage: CorpusmakerCloseDuringBuild.sh CORPUSMAKER CORPUS_BUILD ASK_TO_CLOSE
set -eu

program=$1
corpus_build=$2
ask_to_close=$3
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/CorpusmakerOnX.sh"

# Whether the build wrote into its staging folder after the file $1 was made.
staging_written_since() {
    [ -n "$(find "$staging" -type f -newer "$1" 2>/dev/null | head -n 1)" ]
}

# Whether the window's area $1 (WxH+X+Y on the window) differs from the picture $2.
area_differs_from() {
    capture_area "$2.now.png" "$(window_area "$1")" || return 1
    differing=$(compare -metric AE "$2.now.png" "$2" null: 2>&1) || true
    [ "$differing" != 0 ]
}

window_area() {
    echo "$1" | awk -F'[x+]' -v x="$X" -v y="$Y" '{ print $1 "x" $2 "+" ($3 + x) "+" ($4 + y) }'
}

make_media_and_old_library
start_replacing_build

# The question's STOP and CONTINUE lie below a label of 15 pixels a line, 34 characters to a line,
# in a message window 212 pixels down the window.
characters=$(printf 'A library is being built.\nStop the build and close Corpusmaker? Your libraries stay as they were.' | wc -m)
buttons_y=$((212 + 90 + (characters / 34 + 1) * 15))
buttons="128x22+116+$buttons_y"
capture_area "$HOME/buttons-before.png" "$(window_area "$buttons")" || fail "no capture before the close button"

"$ask_to_close" "$window" || fail "the window could not be asked to close"
wait_until "$wait_limit" "the close button showed no question" area_differs_from "$buttons" "$HOME/buttons-before.png"
capture_area "$HOME/asked.png" ""
kill -0 "$pid" 2>/dev/null || fail "the close button ended the program without asking"
wait_until "$wait_limit" "the build did not go on under the question" staging_written_since "$HOME/asked.png"

# STOP: the build ends, the old library stays, and the program closes with 0.
xdotool mousemove $((X + 147)) $((Y + buttons_y + 11)) click 1
stopping=$pid
pid=
wait_until "$wait_limit" "STOP did not close the program" process_gone "$stopping"
wait "$stopping" || fail "the program failed at exit (status $?)"
stopping=

[ ! -e "$staging" ] || fail "STOP left the build's staging folder: $(ls -a "$staging")"
[ "$(library_content)" = "$before" ] || fail "STOP changed the old library"
[ "$(ls "$root")" = Drums ] || fail "the root holds $(ls "$root")"

echo "the close button asked during a build, which went on; STOP ended it, kept the old library and closed"
