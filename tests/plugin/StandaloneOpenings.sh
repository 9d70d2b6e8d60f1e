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
. "$(dirname "$0")/../support/ProgramOnX.sh"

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
    start_standalone "$program" "standalone-$1.log" "$1"
}

[ ! -e "$settings" ] || fail "the home is not fresh"
# Crash reports have somewhere to go (nothing listens there): only then is consent asked.
mkdir -p "$(dirname "$settings")"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config crash_report_url="http://127.0.0.1:9/reports"/>\n' > "$settings"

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
stop_program

start 2
wait_for_setting RunTourOnOpen 2 100
stop_program

start 3
stop_program
[ "$(setting RunTourOnOpen)" = 2 ] || fail "RunTourOnOpen reads \"$(setting RunTourOnOpen)\" after the third opening"
[ "$(setting send_crash_reports)" = 0 ] || fail "the answer \"No\" was not kept"

echo "consent asked once and answered No; RunTourOnOpen 1, 2, 2"
