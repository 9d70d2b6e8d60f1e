#!/bin/sh
# Opens the plug-in's editor through the test host three times in one fresh home (run by
# cmake/run-under-xvfb.sh): the first opening asks the consent question on screen (captured into
# CAPTURE unless it is "-"; the editor sits at the screen's origin), and "settings.dat" counts the
# tour's openings 1, 2, 2. An editor a host makes without showing it (JUCE's VST3 host makes one
# to learn whether there is an editor at all) neither asks nor counts.
#
# usage: HostEditorOpenings.sh HOST CAPTURE|- VST3|LV2 BUNDLE [LV2 URI]
set -eu

host=$1
capture=$2
shift 2
. "$(dirname "$0")/../../support/ProgramOnX.sh"

[ ! -e "$settings" ] || fail "the home is not fresh"
# Crash reports have somewhere to go (nothing listens there): only then is consent asked.
mkdir -p "$(dirname "$settings")"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config crash_report_url="http://127.0.0.1:9/reports"/>\n' > "$settings"

if [ "$capture" = - ]; then
    "$host" editor "$@" --show-ms 700 || fail "the host failed at the first opening"
else
    # The first opening, held on screen until captured.
    ready="$HOME/editor-ready"
    SONAPLEX_READY_FILE="$ready" "$host" editor "$@" --hold & pid=$!
    waited=0
    while [ ! -e "$ready" ]; do
        kill -0 "$pid" 2>/dev/null || fail "the host exited before the editor was up"
        [ "$waited" -ge 300 ] && fail "the editor did not come up within 30 s"
        sleep 0.1
        waited=$((waited + 1))
    done
    mkdir -p "$(dirname "$capture")"
    # A wrapped editor may reach the screen a moment after the host's window: captured again
    # until the picture is no longer black.
    tries=0
    while :; do
        sleep 0.5
        import -window root "$HOME/screen.png"
        convert "$HOME/screen.png" -crop 720x625+0+0 +repage "$capture"
        [ "$(convert "$capture" -format '%[fx:mean > 0.02]' info:)" = 1 ] && break
        tries=$((tries + 1))
        [ "$tries" -ge 20 ] && fail "the editor stayed black on screen for 10 s"
    done
    kill -TERM "$pid"
    wait "$pid" || fail "the host failed at the first opening"
    pid=
fi
[ "$(setting RunTourOnOpen)" = 1 ] || fail "RunTourOnOpen reads \"$(setting RunTourOnOpen)\" after the first opening"
[ "$(setting send_crash_reports)" = 1 ] || fail "the question's default was not stored"

for expected in 2 2; do
    "$host" editor "$@" --show-ms 700 || fail "the host failed"
    [ "$(setting RunTourOnOpen)" = "$expected" ] || fail "RunTourOnOpen reads \"$(setting RunTourOnOpen)\", expected \"$expected\""
done

echo "consent asked on screen at the first opening; RunTourOnOpen 1, 2, 2"
