#!/bin/sh
# The host's message thread, which runs the plug-in's while its editor shows, asks the file
# system nothing below the home while the editor is shown and left alone, and while another
# process changes the settings (run by cmake/run-under-xvfb.sh: a private X server, a throw-away
# HOME). Every thread of our test host (quiet mode, see HostQuiet.cpp) is traced by strace, each
# call on a path or a descriptor with what it names; the stretch between the host's two marks
# (the editor shown, the editor closing) is read. Meanwhile the settings must still be looked at
# and the change read, by the plug-in's other threads.
#
# usage: QuietMessageThread.sh HOST VST3|LV2 BUNDLE [LV2 URI]
set -eu

host=$1
shift
. "$(dirname "$0")/../support/ProgramOnX.sh"

trace="$HOME/trace.log"
mkdir -p "$(dirname "$settings")"
# The first opening's questions answered, so nothing covers the editor.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config RunTourOnOpen="2"/>\n' > "$settings"

strace -f -qq -y -e trace=%file,%desc -o "$trace" "$host" quiet "$@" > "$HOME/host.log" 2>&1 & pid=$!
# A host still running when a wait fails shows each thread's state and what it last asked the
# file system, and where the signal and the closing mark fall in the trace.
tell_the_logs() {
    cat "$HOME/host.log"
    [ -n "${stopping:-}" ] || return 0
    traced=$(cat /proc/"$stopping"/task/*/children 2>/dev/null | tr -d ' ' || true)
    for thread in $(ls /proc/"$traced"/task 2>/dev/null); do
        echo "thread $thread ($(cat /proc/"$traced"/task/"$thread"/comm 2>/dev/null), state $(cut -d')' -f2 /proc/"$traced"/task/"$thread"/stat 2>/dev/null | cut -d' ' -f2)), its last calls:"
        grep "^$thread " "$trace" | tail -n 3
    done
    echo "the trace's lines: $(grep -c . "$trace"); the signal and the closing in it:"
    grep -n -e "SIGTERM" -e "sonaplex-quiet-editor-closing" "$trace" || true
}
wait_until "$run_limit" "the editor did not come up" file_exists "$SONAPLEX_READY_FILE"
tid=$(sed -n 's/^message thread: //p' "$HOME/host.log")
[ -n "$tid" ] || fail "the host did not say which thread is its message thread"

# The trace from the mark of the editor shown on.
since_shown() {
    awk '/sonaplex-quiet-editor-shown/ { on = 1; next } on' "$trace"
}

# How many calls named the settings file, and how many of them opened it: of any thread, or ($1
# "elsewhere") of threads other than the message thread.
settings_calls() {
    since_shown | awk -v tid="$tid" -v which="${1:-}" 'which != "elsewhere" || $1 != tid' | grep -F "\"$settings\"" || true
}
looks() {
    settings_calls "${1:-}" | grep -c . || true
}
reads() {
    settings_calls "${1:-}" | grep -c 'openat(' || true
}
looked_at_least() {
    [ "$(looks)" -ge "$1" ]
}
read_more_than() {
    [ "$(reads)" -gt "$1" ]
}

# Left alone: the plug-in keeps looking at the settings (a look takes several calls).
wait_until "$wait_limit" "the settings were not looked at while the editor was left alone" looked_at_least 12

# Another process (another host's instance) changes the settings, as it writes them: beside, then
# renamed over. The plug-in reads the new file and goes on looking.
read_before=$(reads)
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config RunTourOnOpen="2" library_directory="/elsewhere"/>\n' > "$settings.other"
mv "$settings.other" "$settings"
wait_until "$wait_limit" "the settings changed by another process were not read" read_more_than "$read_before"
looked=$(looks)
wait_until "$wait_limit" "the settings were not looked at again after the change" looked_at_least $((looked + 12))

kill -TERM "$tid"
closing_marked() {
    grep -q 'sonaplex-quiet-editor-closing' "$trace"
}
wait_until "$wait_limit" "the host did not take the word to close the editor" closing_marked
# Every call of every thread stops for strace, which on a busy machine makes the host's end many
# times slower than untraced (other walks bound the end untraced): it is given a command's bound.
status=0
await_exit "$pid" "the traced host did not end" "$run_limit" || status=$?
cat "$HOME/host.log"
[ "$status" -eq 0 ] || fail "the host failed (status $status)"
grep -q "^PASS" "$HOME/host.log" || fail "the host did not pass"
grep -q 'sonaplex-quiet-editor-closing' "$trace" || fail "the trace lacks the host's closing mark"

offending=$(awk -v tid="$tid" '/sonaplex-quiet-editor-shown/ { on = 1; next } /sonaplex-quiet-editor-closing/ { on = 0 } on && $1 == tid' "$trace" | grep -F "$HOME" || true)
if [ -n "$offending" ]; then
    echo "$offending" | head -n 40 >&2
    fail "the message thread ($tid) asked the file system about the home $(echo "$offending" | wc -l) times while the editor was left alone"
fi
[ "$(looks elsewhere)" -ge 24 ] && [ "$(reads elsewhere)" -ge 1 ] \
    || fail "the settings were looked at $(looks elsewhere) times and read $(reads elsewhere) times off the message thread"
echo "the message thread ($tid) asked nothing below the home; other threads looked at the settings $(looks elsewhere) times"
