#!/bin/sh
# A folder of the user's home, or the session file alone, stops answering, as a network home whose
# server went away, while the stand-alone program starts, is used and closes, on a private X server
# (run by cmake/run-under-xvfb.sh). A folder stalls in the program's own mount namespace, where
# stall-fs.py holds every call on it: the settings folder (where the session file lives), the
# presets folder, the libraries folder, the logs folder or the user's whole home (their configuration
# and data folders); its release answers the held calls with EIO and shows the real folder again.
# The session file alone stalls under strace, which holds every call on its path from the
# program's start; ending strace lets them go on, as a disk that answers again. So does
# "asoundrc": ALSA's configuration in the home, which every opening of an audio device reads; the
# audio settings open all the same, asking the devices on their own thread. The window must
# map and answer a click while the stall lasts, and the close must end the program's main thread
# while it still lasts. A stall is released from outside (a thread held on stall-fs.py cannot be
# ended, not even by SIGKILL), as soon as the main thread has ended, or on a timer should it never
# get there.
#
# The session's mark is the first voice's Response, read back from the screen. Where the session
# file answers, the window shows the session's Fast, a click sets Slow, the close saves it and the
# next opening shows Slow. Where it does not (the settings folder, the home, "session"), the window
# comes up with a new session (Slow), a click sets Fast, and the close says in a notice (and the
# log, where it answers) that the session was not saved; the file is then found as it was, whole,
# and the next opening shows the session it held. "session-late": the session file answers while
# the program runs and nothing was changed: the session's Fast comes to the window, a click sets
# Slow, and the close saves it. "session-changed": the user sets Fast and back to Slow before the
# file answers: the session that comes then changes nothing the user did, and the close saves the
# user's Slow. "logs": the session file held no session, which the program says (a notice, and a
# line for the stalled log) and keeps aside; a click sets Fast and the close saves it. (The line
# the log writer holds is appended by the next process that logs, as the plug-in's log does.)
#
# The X authority file lies outside the home, where display managers keep it: the X library reads
# it before the program runs a line of its own.
# Exits 77 (skipped) where no mount namespace can be made or no folder can be stalled (root).
#   usage: StandaloneStalledHome.sh STANDALONE STALL_FS settings|presets|libraries|logs|home|asoundrc|session|session-late|session-changed
set -eu
if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "skipped: no mount namespace can be made here" >&2
    exit 77
fi

program=$1
stall_fs=$2
walk=$3
# The user's configuration and data in a home of their own below the test's, given to the program
# only: the script's own tools read theirs there too (imagemagick its configuration) and would wait
# on the stall themselves.
user_home="$HOME/user"
XDG_CONFIG_HOME="$user_home/.config" XDG_DATA_HOME="$user_home/.local/share" . "$(dirname "$0")/../support/ProgramOnX.sh"
XDG_CONFIG_HOME="$user_home/.config" . "$(dirname "$0")/StandaloneSessionOnX.sh"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
. "$(dirname "$0")/../support/StallRelease.sh"

libraries="$user_home/.local/share/Vantric/Sonaplex/Library/Sonaplex Libraries"
presets="$folder/Library/Presets/main"
logs=$(dirname "$error_log")
case $walk in
    settings) path=$folder ;;
    session | session-late | session-changed) path=$session ;;
    presets) path=$presets ;;
    libraries) path=$libraries ;;
    logs) path=$logs ;;
    home) path=$user_home ;;
    asoundrc) path=$HOME/.asoundrc ;;
    *) fail "no walk named $walk" ;;
esac
# The stall outlasts every wait of the test: what waits for it fails first.
release_after=$((wait_limit * 3))

work=$(mktemp -d /tmp/sonaplex-stall.XXXXXX)
export XAUTHORITY="$work/Xauthority"
: > "$XAUTHORITY"
stall_pid=
timer=
release_stall() {
    [ -n "$stall_pid" ] && kill -USR1 "$stall_pid" 2>/dev/null || true
    [ -n "$timer" ] && kill "$timer" 2>/dev/null || true
    timer=
}
tell_the_logs() {
    for file in standalone.log stall.out stall.status; do
        [ -f "$work/$file" ] && echo "--- $file:" && cat "$work/$file"
    done
    release_stall
}
finish() {
    release_stall
    rm -rf "$work"
}
trap finish EXIT
printf '#!/bin/sh\nXDG_CONFIG_HOME=%s XDG_DATA_HOME=%s exec %s "$@"\n' "'$user_home/.config'" "'$user_home/.local/share'" "'$program'" > "$work/program"
chmod +x "$work/program"
program=$work/program

mkdir -p "$folder" "$libraries/Rust Choir" "$presets/Kits" "$logs"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config send_crash_reports="1" RunTourOnOpen="2"/>\n' > "$settings"
: > "$error_log"

# The session the stalled run finds: Fast where its file answers, a new one's Slow where it does not.
case $walk in
    settings | home | session) shown=$slow_y changed=$fast_y kept=$slow_y saved=no ;;
    session-late) shown=$slow_y changed=$slow_y kept=$slow_y saved=yes ;;
    session-changed) shown=$slow_y changed=$slow_y kept=$slow_y saved=yes ;;
    logs) shown=$slow_y changed=$fast_y kept=$fast_y saved=yes ;;
    *) shown=$fast_y changed=$slow_y kept=$slow_y saved=yes ;;
esac
start_standalone "$program" standalone-seed.log "before the stall"
wait_for_thumb "$slow_y" "at the first opening"
case $walk in
    settings | home | session) ;;
    *)
        click_editor 79 "$fast_y"
        wait_for_thumb "$fast_y" "after the click on Fast"
        ;;
esac
stop_program
grep -q 'name="filterState"' "$session" || fail "no session in $session before the stall"
# What the program has to say while the logs folder stalls: a session file that holds none.
[ "$walk" != logs ] || printf 'no session\n' > "$session"
cp "$session" "$work/session-before"
settings_before=$(cat "$settings")

released_by_now() {
    grep -q '^released' "$work/stall.out"
}
case $walk in
    session | session-late | session-changed | asoundrc)
        # strace holds each call on the file's path, of every thread, from the start; the
        # shell it starts tells its process id, which the program then takes over.
        strace -I1 -f -q -P "$path" -e trace=%file -e inject=%file:delay_enter=3600s -o "$work/stall.status" \
            sh -c 'echo $$ > "$0.new" && mv "$0.new" "$0" && exec "$@"' "$work/program.pid" "$program" > "$work/standalone.log" 2>&1 &
        stall_pid=$!
        pid=$stall_pid
        traced_program() {
            [ -s "$work/program.pid" ]
        }
        wait_until "$wait_limit" "strace did not start the program" traced_program
        program_pid=$(cat "$work/program.pid")
        pid=$program_pid
        stall_held() {
            grep -qF "\"$path\"" "$work/stall.status" 2> /dev/null
        }
        release_stall() {
            [ -n "$stall_pid" ] && kill -TERM "$stall_pid" 2>/dev/null || true
        }
        released_by_now() {
            ! kill -0 "$stall_pid" 2> /dev/null
        }
        ;;
    *)
        # The program, in a mount namespace of its own in which the folder stalls once
        # stall-fs.py says so; its process is the one started here (unshare and the shell each
        # replace themselves).
        unshare --mount --propagation private sh -c '
            python3 "$1" "$2" "$3/stall.status" > "$3/stall.out" 2>&1 &
            echo $! > "$3/stall.pid.new"
            mv "$3/stall.pid.new" "$3/stall.pid"
            tries=0
            until grep -q "^mounted$" "$3/stall.out" 2>/dev/null; do
                grep -q "^mount failed" "$3/stall.out" 2>/dev/null && exit 77
                tries=$((tries + 1))
                [ "$tries" -lt 600 ] || exit 70
                sleep 0.1
            done
            shift 3
            exec "$@"' stalled "$stall_fs" "$path" "$work" "$program" > "$work/standalone.log" 2>&1 &
        pid=$!
        program_pid=$pid
        stall_known() {
            [ -s "$work/stall.pid" ]
        }
        wait_until "$wait_limit" "the stall was not started" stall_known
        stall_pid=$(cat "$work/stall.pid")
        # Ended when the test releases the stall itself.
        release_stalls_after "$release_after" "$stall_pid"
        timer=$!
        mounted_or_gone() {
            grep -q '^mounted$' "$work/stall.out" 2>/dev/null || ! kill -0 "$program_pid" 2>/dev/null
        }
        wait_until "$wait_limit" "the folder was not stalled" mounted_or_gone
        if ! grep -q '^mounted$' "$work/stall.out"; then
            status=0
            wait "$program_pid" || status=$?
            if [ "$status" -eq 77 ]; then
                echo "skipped: the $walk folder cannot be stalled here: $(cat "$work/stall.out")" >&2
                exit 77
            fi
            fail "the stall did not mount (status $status)"
        fi
        stall_held() {
            held=$(sed -n 's/^held \([0-9]*\).*/\1/p' "$work/stall.status" 2>/dev/null)
            [ "${held:-0}" -gt 0 ]
        }
        ;;
esac

# The window maps and answers while the folder stalls.
find_window "Sonaplex Pro" "$editor_width" "$editor_height" || fail "no window while the $walk stalled"
locate_editor || fail "the window lost the editor's size"
if [ "$walk" = logs ]; then
    close_editor_notice "$HOME/unreadable-notice.png" "the session file that holds no session"
fi
wait_for_thumb "$shown" "at the opening while the $walk stalled"
stall_held || fail "nothing waited on the stalled $walk: the test stalled nothing the program used"

# Options, then its first item, the audio settings: the window named $1 maps (and goes with
# Escape).
audio_settings_show() {
    search_window "Sonaplex Pro" || fail "no program window for its Options"
    xdotool mousemove $((X + 38)) $((Y + 14)) click 1
    xdotool key Down Return
    wait_until "$wait_limit" "the window \"$1\" did not show from the Options menu" search_window "$1"
    xdotool key Escape
    window_gone() {
        ! search_window "$1"
    }
    wait_until "$wait_limit" "the window \"$1\" did not go" window_gone "$1"
    search_window "Sonaplex Pro" || fail "the program window went with \"$1\""
}
if [ "$walk" = asoundrc ]; then
    # The devices wait on ALSA's file: the settings open, and ask them without holding the window.
    audio_settings_show "Audio/MIDI Settings"
fi

release_now() {
    release_stall
    wait_until "$wait_limit" "the stall was not released" released_by_now
    stall_pid=
}
inode_of_session() {
    ls -i "$session" 2> /dev/null | cut -d ' ' -f 1
}
session_rewritten() {
    [ -n "$(inode_of_session)" ] && [ "$(inode_of_session)" != "$1" ]
}
case $walk in
    session-late)
        # The file answers: the session's Fast comes to the window.
        release_now
        wait_for_thumb "$fast_y" "once the session file answered: the session was not taken"
        ;;
    session-changed)
        click_editor 79 "$fast_y"
        wait_for_thumb "$fast_y" "after the click on Fast while the session file stalled"
        click_editor 79 "$slow_y"
        wait_for_thumb "$slow_y" "after the click on Slow while the session file stalled"
        before=$(inode_of_session)
        release_now
        # The program writes the session it took once it has read it.
        wait_until "$wait_limit" "the session was not written once its file answered" session_rewritten "$before"
        ;;
esac
if [ "$walk" != session-changed ]; then
    click_editor 79 "$changed"
    wait_for_thumb "$changed" "after the click while the $walk stalled"
fi

# The close, with the window's own close button.
search_window "Sonaplex Pro" && window_holds "$editor_width" "$editor_height" || fail "no program window of its size at the close"
xdotool mousemove $((X + WIDTH - 18)) $((Y + 14)) click 1
# The main thread has gone (the process waits only for the threads the stall holds).
has_ended() {
    ! kill -0 "$program_pid" 2> /dev/null || [ "$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$program_pid/status" 2> /dev/null)" = Z ]
}
pid=
stopping=$program_pid
if [ "$saved" = no ]; then
    # Where the session could not be written, the window says so before it goes.
    wait_until "$wait_limit" "no notice that the session was not saved" search_window "Session not saved"
    window_holds 100 50 || fail "the notice has no size"
    capture_area "$HOME/unsaved-notice.png" "${WIDTH}x${HEIGHT}+${X}+${Y}" || fail "the notice could not be captured"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 24)) click 1
fi
wait_until "$wait_limit" "the program did not end at its close while the $walk stalled" has_ended

# The stall ends; the threads held there end with their process.
case $walk in
    session | session-late | session-changed | asoundrc)
        # strace, ended, leaves the program's status to no one: its end is what is seen.
        [ -z "$stall_pid" ] || release_now
        process_wholly_gone() {
            ! kill -0 "$program_pid" 2> /dev/null
        }
        wait_until "$wait_limit" "the program did not end once its held calls went on" process_wholly_gone
        ;;
    *)
        [ -z "$stall_pid" ] || release_now
        status=0
        wait "$program_pid" || status=$?
        [ "$status" -eq 0 ] || fail "the program ended with status $status"
        ;;
esac
stopping=

# Nothing is left half-written: the session file is whole, and no file of a write that did not
# end stands beside it.
tail -c 200 "$session" | grep -q '</PROPERTIES>' || fail "the session file is not whole: $(cat "$session")"
beside=$(find "$folder" -maxdepth 1 -type f ! -name 'Sonaplex Pro.settings' ! -name 'Sonaplex Pro.settings.unreadable' ! -name 'settings.dat')
[ -z "$beside" ] || fail "files of an unfinished write stand beside the session: $beside"
[ "$(cat "$settings")" = "$settings_before" ] || grep -q 'RunTourOnOpen="2"' "$settings" || fail "the settings file lost what it held: $(cat "$settings")"
if [ "$saved" = no ]; then
    cmp -s "$session" "$work/session-before" || fail "the session file changed although the close said it was not saved"
    if [ "$walk" != home ]; then
        grep -qF 'This session was not saved' "$error_log" || fail "the log does not say the session was not saved: $(cat "$error_log")"
    fi
fi

# The next opening, on a home that answers, shows what the close said it kept.
start_standalone "$program" standalone-after.log "after the stall"
wait_for_thumb "$kept" "at the opening after the stall"
if [ "$walk" = asoundrc ]; then
    audio_settings_show "Audio/MIDI Settings"
fi
stop_program
if [ "$walk" = logs ]; then
    [ "$(cat "$folder/Sonaplex Pro.settings.unreadable")" = "no session" ] || fail "the session file that held no session was not kept aside"
fi
echo "the program opened, answered and closed while the $walk stalled; the session is as its close said"
