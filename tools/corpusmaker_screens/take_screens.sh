#!/bin/sh
# Screenshots of Corpusmaker's window, for looking at it.
#  - the window's states (empty, folder chosen, build in progress, final report), painted by the
#    app tests to PNG files;
#  - the real program under Xvfb, captured from the X screen with imagemagick's import, also after a
#    second start (which must only raise the first window and exit).
# usage: take_screens.sh BUILD_DIR [OUT_DIR]   (BUILD_DIR has Corpusmaker and corpusmaker_app_tests built)
set -eu

build=${1:?usage: take_screens.sh BUILD_DIR [OUT_DIR]}
out=${2:-$build/corpusmaker-screens}
mkdir -p "$out"
out=$(cd "$out" && pwd)
tests="$build/tests/corpusmaker/corpusmaker_app_tests"
program="$build/corpusmaker/Corpusmaker_artefacts/Release/Corpusmaker"
[ -x "$program" ] || program=$(find "$build/corpusmaker" -type f -name Corpusmaker -perm -u+x | head -n 1)

CORPUSMAKER_SCREENSHOT_DIR="$out" "$tests" \
    --gtest_filter='MainContentComponentTest.StartsLocked*:MainContentComponentTest.WindowBuild*:MainContentComponentTest.Progress*'

# The real program in a throw-away home, under its own X server.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/My Drums (2021)"
sox -n -r 44100 -c 1 "$home/My Drums (2021)/tone.wav" synth 2 sine 220 2>/dev/null || true

HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
    xvfb-run -a -s "-screen 0 800x700x24" sh -c '
        mkdir -p "$XDG_RUNTIME_DIR"
        "$1" "$HOME/My Drums (2021)" & pid=$!
        sleep 3
        import -window root "$2/5-program-under-xvfb.png"
        start=$(date +%s)
        "$1"; second=$?
        echo "second start exited with $second after $(( $(date +%s) - start )) s"
        kill -0 $pid && echo "first instance still running"
        kill -TERM $pid; wait $pid || true
    ' sh "$program" "$out"

echo "screenshots in $out"
