#!/bin/sh
# Runs a program on a private X server with a throw-away HOME; see SonaplexXvfbTests.cmake.
# usage: run-under-xvfb.sh PREPARE WxH CAPTURE_PNG_OR_EMPTY SETTLE_SECONDS PROGRAM [ARGS...]
set -eu

prepare=$1
screen=$2
capture=$3
settle=$4
shift 4

# Beside the unit tests' homes, not in the build folder: a program shows paths in the home on
# screen, and what a test reads there must not depend on where the clone lies.
home=$(mktemp -d "${TMPDIR:-/tmp}/sonaplex-xvfb-home.XXXXXX")
# The runtime folder holds sockets, whose paths a socket address limits to 107 bytes: under /tmp
# whatever TMPDIR names. mktemp makes it the user's alone.
runtime=$(mktemp -d /tmp/sonaplex-run.XXXXXX)
server=
cleanup() {
    if [ -n "$server" ] && kill -TERM "$server" 2>/dev/null; then
        waited=0
        while kill -0 "$server" 2>/dev/null && [ "$waited" -lt "$((settle * 10))" ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        kill -KILL "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$home" "$runtime"
}
trap cleanup EXIT
mkdir -p "$home/.local/share" "$home/.config" "$home/.cache"

export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
       XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$runtime"
export SONAPLEX_READY_FILE="$home/ready"

if [ -n "$capture" ]; then
    mkdir -p "$(dirname "$capture")"
    rm -f "$capture"
fi

# Display numbers are taken from 100 up (":0" is where JUCE looks when DISPLAY is unset, so
# the tests without a display must never find one of these there). The server takes its
# number's lock itself and names the display once it takes connections; a number another
# server holds makes it exit, and the next is tried (xvfb-run -a guesses a free number from lock
# files, which tests started side by side can both take). It must keep the prepared atoms: no
# reset when the preparing client leaves.
number=$((100 + $$ % 1000))
# Without shared-memory images where asked (the thread sanitizer's runs): the sanitizer keeps the
# shadow of a thread's stack that the C library freed, and JUCE's X image attached later at that
# address then reads as a race with the finished thread.
extensions=
[ "${SONAPLEX_X_WITHOUT_SHM:-0}" = 1 ] && extensions="-extension MIT-SHM"
tries=0
while :; do
    : > "$home/display"
    # shellcheck disable=SC2086
    Xvfb ":$number" -displayfd 3 -screen 0 "${screen}x24" -noreset -nolisten tcp $extensions 3> "$home/display" 2> "$home/xvfb.log" &
    server=$!
    waited=0
    while [ ! -s "$home/display" ] && kill -0 "$server" 2>/dev/null && [ "$waited" -lt "$((settle * 10))" ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    [ -s "$home/display" ] && break
    kill -KILL "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=
    tries=$((tries + 1))
    if [ "$tries" -ge 50 ]; then
        echo "the X server did not start:" >&2
        cat "$home/xvfb.log" >&2
        exit 1
    fi
    number=$((number + 1))
done
DISPLAY=:$(head -n 1 "$home/display")
# A test may take the server away from the programs it runs, as a session's end or a crash does.
SONAPLEX_X_SERVER_PID=$server
export DISPLAY SONAPLEX_X_SERVER_PID

timeout -k 10 "$settle" "$prepare" || { echo "the X server could not be prepared (status $?)" >&2; exit 1; }
if [ -z "$capture" ]; then
    "$@"
    exit $?
fi

"$@" & pid=$!
waited=0
while [ ! -e "$SONAPLEX_READY_FILE" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" || true
        echo "the program exited before it was captured" >&2
        exit 1
    fi
    if [ "$waited" -ge "$((settle * 10))" ]; then
        echo "the program did not say it was ready within $settle s" >&2
        kill -KILL "$pid"
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done

# What the program drew reaches the screen a moment after it says so (windows of its own and
# OpenGL frames later still): with probes, the screen is captured again until they show;
# without, until two captures in a row are alike. Both within the same bound.
. "$SONAPLEX_PROGRAM_ON_X"
wait_limit=$settle
if [ -n "${SONAPLEX_CAPTURE_PROBES:-}" ]; then
    capture_when_drawn "$capture" "" "$SONAPLEX_CAPTURE_PROBES" "the capture did not show $SONAPLEX_CAPTURE_PROBES"
else
    capture_when_settled "$capture"
fi

kill -TERM "$pid" 2>/dev/null || true
stopping=$pid
pid=
wait_until "$settle" "the program did not stop after SIGTERM" process_gone "$stopping"
wait "$stopping" || true
stopping=

identify "$capture"
