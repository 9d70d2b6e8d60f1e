#!/bin/sh
# Opens the plug-in's editor through the test host three times in one fresh home (run by
# cmake/run-under-xvfb.sh) and checks that "settings.dat" counts the tour's openings 1, 2, 2:
# an editor a host makes without showing it (JUCE's VST3 host makes one to learn whether there is
# an editor at all) is no opening.
#
# usage: HostEditorOpenings.sh HOST VST3|LV2 BUNDLE [LV2 URI]
set -eu

host=$1
shift
settings="$XDG_CONFIG_HOME/Vantric/Sonaplex Pro/settings.dat"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

setting() {
    [ -f "$settings" ] && grep -o "$1=\"[^\"]*\"" "$settings" | sed 's/.*="\(.*\)"/\1/' || true
}

[ ! -e "$settings" ] || fail "the home is not fresh"

for expected in 1 2 2; do
    "$host" editor "$@" --show-ms 700 || fail "the host failed"
    [ "$(setting RunTourOnOpen)" = "$expected" ] || fail "RunTourOnOpen reads \"$(setting RunTourOnOpen)\", expected \"$expected\""
done

echo "RunTourOnOpen 1, 2, 2 after three openings"
