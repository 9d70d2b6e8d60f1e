#!/bin/sh
# The settings file, the presets folder or the libraries folder stops answering while the plug-in's
# editor opens and shows: the editor comes up and answers clicks (run by cmake/run-under-xvfb.sh: a
# private X server, a throw-away HOME). Our test host (quiet mode, see HostQuiet.cpp) makes the
# instance and waits; strace then takes every thread of it and holds each call on that path, or on
# what it opened there, for ten minutes, as a stalled network mount does. The host opens the editor;
# a thread other than the message thread must be held there (the plug-in looked at it) and never the
# message thread, and a click on voice 2's button must change the screen. strace is then ended,
# which lets the held calls go, and the host closes the editor and the instance. The host prints
# how long its message thread slept while the editor opened, but no bound holds it here: strace
# stops the thread at each of its calls, and those stops count as sleep (2.1 s measured with
# strace on a path nothing uses, nothing stalled, on a busy machine). WholeSession.sh, whose stall
# is a file system and no tracer, holds every host call to the bound the plug-in claims.
#
# usage: StalledFolder.sh HOST settings|presets|libraries VST3|LV2 BUNDLE [LV2 URI]
set -eu

host=$1
stalled=$2
shift 2
. "$(dirname "$0")/../support/ProgramOnX.sh"

libraries="$XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries"
presets="$(dirname "$settings")/Library/Presets/main"
mkdir -p "$(dirname "$settings")" "$libraries/Rust Choir" "$libraries/Glass Bells" "$presets/Kits"
# The first opening's questions answered, so nothing covers the editor.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config RunTourOnOpen="2"/>\n' > "$settings"
# What is held: the settings file, the user's presets folder, or the libraries folder.
case $stalled in
    settings) path=$settings ;;
    libraries) path=$libraries ;;
    presets) path=$presets ;;
    *) fail "nothing to stall named $stalled" ;;
esac
voice_two_button="274 125"

"$host" quiet "$@" --wait-before-editor > "$HOME/host.log" 2>&1 & pid=$!
stall=
tell_the_logs() {
    cat "$HOME/host.log"
    [ -f "$HOME/stall.log" ] && tail -n 20 "$HOME/stall.log"
    # Lets the held calls go, so the host can be ended.
    [ -n "$stall" ] && kill -TERM "$stall" 2>/dev/null || true
}
wait_until "$run_limit" "the instance was not made" file_exists "$SONAPLEX_READY_FILE.loaded"
tid=$(sed -n 's/^message thread: //p' "$HOME/host.log")
[ -n "$tid" ] || fail "the host did not say which thread is its message thread"

strace -f -qq -p "$pid" -P "$path" -e trace=all -e inject=all:delay_enter=600s -o "$HOME/stall.log" 2> "$HOME/stall.err" & stall=$!
every_thread_traced() {
    for status_file in /proc/"$pid"/task/*/status; do
        grep -q '^TracerPid:[[:space:]]*0$' "$status_file" 2>/dev/null && return 1
    done
    kill -0 "$stall" 2>/dev/null
}
wait_until "$wait_limit" "strace did not take the host's threads: $(cat "$HOME/stall.err")" every_thread_traced

kill -USR1 "$pid"
wait_until "$wait_limit" "the editor did not come up while the $stalled stalled" file_exists "$SONAPLEX_READY_FILE"

# The calls held on the path: of any thread, or ($1 "here") of the message thread.
held_calls() {
    awk -v tid="$tid" -v which="${1:-}" 'which != "here" || $1 == tid' "$HOME/stall.log" | grep -F "\"$path\"" || true
}
held() {
    [ -n "$(held_calls)" ]
}
wait_until "$wait_limit" "nothing looked at the stalled $stalled" held

capture_when_settled "$HOME/before-click-settled.png"
click_and_wait_for_change $voice_two_button "voice 2's button while the $stalled stalled"
held_here=$(held_calls here)
[ -z "$held_here" ] || fail "the message thread was held on the stalled $stalled: $held_here"

# The disk answers again.
kill -TERM "$stall"
wait "$stall" || true
stall=
kill -TERM "$pid"
status=0
await_exit "$pid" "the host did not end once the $stalled answered again" || status=$?
cat "$HOME/host.log"
[ "$status" -eq 0 ] || fail "the host failed (status $status)"
grep -q "^PASS" "$HOME/host.log" || fail "the host did not pass"
echo "the editor came up and answered a click while the $stalled stalled"
