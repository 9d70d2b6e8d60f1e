#!/bin/sh
# A second start of Corpusmaker with a folder while the first is stopped (SIGSTOP), on a private X
# server (run by cmake/run-under-xvfb.sh): the first cannot take the folder, so the second opens a
# window of its own with that folder, says why there and on its standard error, and ends with 0 when
# asked. The first, running again, leaves the withdrawn request: it still shows its own folder.
# The second waits 10 s for an answer before it opens its window: the first may only be busy.
#
# usage: CorpusmakerFrozenFirst.sh CORPUSMAKER
set -eu

program=$1
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/CorpusmakerOnX.sh"

windows_open() {
    [ "$(xdotool search --onlyvisible --name '^Corpusmaker$' 2>/dev/null | wc -l)" -ge "$1" ]
}

# Whether the second start shows a window beside the first; fails at once, with what it said, when it has ended.
second_window_open() {
    kill -0 "$second" 2>/dev/null || fail "the second start ended with $(wait "$second"; echo $?): $(cat "$HOME/second.log")"
    windows_open 2
}

# Whether the window's area $1 (WxH+X+Y on the window) shows the picture $2.
area_shows() {
    ! area_differs_from "$1" "$2"
}

for folder in "First Sounds" "Second Sounds"; do
    mkdir -p "$HOME/$folder"
    sox -n -r 44100 -c 1 -b 16 "$HOME/$folder/noise.wav" synth 2 pinknoise
done

# The whole window but its title bar: the folder area, the settings area below, where a message lies.
content="360x590+0+35"

start "$HOME/First Sounds"
first=$pid
capture_area "$HOME/first.png" "$(window_area "$content")" || fail "no capture of the first window"
kill -STOP "$first"
stopping=$first # a failure ends it too

"$program" "$HOME/Second Sounds" > "$HOME/second.log" 2>&1 & second=$!
pid=$second
wait_until "$wait_limit" "the second start opened no window of its own" second_window_open
grep -qF "another Corpusmaker runs at $XDG_RUNTIME_DIR/Corpusmaker/corpusmaker.socket but did not answer within 10 s: this start opens a second window" "$HOME/second.log" ||
    fail "the second start said: $(cat "$HOME/second.log")"

# Its window lies over the first's: it shows its folder and the message, so it differs from the first's.
capture_when_settled "$HOME/second-window.png"
area_differs_from "$content" "$HOME/first.png" || fail "the second window looks like the first"

# Running again, the first answers a later start; the request withdrawn before came first, so it
# has been dealt with by then. With the second closed (with 0), the first shows what it showed.
kill -CONT "$first"
stopping=
"$program" > "$HOME/third.log" 2>&1 &
await_exit $! "a third start did not end" || fail "a third start exited with $?: $(cat "$HOME/third.log")"
stop_program
pid=$first
wait_until "$wait_limit" "the first window no longer shows what it showed" area_shows "$content" "$HOME/first.png"
stop_program

echo "a second start beside a stopped first opened its own window, said why, and the first left the folder"
