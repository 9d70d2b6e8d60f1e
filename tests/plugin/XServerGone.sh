#!/bin/sh
# The X server goes while the editor shows with the visualiser drawing (a desktop session ends, a
# remote display's connection breaks): Xlib then ends the host from its message thread, inside
# the call that met the broken connection and holding the display's lock. The host must end, and
# not by a fault: nothing of the plug-in's end may wait for a thread that waits for that lock
# (run by cmake/run-under-xvfb.sh, which names its server's process).
#
# usage: XServerGone.sh HOST VST3|LV2 BUNDLE [LV2 URI]
set -eu

host=$1
shift
. "$(dirname "$0")/../support/ProgramOnX.sh"

[ -n "${SONAPLEX_X_SERVER_PID:-}" ] || fail "the runner did not name its X server"
mkdir -p "$(dirname "$settings")"
# The first opening's questions answered, so the visualiser shows and draws.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config RunTourOnOpen="2"/>\n' > "$settings"

"$host" quiet "$@" > "$HOME/host.log" 2>&1 & pid=$!
# A host still running when a wait fails shows where its threads are.
tell_the_logs() {
    cat "$HOME/host.log"
    [ -z "${stopping:-}" ] || gdb -p "$stopping" -batch -ex "thread apply all bt 25" 2>&1 || true
}
wait_until "$run_limit" "the editor did not come up" file_exists "$SONAPLEX_READY_FILE"

# Frames are being drawn: the rendering thread is between two X calls whenever the server goes.
renderer_runs() {
    grep -qx "OpenGL Renderer" /proc/"$pid"/task/*/comm 2>/dev/null
}
wait_until "$wait_limit" "the visualiser did not start drawing" renderer_runs

kill -TERM "$SONAPLEX_X_SERVER_PID"
status=0
await_exit "$pid" "the host did not end once the X server went" || status=$?
# A write on the closed connection may end it by SIGPIPE first (as it ends any X program that
# keeps that signal's default): that is an end too; a fault or an abort is not.
[ "$status" -lt 128 ] || [ "$status" -eq $((128 + 13)) ] || fail "the host was ended by signal $((status - 128)) once the X server went"
echo "PASS: the host ended (status $status) once the X server went"
