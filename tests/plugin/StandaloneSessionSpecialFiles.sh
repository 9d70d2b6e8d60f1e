#!/bin/sh
# What the stand-alone program does when no regular file stands where its session goes, on a
# private X server (run by cmake/run-under-xvfb.sh): a named pipe, a link to a device, a broken
# link. Each time the window opens (opening the pipe would block it until a writer came), one
# notice and one error-log line name the file and say what is there, the program runs with a new
# session that it does not save, the entry is left exactly as it was (same kind, same inode, same
# target), and SIGTERM ends it. A named pipe left in ~/.config where earlier builds kept the
# session is neither moved nor opened: the program opens without a word, keeps its session at
# the new place, and the pipe stays. XDG_CONFIG_HOME itself a named pipe is named once, as what it
# is. Sockets are covered by the unit tests: making one here
# would need a program that no Debian package of ours installs.
#
# The session's mark is the first voice's Response, set to Fast by a click and read back from
# the screen. The home starts with the consent answered and the tour seen, so nothing else covers
# the editor.
#
# usage: StandaloneSessionSpecialFiles.sh STANDALONE
set -eu

program=$1
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/StandaloneSessionOnX.sh"
earlier="$HOME/.config/Sonaplex Pro.settings"

# What stands at $1, without opening it: its kind and inode, and a link's target.
identify() {
    if [ -L "$1" ]; then
        echo "$(stat -c '%F %i' -- "$1") to $(readlink -- "$1")"
    elif [ -e "$1" ]; then
        stat -c '%F %i' -- "$1"
    else
        echo nothing
    fi
}

# The names in the session's folder that begin with the session file's name.
session_names() {
    ls -A "$folder" | grep -c '^Sonaplex Pro\.settings' || true
}

mkdir -p "$folder" "$HOME/.config"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config send_crash_reports="1" RunTourOnOpen="2"/>\n' > "$settings"

for kind in pipe device broken; do
    rm -f "$session"
    case $kind in
        pipe)
            mkfifo "$session"
            what="a named pipe (FIFO)"
            ;;
        device)
            ln -s /dev/null "$session"
            what="a symbolic link to the character device \"/dev/null\""
            ;;
        broken)
            ln -s "$HOME/gone/Sonaplex Pro.settings" "$session"
            what="a broken symbolic link to \"$HOME/gone/Sonaplex Pro.settings\""
            ;;
    esac
    before=$(identify "$session")
    empty_error_log
    told="The session file \"$session\" cannot be used: it is $what. It is left as it is; a new session begins, and it will not be saved."

    start_standalone "$program" "standalone-$kind.log" "with $what in the session's place"
    close_editor_notice "$HOME/$kind-notice.png" "$what in the session's place"
    wait_for_thumb "$slow_y" "in the new session beside $what"
    click_editor 79 "$fast_y"
    wait_for_thumb "$fast_y" "after the click on Fast beside $what"
    stop_program TERM

    [ "$(log_lines_with "$told")" = 1 ] || fail "the error log does not hold one line \"$told\": $(cat "$error_log")"
    [ "$(error_log_errors)" = 1 ] || fail "the error log holds more than the one error line for $what: $(cat "$error_log")"
    [ "$(identify "$session")" = "$before" ] || fail "$what was changed: \"$before\" became \"$(identify "$session")\""
    [ "$(session_names)" = 1 ] || fail "a file was put beside $what: $(ls -A "$folder")"
done

# --- A named pipe where earlier builds kept the session, nothing at the new place.
rm -f "$session"
mkfifo "$earlier"
before=$(identify "$earlier")
empty_error_log

start_standalone "$program" standalone-earlier-pipe.log "with a named pipe in ~/.config"
wait_for_thumb "$slow_y" "beside a named pipe in ~/.config"
click_editor 79 "$fast_y"
wait_for_thumb "$fast_y" "after the click on Fast beside a named pipe in ~/.config"
stop_program TERM

[ "$(identify "$earlier")" = "$before" ] || fail "the named pipe in ~/.config was changed: \"$before\" became \"$(identify "$earlier")\""
[ -f "$session" ] && [ ! -L "$session" ] || fail "the session was not kept at $session: $(identify "$session")"
grep -q 'name="filterState"' "$session" || fail "no session was written to $session"
[ "$(error_log_errors)" = 0 ] || fail "the named pipe in ~/.config was told: $(cat "$error_log")"

# --- XDG_CONFIG_HOME itself a named pipe: neither the session nor the settings can be saved
# below it. One error line names it and says what it is; the settings' failure, the same cause,
# is only logged. The window opens, the pipe stays, and SIGTERM ends the program. (Without
# settings the tour runs and holds the notice; the error log is what the user was told.)
fifo_config="$HOME/config pipe"
mkfifo "$fifo_config"
before=$(identify "$fifo_config")
empty_error_log
fifo_session="$fifo_config/Vantric/Sonaplex Pro/Sonaplex Pro.settings"
told="The session cannot be saved to \"$fifo_session\": \"$fifo_config\" (XDG_CONFIG_HOME) is a named pipe (FIFO), not a folder. It is saved again when the program closes"
settings_told="Could not write to configuration file $fifo_config/Vantric/Sonaplex Pro/settings.dat: \"$fifo_config\" (XDG_CONFIG_HOME) is a named pipe (FIFO), not a folder."

config_home=$XDG_CONFIG_HOME
export XDG_CONFIG_HOME="$fifo_config"
start_standalone "$program" standalone-config-pipe.log "with XDG_CONFIG_HOME a named pipe"
export XDG_CONFIG_HOME="$config_home"
wait_until "$wait_limit" "the settings' failure was not logged: $(cat "$error_log")" grep -qF -- "$settings_told" "$error_log"
stop_program TERM

[ "$(log_lines_with "$told")" = 1 ] || fail "the error log does not hold one line \"$told\": $(cat "$error_log")"
[ "$(error_log_errors)" = 1 ] || fail "the error log holds more than the one error line for the named pipe: $(cat "$error_log")"
[ "$(grep -c 'File exists' "$error_log" || true)" = 0 ] || fail "a folder below the named pipe was blamed: $(cat "$error_log")"
[ "$(identify "$fifo_config")" = "$before" ] || fail "the named pipe at XDG_CONFIG_HOME was changed: \"$before\" became \"$(identify "$fifo_config")\""

echo "a pipe, a link to a device and a broken link in the session's place were each told once and left as they were; XDG_CONFIG_HOME as a named pipe was named once as what it is; SIGTERM ended every run"
