#!/bin/sh
# Opens the stand-alone program three times in a fresh home on a private X server (run by
# cmake/run-under-xvfb.sh) and checks what the first openings leave in "settings.dat": the consent
# question on the first opening, its default stored by the settings poll, "No" stored when
# clicked, and the tour counted on the first two openings only. The first opening's editor is
# captured into CAPTURE (cut out of the screen at the editor's corner) for pixel probes.
#
# usage: StandaloneOpenings.sh STANDALONE CAPTURE
set -eu

program=$1
capture=$2
settings="$XDG_CONFIG_HOME/Vantric/Sonaplex Pro/settings.dat"
editor_width=720
editor_height=625

fail() {
    echo "FAIL: $*" >&2
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null
    exit 1
}

setting() {
    [ -f "$settings" ] && grep -o "$1=\"[^\"]*\"" "$settings" | sed 's/.*="\(.*\)"/\1/' || true
}

# Waits up to $3 tenths of a second for the setting $1 to read $2.
wait_for_setting() {
    waited=0
    while [ "$(setting "$1")" != "$2" ]; do
        [ "$waited" -ge "$3" ] && fail "$1 reads \"$(setting "$1")\", expected \"$2\""
        sleep 0.1
        waited=$((waited + 1))
    done
}

start() {
    "$program" > "$HOME/standalone-$1.log" 2>&1 & pid=$!
    window=$(xdotool search --sync --limit 1 --name '^Sonaplex Pro$' 2>/dev/null) || fail "no window"
    sleep 1.5
    kill -0 "$pid" 2>/dev/null || fail "the program exited at opening $1"
    # The editor sits at the bottom of the window's content, across its whole width; the window
    # is measured once it has taken the editor's size.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    editor_x=$((X + (WIDTH - editor_width) / 2))
    editor_y=$((Y + HEIGHT - editor_height))
}

# Closes as Ctrl+C does (JUCE quits cleanly), which saves what is still unsaved.
stop() {
    kill -INT "$pid"
    waited=0
    while kill -0 "$pid" 2>/dev/null; do
        [ "$waited" -ge 100 ] && fail "the program did not quit within 10 s"
        sleep 0.1
        waited=$((waited + 1))
    done
    wait "$pid" || fail "the program failed at exit (status $?)"
    pid=
}

[ ! -e "$settings" ] || fail "the home is not fresh"

start 1
mkdir -p "$(dirname "$capture")"
import -window root "$HOME/screen.png"
convert "$HOME/screen.png" -crop "${editor_width}x${editor_height}+${editor_x}+${editor_y}" +repage "$capture"
# The default is stored at once, and on disk after the 500 ms settings poll.
wait_for_setting send_crash_reports 1 100
wait_for_setting RunTourOnOpen 1 100
# "No" in the consent dialog's button row.
xdotool mousemove $((editor_x + 404)) $((editor_y + 390)) click 1
wait_for_setting send_crash_reports 0 100
stop

start 2
wait_for_setting RunTourOnOpen 2 100
stop

start 3
stop
[ "$(setting RunTourOnOpen)" = 2 ] || fail "RunTourOnOpen reads \"$(setting RunTourOnOpen)\" after the third opening"
[ "$(setting send_crash_reports)" = 0 ] || fail "the answer \"No\" was not kept"

echo "consent asked once and answered No; RunTourOnOpen 1, 2, 2"
