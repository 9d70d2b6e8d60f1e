#!/bin/sh
# Opens the stand-alone program three times in a fresh home on a private X server (run by
# cmake/run-under-xvfb.sh) and checks what the openings leave in "settings.dat": the consent
# question on the first opening, quit unanswered, leaves no answer and comes back at the second
# opening; there the answer ANSWER is clicked and stored; the third opening does not ask. The
# tour is counted on the first two openings only. The second opening's editor is captured into
# CAPTURE (cut out of the screen at the editor's corner) for pixel probes, the third opening's
# beside it (CAPTURE with "-unasked" before ".png").
#
# usage: StandaloneOpenings.sh STANDALONE Yes|No CAPTURE ASKED UNASKED
#   ASKED: "x,y=#RRGGBB;..." of the editor's picture that show the dialog drawn on top
#   UNASKED: probes at the dialog's places that show the editor's own view instead
set -eu

program=$1
answer=$2
capture=$3
asked=$4
unasked=$5
. "$(dirname "$0")/../support/ProgramOnX.sh"

case $answer in
    Yes) answer_x=320 stored=1 ;;
    No) answer_x=404 stored=0 ;;
    *) fail "the answer is Yes or No, not \"$answer\"" ;;
esac

start() {
    start_standalone "$program" "standalone-$1.log" "$1"
}

[ ! -e "$settings" ] || fail "the home is not fresh"
give_crash_reports_an_endpoint

start 1
capture_editor_when_drawn "$HOME/first-opening.png" "$asked" "the consent question was not drawn on the first opening's editor"
# The opening's count is saved by the 500 ms settings poll: an answer would have been saved with it.
wait_for_setting RunTourOnOpen 1
stop_program
[ -z "$(setting send_crash_reports)" ] || fail "the question, quit unanswered, stored \"$(setting send_crash_reports)\""

start 2
capture_editor_when_drawn "$capture" "$asked" "the consent question unanswered at the first opening was not asked at the second"
wait_for_setting RunTourOnOpen 2
# The answer in the consent dialog's button row.
click_editor "$answer_x" 390
wait_for_setting send_crash_reports "$stored"
stop_program

start 3
capture_editor_when_drawn "${capture%.png}-unasked.png" "$unasked" "the third opening's editor was not drawn without the question"
stop_program
[ "$(setting RunTourOnOpen)" = 2 ] || fail "RunTourOnOpen reads \"$(setting RunTourOnOpen)\" after the third opening"
[ "$(setting send_crash_reports)" = "$stored" ] || fail "the answer \"$answer\" was not kept"

echo "consent asked until answered ($answer, stored $stored); RunTourOnOpen 1, 2, 2"
