# Sourced by a script that stalls a folder: release_stalls_after SECONDS PID... signals each
# stalling helper (USR1: answer again) after SECONDS, should the script never get to release them
# itself, since the threads they hold would keep the program for good. Runs in the background:
# its process id is $! after the call, to be ended (TERM) once the script has released them.
release_stalls_after() {
    release_delay=$1
    shift
    (
        trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
        sleep "$release_delay" &
        sleeper=$!
        wait "$sleeper" && kill -USR1 "$@"
    ) > /dev/null 2>&1 &
}

# release_stalls_now TIMER PID...: signals each stalling helper to answer again now, and ends the
# timer release_stalls_after started (TIMER empty: none).
release_stalls_now() {
    release_timer=$1
    shift
    for stall in "$@"; do
        kill -USR1 "$stall" 2>/dev/null || true
    done
    [ -n "$release_timer" ] && kill "$release_timer" 2>/dev/null || true
}
