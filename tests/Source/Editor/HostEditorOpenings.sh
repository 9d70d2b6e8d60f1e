#!/bin/sh
# Opens the plug-in's editor through the test host three times in one fresh home (run by
# cmake/run-under-xvfb.sh): the first opening asks the consent question on screen (captured into
# CAPTURE unless it is "-"; the editor sits at the screen's origin), "settings.dat" counts the
# tour's openings 1, 2, 2, and the question, never answered, leaves no answer there. An editor a
# host makes without showing it (JUCE's VST3 host makes one to learn whether there is an editor
# at all) neither asks nor counts.
#
# usage: HostEditorOpenings.sh HOST CAPTURE|- PROBES|- VST3|LV2 BUNDLE [LV2 URI]
#   PROBES: "x,y=#RRGGBB;..." of the captured editor that show the consent question drawn
set -eu

host=$1
capture=$2
probes=$3
shift 3
. "$(dirname "$0")/../../support/ProgramOnX.sh"

[ ! -e "$settings" ] || fail "the home is not fresh"
give_crash_reports_an_endpoint

if [ "$capture" = - ]; then
    run_bounded "$host" editor "$@" --show-ms 700 || fail "the host failed at the first opening (status $?)"
else
    # The first opening, held on screen until captured; a wrapped editor reaches the screen a
    # moment after the host's window, so the screen is captured until the question shows.
    ready="$HOME/editor-ready"
    SONAPLEX_READY_FILE="$ready" "$host" editor "$@" --hold & pid=$!
    wait_until "$wait_limit" "the editor did not come up" file_exists "$ready"
    capture_when_drawn "$capture" "${editor_width}x${editor_height}+0+0" "$probes" \
        "the consent question was not drawn on the first opening's editor"
    kill -TERM "$pid"
    await_exit "$pid" "the host did not end at the first opening" || fail "the host failed at the first opening (status $?)"
fi
[ "$(setting RunTourOnOpen)" = 1 ] || fail "RunTourOnOpen reads \"$(setting RunTourOnOpen)\" after the first opening"
[ -z "$(setting send_crash_reports)" ] || fail "the question left unanswered stored \"$(setting send_crash_reports)\""

for expected in 2 2; do
    run_bounded "$host" editor "$@" --show-ms 700 || fail "the host failed (status $?)"
    [ "$(setting RunTourOnOpen)" = "$expected" ] || fail "RunTourOnOpen reads \"$(setting RunTourOnOpen)\", expected \"$expected\""
    [ -z "$(setting send_crash_reports)" ] || fail "an unanswered question stored \"$(setting send_crash_reports)\""
done

echo "consent asked on screen at the first opening, no answer stored; RunTourOnOpen 1, 2, 2"
