#!/bin/sh
# Opens the stand-alone program three times in a fresh home on a private X server (run by
# cmake/run-under-xvfb.sh) and checks what the first openings leave in "settings.dat": the consent
# question on the first opening, its default stored by the settings poll, "No" stored when
# clicked, and the tour counted on the first two openings only. The first opening's editor is
# captured into CAPTURE (cut out of the screen at the editor's corner) for pixel probes.
#
# usage: StandaloneOpenings.sh STANDALONE CAPTURE PROBES
#   PROBES: "x,y=#RRGGBB;..." of the editor's picture that show the dialog drawn on top
set -eu

program=$1
capture=$2
probes=$3
. "$(dirname "$0")/../support/ProgramOnX.sh"

start() {
    start_standalone "$program" "standalone-$1.log" "$1"
}

[ ! -e "$settings" ] || fail "the home is not fresh"
give_crash_reports_an_endpoint

start 1
capture_editor_when_drawn "$capture" "$probes" "the consent question was not drawn on the first opening's editor"
# The default is stored at once, and on disk after the 500 ms settings poll.
wait_for_setting send_crash_reports 1
wait_for_setting RunTourOnOpen 1
# "No" in the consent dialog's button row.
click_editor 404 390
wait_for_setting send_crash_reports 0
stop_program

start 2
wait_for_setting RunTourOnOpen 2
stop_program

start 3
stop_program
[ "$(setting RunTourOnOpen)" = 2 ] || fail "RunTourOnOpen reads \"$(setting RunTourOnOpen)\" after the third opening"
[ "$(setting send_crash_reports)" = 0 ] || fail "the answer \"No\" was not kept"

echo "consent asked once and answered No; RunTourOnOpen 1, 2, 2"
