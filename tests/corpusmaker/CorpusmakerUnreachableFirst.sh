#!/bin/sh
# With a folder where Corpusmaker's single-instance socket goes, on a private X server (run by
# cmake/run-under-xvfb.sh): the first start cannot listen and says that a second start will open
# a second window; a second start does just that, says why, and both end with 0 when asked.
#
# usage: CorpusmakerUnreachableFirst.sh CORPUSMAKER
set -eu

program=$1
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/CorpusmakerOnX.sh"

socket="$XDG_RUNTIME_DIR/Corpusmaker/corpusmaker.socket"
mkdir -p "$socket"

windows_open() {
    [ "$(xdotool search --onlyvisible --name '^Corpusmaker$' 2>/dev/null | wc -l)" -ge "$1" ]
}

first_said() {
    grep -qF "$1" "$HOME/corpusmaker.log"
}

start
first=$pid
wait_until "$wait_limit" "the first start did not say that it cannot listen on $socket" first_said "cannot listen on $socket"
first_said ": a second start of Corpusmaker will open a second window" || fail "the first start said: $(cat "$HOME/corpusmaker.log")"

# Whether the second start shows a window beside the first; fails at once, with what it said, when it has ended.
second_window_open() {
    kill -0 "$second" 2>/dev/null || fail "the second start ended: $(cat "$HOME/second.log")"
    windows_open 2
}

"$program" > "$HOME/second.log" 2>&1 & second=$!
stopping=$second # a failure ends it too
wait_until "$wait_limit" "the second start opened no window of its own" second_window_open
stopping=
kill -0 "$first" 2>/dev/null || fail "the first start ended"
pid=$second
grep -qF "another Corpusmaker runs but cannot be reached at $socket: this start opens a second window" "$HOME/second.log" ||
    fail "the second start said: $(cat "$HOME/second.log")"

stop_program
pid=$first
stop_program

echo "the first start said a second start would open a second window, and the second did"
