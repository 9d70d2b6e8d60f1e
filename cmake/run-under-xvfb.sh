#!/bin/sh
# Runs a program on a private X server with a throw-away HOME; see SonaplexXvfbTests.cmake.
# usage: run-under-xvfb.sh WxH CAPTURE_PNG_OR_EMPTY SETTLE_SECONDS PROGRAM [ARGS...]
set -eu

screen=$1
capture=$2
settle=$3
shift 3

base=${SONAPLEX_TEST_TMP:-${TMPDIR:-/tmp}}
mkdir -p "$base"
home=$(mktemp -d "$base/xvfb-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.local/share" "$home/.config" "$home/.cache" "$home/run"
chmod 700 "$home/run"

export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
       XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"

if [ -z "$capture" ]; then
    exec xvfb-run -a -s "-screen 0 ${screen}x24" "$@"
fi

mkdir -p "$(dirname "$capture")"
rm -f "$capture"
export SONAPLEX_READY_FILE="$home/ready"

# The inner script owns the program: it waits for readiness, captures, then stops it.
xvfb-run -a -s "-screen 0 ${screen}x24" sh -c '
    capture=$1; settle=$2; shift 2
    "$@" & pid=$!
    waited=0
    while [ ! -e "$SONAPLEX_READY_FILE" ] && [ "$waited" -lt "$((settle * 10))" ]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" || true
            echo "the program exited before it was captured" >&2
            exit 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    # Let the first frames reach the screen.
    sleep 0.5
    import -window root "$capture"
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || true
' sh "$capture" "$settle" "$@"

identify "$capture"
