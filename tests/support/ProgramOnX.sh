# What the shell tests that drive the plug-in's programs on a private X server (run by
# cmake/run-under-xvfb.sh) share: starting a program, finding its window, waiting for what it
# does, capturing the screen and stopping it. Sourced by them, after "set -eu".
#
# Every wait polls for its event and ends as soon as it comes; the bounds are generous, for a
# machine many times slower than a developer's (a loaded CI machine with two cores).

settings="$XDG_CONFIG_HOME/Vantric/Sonaplex Pro/settings.dat"
# The plug-in's error log, which it writes only when the file exists.
error_log="$XDG_DATA_HOME/Vantric/TessivPlayer/Logs/TA_ErrorLog.log"
# The user's folders the plug-in keeps its files in: the settings (the presets among them), the
# presets, the sound libraries and the logs.
user_data=$(dirname "$settings")
presets="$user_data/Library/Presets"
libraries="$XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries"
logs=$(dirname "$error_log")
editor_width=720
editor_height=625
# Seconds a window, a stored setting or a written file is given to appear.
wait_limit=${SONAPLEX_WAIT_SECONDS:-60}
# Seconds a command the test runs to its end (a build, a host's opening) is given.
run_limit=${SONAPLEX_RUN_SECONDS:-300}
# How often a wait looks again for its event: often for its first second, then less often, as
# most looks capture the screen (a tenth of a second of CPU each) and long waits come on busy
# machines, which the looks would only make busier.
poll_seconds=0.1
slow_poll_seconds=0.3

fail() {
    echo "FAIL: $*" >&2
    # A script may say more of what it ran (its servers' and programs' logs) by defining this.
    if command -v tell_the_logs > /dev/null 2>&1; then
        tell_the_logs >&2 || true
    fi
    for running in "${pid:-}" "${stopping:-}"; do
        [ -n "$running" ] && kill -KILL "$running" 2>/dev/null || true
    done
    exit 1
}

# The one of the user's folders named $1 (settings, presets, libraries or logs); fails for another name.
user_folder() {
    case $1 in
        settings) echo "$user_data" ;;
        presets) echo "$presets" ;;
        libraries) echo "$libraries" ;;
        logs) echo "$logs" ;;
        *) return 1 ;;
    esac
}

# Runs the command "$3..." every $poll_seconds for a second, then every $slow_poll_seconds, until
# it succeeds; fails with the message $2 once $1 seconds have passed, or at once when the program
# started last ($pid) has exited.
wait_until() {
    limit=$1
    message=$2
    shift 2
    deadline=$(($(date +%s) + limit))
    wait_looks=0
    until "$@"; do
        if [ -n "${pid:-}" ] && ! kill -0 "$pid" 2>/dev/null; then
            fail "the program exited while waiting: $message"
        fi
        [ "$(date +%s)" -ge "$deadline" ] && fail "$message (after $limit s)"
        wait_looks=$((wait_looks + 1))
        if [ "$wait_looks" -le 10 ]; then
            sleep "$poll_seconds"
        else
            sleep "$slow_poll_seconds"
        fi
    done
}

# Starts "settings.dat" with a crash-report endpoint (nothing listens there): only with one is
# the consent question asked.
give_crash_reports_an_endpoint() {
    mkdir -p "$(dirname "$settings")"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<config crash_report_url="http://127.0.0.1:9/reports"/>\n' > "$settings"
}

# The value of the setting $1 in "settings.dat", empty when there is none.
setting() {
    [ -f "$settings" ] && grep -o "$1=\"[^\"]*\"" "$settings" | sed 's/.*="\(.*\)"/\1/' || true
}

setting_is() {
    [ "$(setting "$1")" = "$2" ]
}

# Waits for the setting $1 to read $2.
wait_for_setting() {
    wait_until "$wait_limit" "$1 reads \"$(setting "$1")\", expected \"$2\"" setting_is "$1" "$2"
}

# Sets $window to the first visible window named exactly $1. One search at a time: xdotool's
# own --sync wait gives up with an X error when a window it is reading vanishes meanwhile,
# as the windows a program makes and drops while it opens do.
search_window() {
    window=$(xdotool search --onlyvisible --limit 1 --name "^$1\$" 2>/dev/null | head -n 1) || true
    [ -n "$window" ]
}

# Whether $window is at least $1 x $2 pixels; sets X, Y, WIDTH and HEIGHT.
window_holds() {
    geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null) || return 1
    eval "$geometry"
    [ "$WIDTH" -ge "$1" ] && [ "$HEIGHT" -ge "$2" ]
}

# Waits for the window named $1, mapped and at least $2 x $3 pixels.
find_window() {
    wait_until "$wait_limit" "no window \"$1\"" search_window "$1"
    wait_until "$wait_limit" "the window \"$1\" did not reach $2 x $3" window_holds "$2" "$3"
}

# Sets editor_x and editor_y, the stand-alone window's editor corner on screen, from the
# window's geometry now. The editor sits at the bottom of the window's content, across its whole
# width; a notification bar JUCE may add above it later moves it down, so callers locate it
# again before each click and capture.
locate_editor() {
    window_holds "$editor_width" "$editor_height" || return 1
    editor_x=$((X + (WIDTH - editor_width) / 2))
    editor_y=$((Y + HEIGHT - editor_height))
}

# Starts the stand-alone program $1 with its output in $HOME/$2, and finds its editor's corner on
# screen (editor_x, editor_y) once the window has taken the editor's size. $3, if given, names
# the opening in a failure.
start_standalone() {
    "$1" > "$HOME/$2" 2>&1 & pid=$!
    find_window "Sonaplex Pro" "$editor_width" "$editor_height" || fail "no window${3:+ at opening $3}"
    locate_editor || fail "the window lost the editor's size${3:+ at opening $3}"
}

# Whether the editor, located again, shows the probes $1 (its picture goes to $2).
editor_shows() {
    locate_editor && capture_shows "$2" "${editor_width}x${editor_height}+${editor_x}+${editor_y}" "$1"
}

# Captures the stand-alone's editor into $1 until it shows the probes $2, or fails with $3.
capture_editor_when_drawn() {
    mkdir -p "$(dirname "$1")"
    wait_until "$wait_limit" "$3" editor_shows "$2" "$1"
}

# Clicks at x $1, y $2 of the stand-alone's editor, located again first.
click_editor() {
    locate_editor || fail "the window lost the editor's size"
    xdotool mousemove $((editor_x + $1)) $((editor_y + $2)) click 1
}

# Whether every probe "x,y=#RRGGBB" of $2 (separated by ";" or spaces) matches the picture $1.
# The pixels are read in one pass of imagemagick's convert.
probes_match() {
    [ -s "$1" ] || return 1
    format=
    expected=
    for probe in $(echo "$2" | tr ';' ' '); do
        format="$format #%[hex:p{${probe%%=*}}]"
        expected="$expected ${probe#*=}"
    done
    actual=
    for pixel in $(convert "$1" -depth 8 -format "$format" info: 2>/dev/null); do
        actual="$actual $(echo "$pixel" | cut -c1-7)"
    done
    [ "$actual" = "$expected" ]
}

# Captures the screen's area $2 (WxH+X+Y; empty: the whole screen) into $1.
capture_area() {
    import -window root "$HOME/screen.png" 2>/dev/null || return 1
    if [ -z "$2" ]; then
        mv "$HOME/screen.png" "$1"
    else
        convert "$HOME/screen.png" -crop "$2" +repage "$1.new.png" 2>/dev/null && mv "$1.new.png" "$1"
    fi
}

capture_shows() {
    capture_area "$1" "$2" && probes_match "$1" "$3"
}

# Captures the area $2 into $1 until the picture shows the probes $3 (as drawn on screen, a
# frame after the program asked for it), or fails with the message $4.
capture_when_drawn() {
    mkdir -p "$(dirname "$1")"
    wait_until "$wait_limit" "$4" capture_shows "$1" "$2" "$3"
}

# Captures the screen into $1 and says whether it shows what the capture before it showed.
capture_is_settled() {
    [ -s "$1" ] && mv "$1" "$1.before.png"
    capture_area "$1" "" || return 1
    [ -s "$1.before.png" ] || return 1
    differing=$(compare -metric AE "$1" "$1.before.png" null: 2>&1) || true
    [ "$differing" = 0 ]
}

# Captures the whole screen into $1 until two captures in a row are alike: what the program
# drew has reached the screen.
capture_when_settled() {
    mkdir -p "$(dirname "$1")"
    rm -f "$1"
    wait_until "$wait_limit" "the screen did not settle" capture_is_settled "$1"
    rm -f "$1.before.png"
}

# Whether the screen differs from the picture $1 (kept in $1.now.png).
screen_differs_from() {
    capture_area "$1.now.png" "" || return 1
    differing=$(compare -metric AE "$1.now.png" "$1" null: 2>&1) || true
    [ "$differing" != 0 ]
}

# Clicks at the screen's ($1, $2) and waits for what the click changed to be drawn and settle;
# $3 names the click in a failure.
click_and_wait_for_change() {
    click_before="$HOME/before-click.png"
    capture_area "$click_before" "" || fail "no capture before $3"
    xdotool mousemove "$1" "$2" click 1
    wait_until "$wait_limit" "$3 changed nothing on the screen" screen_differs_from "$click_before"
    rm -f "$click_before" "$click_before.now.png"
    capture_when_settled "$HOME/after-click.png"
}

# Whether the file $1 exists.
file_exists() {
    [ -e "$1" ]
}

# Whether the process $1 has exited.
process_gone() {
    ! kill -0 "$1" 2>/dev/null
}

# Waits for the process $1 to end and returns its exit status; one still running after
# $wait_limit seconds (or $3) fails the test with the message $2 (and is killed).
await_exit() {
    awaited=$1
    [ "${pid:-}" != "$awaited" ] || pid=
    stopping=$awaited # a failure ends it too
    wait_until "${3:-$wait_limit}" "$2" process_gone "$awaited"
    stopping=
    wait "$awaited"
}

# Runs the command "$@" to its end and returns its status; one still running after $run_limit
# seconds is ended (SIGTERM, SIGKILL 10 s later) and returns 124.
run_bounded() {
    timeout -k 10 "$run_limit" "$@"
}

# Closes the program as Ctrl+C does (or with the signal $1: TERM, HUP), which ends it as its close
# button does, saving what is still unsaved.
stop_program() {
    kill -"${1:-INT}" "$pid" 2>/dev/null || fail "the program had ended before it was asked to quit"
    await_exit "$pid" "the program did not quit" || fail "the program failed at exit (status $?)"
}

# Clicks at x $1, y $2 of the stand-alone's editor, types the text $3 there and presses Return,
# as a user enters a value into a field that a click opens for editing. The keys follow the click
# in the X server's queue, so they reach the field the click opened.
type_into_editor() {
    click_editor "$1" "$2"
    xdotool type -- "$3"
    xdotool key Return
}

# A notice over the stand-alone's editor (a problem shown in a dialog with one "Ok"): probes of
# the editor dimmed around it (the top bar, the first voice's panel, the header), and of the
# editor's own colours there once it is gone. Its height follows its text, so its "Ok" is looked
# for in the column editor_notice_ok_x, by the button's face colour.
editor_notice_probes="250,11=#171D22;10,300=#181F25;360,40=#192026"
editor_without_notice_probes="10,300=#1D232A;360,40=#242B35"
editor_notice_ok_x=330
editor_notice_ok_face="#424C57"

# The middle row of the notice's "Ok" in the editor's picture $1, empty when none is there.
editor_notice_ok_row() {
    convert "$1" -crop "1x${editor_height}+${editor_notice_ok_x}+0" -depth 8 txt:- |
        awk -v face="$editor_notice_ok_face" '$3 == face { split($1, at, /[,:]/); if (first == "") first = at[2]; last = at[2] }
                                              END { if (first != "" && last - first >= 10) print int((first + last) / 2) }'
}

# Whether the editor, captured into $1, shows a notice; sets editor_notice_row to its "Ok"'s row.
editor_notice_shown() {
    editor_shows "$editor_notice_probes" "$1" || return 1
    editor_notice_row=$(editor_notice_ok_row "$1")
    [ -n "$editor_notice_row" ]
}

# Waits for a notice over the editor (its picture in $1), closes it with its "Ok" and waits for
# the editor to show without it; $2 names the notice in a failure.
close_editor_notice() {
    wait_until "$wait_limit" "no notice with its Ok over the editor ($2)" editor_notice_shown "$1"
    click_editor "$editor_notice_ok_x" "$editor_notice_row"
    capture_editor_when_drawn "${1%.png}-closed.png" "$editor_without_notice_probes" "the Ok did not close the notice ($2)"
}

# Makes the error log (empty), so the program writes into it.
empty_error_log() {
    mkdir -p "$(dirname "$error_log")"
    : > "$error_log"
}

# The sonic-pi samples the tests make their sounds from.
samples=/usr/share/sonic-pi/samples

# Writes the amen loop into $HOME/input.wav (24-bit stereo at 48 kHz): what a test renders
# through the plug-in.
make_amen_input() {
    sox "$samples/loop_amen.flac" -r 48000 -c 2 -b 24 "$HOME/input.wav"
}

# Builds the library $1 of the folder $2 with corpus_build ($corpus_build), its log in
# "$HOME/build $1.log", into $libraries; fails, naming the folder's sound as $4, unless it was
# built and lists the one sound $3.
build_library_of_one() {
    "$corpus_build" --folder "$2" --name "$1" --rates 48000 > "$HOME/build $1.log" 2>&1 \
        || { cat "$HOME/build $1.log"; fail "corpus_build did not build a library of $4"; }
    listed=$(sqlite3 "$libraries/$1/Clustering/48000/Clustered_48000_256.db" "SELECT filename FROM hashcodeTOfilename WHERE hashcodeInt != 1111111;")
    [ "$listed" = "$3" ] || { cat "$HOME/build $1.log"; fail "the library of $4 lists \"$listed\""; }
}

# Renders $HOME/input.wav with our test host ($host) through the plug-in "$3..." restored with
# the library $1 on every voice, into "$HOME/output $1.wav"; says whether the sound $2 played,
# and adds it to $silent when it did not.
render_with_library() {
    played_library=$1
    played_sound=$2
    shift 2
    if "$host" render "$@" --state-library "$played_library" --input "$HOME/input.wav" --output "$HOME/output $played_library.wav" \
        --timeout-ms 120000 > "$HOME/render $played_library.log" 2>&1; then
        echo "$played_sound: analysed and played"
    else
        cat "$HOME/render $played_library.log"
        echo "$played_sound: analysed, NOT played"
        silent="$silent, $played_sound"
    fi
}

# The number of error lines in the error log (information lines aside).
error_log_errors() {
    grep -cE '^(ERROR|SERIOUS) - ' "$error_log" || true
}

# A desktop chooser standing in for zenity, in $HOME/stand-in (put it first on PATH): each run,
# counted from 1, writes its process id into $HOME/chooser-runs/N, then prints the first line of
# $HOME/chooser-runs/answer-N and a line end when that file exists, or else never answers (it
# sleeps until it is killed, ten minutes at most, as $HOME/stand-in/sleeping, a name of its
# own). A run claims its number by making a file that is not there yet (noclobber; through
# printf, since a failed redirection of ":" ends the shell).
make_stand_in_chooser() {
    mkdir -p "$HOME/stand-in" "$HOME/chooser-runs"
    ln -sf "$(command -v sleep)" "$HOME/stand-in/sleeping"
    cat > "$HOME/stand-in/zenity" << STAND_IN
#!/bin/sh
runs='$HOME/chooser-runs'
set -C
n=1
until { printf "" > "\$runs/claim-\$n"; } 2> /dev/null; do n=\$((n + 1)); done
set +C
echo \$\$ > "\$runs/\$n.new"
mv "\$runs/\$n.new" "\$runs/\$n"
if [ -f "\$runs/answer-\$n" ]; then
    IFS= read -r answer < "\$runs/answer-\$n"
    printf '%s\n' "\$answer"
    exit 0
fi
exec '$HOME/stand-in/sleeping' 600
STAND_IN
    chmod +x "$HOME/stand-in/zenity"
}

# Whether the stand-in's run $1 has begun.
chooser_run_began() {
    [ -s "$HOME/chooser-runs/$1" ]
}

# Whether the stand-in's run $1 has ended and been waited for by the program $2 that ran it: no
# process of its id runs the stand-in, and none is an ended child of the program's. (Its id may
# be another process's by now, on a machine that makes many.)
chooser_run_gone() {
    run_id=$(cat "$HOME/chooser-runs/$1")
    run_stat=$(cat "/proc/$run_id/stat" 2>/dev/null) || return 0
    case "$(tr '\0' ' ' 2>/dev/null < "/proc/$run_id/cmdline")" in
        *"$HOME/stand-in/"*) return 1 ;;
    esac
    [ "$(echo "${run_stat##*) }" | cut -d ' ' -f 1,2)" != "Z $2" ]
}

# Ends the stand-in's runs still there (after a failure): only processes that run the stand-in.
stop_stand_in_choosers() {
    for run in "$HOME"/chooser-runs/[0-9]*; do
        [ -f "$run" ] || continue
        run_id=$(cat "$run")
        case "$(tr '\0' ' ' 2>/dev/null < "/proc/$run_id/cmdline")" in
            *"$HOME/stand-in/"*) kill -KILL "$run_id" 2>/dev/null || true ;;
        esac
    done
}
