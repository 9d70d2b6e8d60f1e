# What the shell tests that drive our programs on a private X server (run by
# cmake/run-under-xvfb.sh) share. Sourced by them, after "set -eu".

settings="$XDG_CONFIG_HOME/Vantric/Sonaplex Pro/settings.dat"
editor_width=720
editor_height=625

fail() {
    echo "FAIL: $*" >&2
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null
    exit 1
}

# The value of the setting $1 in "settings.dat", empty when there is none.
setting() {
    [ -f "$settings" ] && grep -o "$1=\"[^\"]*\"" "$settings" | sed 's/.*="\(.*\)"/\1/' || true
}

# Starts the stand-alone program $1 with its output in $HOME/$2, and finds its editor's corner on
# screen (editor_x, editor_y). $3, if given, names the opening in a failure.
start_standalone() {
    "$1" > "$HOME/$2" 2>&1 & pid=$!
    window=$(xdotool search --sync --limit 1 --name '^Sonaplex Pro$' 2>/dev/null) || fail "no window"
    sleep 1.5
    kill -0 "$pid" 2>/dev/null || fail "the program exited at opening${3:+ $3}"
    # The editor sits at the bottom of the window's content, across its whole width; the window
    # is measured once it has taken the editor's size.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    editor_x=$((X + (WIDTH - editor_width) / 2))
    editor_y=$((Y + HEIGHT - editor_height))
}

# Closes the program as Ctrl+C does (or with the signal $1: TERM, HUP), which ends it as its close
# button does, saving what is still unsaved.
stop_program() {
    kill -"${1:-INT}" "$pid"
    waited=0
    while kill -0 "$pid" 2>/dev/null; do
        [ "$waited" -ge 100 ] && fail "the program did not quit within 10 s"
        sleep 0.1
        waited=$((waited + 1))
    done
    wait "$pid" || fail "the program failed at exit (status $?)"
    pid=
}
