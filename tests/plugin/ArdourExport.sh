#!/bin/sh
# A session made in Ardour 7 (Debian's, headless through ardour7-lua on its Dummy backend): one
# stereo track over a real WAV region (the amen loop, made with sox), the plug-in first on it,
# saved; with a library, its state names the library on every voice and the mix is fully wet. Each
# run is a new ardour7-lua that opens the session and exports it at once, faster than real time.
# Every run's export must have the level of the plug-in's own render of the same session in our
# test host (RMS within 3 dB): an export that is silent, or all but silent, fails.
#
# With "missing", the session names a library that is then deleted, and each of RUNS ardour7-lua
# runs opens and exports the session twice, closing it in between (Ardour keeps the plug-in's
# module loaded): each opening must add exactly one line to the plug-in's error log saying the
# library is gone. A new session is a new question, told again; within one it is told once. A run
# that Ardour's own abort or hang ends has the openings it reached checked; at least one opening
# in all must be reached.
#
# With "control", the session has no plug-in at all, and every run is only told: how it ended, and
# for an abort the frames of the thread that aborted (what ardour/ArdourOwnAborts.txt is made of).
# With "control-reopened", each of the RUNS runs walks "missing"'s path on that session: one
# ardour7-lua run of ExportReopened.lua that opens and exports it twice, closing it in between.
#
# usage: ArdourExport.sh VST3|LV2 BUNDLE PLUGIN_ID PLUGIN_HOST CORPUS_BUILD none|library|missing|control|control-reopened RUNS WORK_FOLDER
#   PLUGIN_ID: the VST3's name, or the LV2's URI. The VST3 is found through the ~/.vst3 of a
#   throw-away HOME (Ardour's own scanner indexes it there first), the LV2 through LV2_PATH.
#   ARDOUR_LUA and ARDOUR_VST3_SCANNER name Ardour's programs when they are not the Debian ones.
#   An Ardour run that has not ended after ARDOUR_RUN_TIMEOUT seconds (600) is aborted and fails,
#   unless it hung on Ardour's own wait (below). The bound is well over three times the slowest run
#   measured with 8 busy loops beside it (167 s, two openings and exports in one run; a single
#   export's run took at most 95 s): a shorter one would stop slow runs that were not hung.
#
# Every Ardour run, with the plug-in or without, runs under glibc's heap checks: MALLOC_CHECK_=3
# (from glibc 2.34 in libc_malloc_debug.so.0, preloaded), so a block written past its end or freed
# twice aborts where that block is freed, in its owner's frames, and MALLOC_PERTURB_, so memory
# read after it is freed goes wrong at once. Beside each run with the plug-in, at the same time, runs
# a control run: the same session without the plug-in (made alike, the plug-in left out), the same
# script, under the same checks and the same load. No Ardour run is ever made again, and every run is counted.
#
# A run with the plug-in that aborts (or crashes) fails the test when the thread that aborted has a
# frame of the plug-in, or aborted on a path no control run was seen to abort on, unless glibc's
# allocator stopped it on finding its heap broken, which Ardour does to itself at changing places
# (ardour/ArdourAbortVerdict.sh on the core's frames; ardour/ArdourOwnAborts.txt). One that aborted
# on such a path, or in the allocator, with no frame of the plug-in is excused from the level check
# only: the log says which run and why, and it is counted as a run that went down. A heap the
# plug-in corrupted can abort where Ardour next frees the block beside it; so the runs with the
# plug-in that went down (aborted or hung) are weighed against the control runs that went down, a
# one-sided Fisher exact test at 0.05 (ardour/ArdourAbortRate.sh): more than chance allows fails
# the test, whatever frames the cores show. At least one run with the plug-in must export.
#
# A run that outlives the bound is aborted, and its core's threads judged the same way: it is
# excused only when its script waits where an Ardour run without the plug-in hung too
# (ardour/ArdourOwnHangs.txt), with no frame of the plug-in in the threads that make that wait
# (ardour/ArdourHangVerdict.sh), and it is counted as down. Any other hang fails the test.
#
# ARDOUR_PLUGIN_RUN_PRELOAD names a library preloaded into the runs with the plug-in only (not the
# control runs, nor the session's making): a test's stand-in for a plug-in's fault, one that
# corrupts the heap (ardour/HeapFault.c) or one that downs two runs in five on Ardour's own path
# (ardour/OwnPathFault.c, run through ardour/ShowOwnPathFault.sh).
set -eu

kind=$1
bundle=$2
plugin_id=$3
host=$4
corpus_build=$5
library=$6
runs=$7
work=$8
lua=${ARDOUR_LUA:-ardour7-lua}
run_timeout=${ARDOUR_RUN_TIMEOUT:-600}
scanner=${ARDOUR_VST3_SCANNER:-/usr/lib/ardour7/ardour-vst3-scanner}
scripts=$(cd "$(dirname "$0")/ardour" && pwd)
source_root=$(cd "$(dirname "$0")/../.." && pwd)
samples=/usr/share/sonic-pi/samples
# The byte glibc fills freed memory with, under the heap checks.
perturb=${ARDOUR_MALLOC_PERTURB:-165}

fail() {
    echo "FAIL: $*" >&2
    # A control run still going beside the failed one ends within its own bound.
    [ -z "${control_pid:-}" ] || wait "$control_pid" 2>/dev/null || true
    exit 1
}

# One ardour7-lua run of a script, stopped when it outlives the bound.
ardour() {
    timeout -k 10 "$run_timeout" "$lua" "$@"
}

# Runs the command after $1 (env with the script's settings, then ardour7-lua and its script),
# bounded as ardour does, in the folder $1 (made here): its working folder, where a core dump
# lands, and its output in $1/log. Sets status to how it ended. A run that outlives the bound is
# aborted, so that its core tells where each of its threads waited (a minute for the core to be
# written before it is killed).
ardour_in() {
    run_folder=$1
    shift
    mkdir -p "$run_folder"
    status=0
    (cd "$run_folder" && timeout -s ABRT -k 60 "$run_timeout" "$@") > "$run_folder/log" 2>&1 || status=$?
}

# One Ardour run of the script $3 on the session $2, in the folder $1, for the side $4 ("plugin"
# or "control"), under the heap checks; the arguments after are the script's settings
# (NAME=VALUE). EXPORT_DIR is $1/export, empty: a control run goes on beside the plug-in's.
run_ardour() {
    folder=$1
    session=$2
    script=$3
    libraries=$preload
    side_home=$control_home
    [ "$4" = plugin ] && libraries=$plugin_preload && side_home=$HOME
    shift 4
    rm -rf "$folder/export"
    mkdir -p "$folder/export"
    ardour_in "$folder" env MALLOC_CHECK_=3 MALLOC_PERTURB_="$perturb" LD_PRELOAD="$libraries" \
        HOME="$side_home" XDG_DATA_HOME="$side_home/.local/share" XDG_CONFIG_HOME="$side_home/.config" XDG_CACHE_HOME="$side_home/.cache" \
        SESSION_DIR="$session" EXPORT_DIR="$folder/export" "$@" "$lua" "$scripts/$script"
}

# Where the threads of the run in the folder $1, stopped at the bound, waited: all of them into
# $1/threads.txt, and the frames of the thread that ran the script printed.
tell_waits() {
    core=$(ls "$1"/core* 2>/dev/null | head -n 1) || true
    if [ -z "$core" ]; then
        echo "no core dump tells where it waited"
        return 0
    fi
    DEBUGINFOD_URLS= LD_LIBRARY_PATH=/usr/lib/ardour7 gdb -batch -nx -ex "thread apply all bt" /usr/lib/ardour7/luasession "$core" > "$1/threads.txt" 2>&1 || true
    echo "the script's thread waited in (every thread's frames in $1/threads.txt):"
    awk '/^Thread / { frames = "" } /^#[0-9]/ { frames = frames $0 "\n" } / in main \(\)/ { printf "%s", frames; exit }' "$1/threads.txt"
}

# The frames of the thread that aborted the run in the folder $1, read by gdb from the core it
# left, into $1/backtrace.txt; fails when there is no core or gdb reads no frame from it.
read_aborted_frames() {
    core=$(ls "$1"/core* 2>/dev/null | head -n 1) || true
    [ -n "$core" ] || return 1
    DEBUGINFOD_URLS= LD_LIBRARY_PATH=/usr/lib/ardour7 gdb -batch -nx -ex bt /usr/lib/ardour7/luasession "$core" > "$1/backtrace.txt" 2>&1 || true
    grep -q '^#[0-9]' "$1/backtrace.txt"
}

# Whether the abort of the run in the folder $1 was Ardour's own (ardour/ArdourAbortVerdict.sh):
# prints why or why not, for the log.
aborted_by_ardour_alone() {
    if ! read_aborted_frames "$1"; then
        echo "no core dump (or none gdb could read) tells where it aborted"
        return 1
    fi
    # Only the frames: gdb's header names the script, which lies in our source tree.
    grep '^#[0-9]' "$1/backtrace.txt" > "$1/frames.txt" || true
    sh "$scripts/ArdourAbortVerdict.sh" "$1/frames.txt" "$source_root"
}

# Whether the run in the folder $1, stopped at the bound, hung on Ardour's own wait
# (ardour/ArdourHangVerdict.sh on its threads.txt): prints why or why not, for the log.
hung_in_ardour_alone() {
    if ! grep -q '^#[0-9]' "$1/threads.txt" 2>/dev/null; then
        echo "no core dump (or none gdb could read) tells where it waited"
        return 1
    fi
    sh "$scripts/ArdourHangVerdict.sh" "$1/threads.txt" "$source_root"
}

# What glibc or Ardour said as the run in the folder $1 aborted (glibc ends its line with no
# newline, so timeout's word on the core follows it on the same line).
abort_message() {
    grep -m1 -E "corrupt|free|malloc|abort|invalid pointer" "$1/log" | sed 's/timeout: the monitored command dumped core$//' | grep . || echo "no message"
}

# Says how the run in the folder $1, which did not end well, ended, for its label $2 ("run 3 with
# the plug-in"). Sets down when it aborted, crashed or hung past the bound, and excused when that
# was on a path or wait of Ardour's own with no frame of the plug-in; says which and why.
tell_ending() {
    excused=
    down=
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        down=yes
        echo "$2: Ardour had not ended after $run_timeout s"
        tell_waits "$1"
        if verdict=$(hung_in_ardour_alone "$1"); then
            excused=yes
            echo "$2: excused from the checks of its export, counted as down: $verdict"
        else
            echo "$2: a hang, which fails the test: $verdict"
        fi
    elif [ "$status" -eq 134 ] || [ "$status" -eq 139 ]; then
        down=yes
        how="Ardour aborted ($(abort_message "$1"))"
        [ "$status" -eq 139 ] && how="Ardour crashed (a segmentation fault)"
        if verdict=$(aborted_by_ardour_alone "$1"); then
            excused=yes
            echo "$2: $how; excused from the checks of its export, counted as down: $verdict"
        else
            echo "$2: $how, which fails the test: $verdict"
        fi
    else
        echo "$2: ardour7-lua ended with $status"
    fi
}

# Says how the control run in the folder $1, for its number $2, ended; its frames when it aborted
# or crashed (what ardour/ArdourOwnAborts.txt is made of), and whether that path is listed there.
# Sets down when it aborted, crashed or hung past the bound; fails the test when it ended any
# other way but well, as the runs with the plug-in are then weighed against nothing.
tell_control_ending() {
    down=
    if [ "$status" -eq 0 ] && grep -q "^exported" "$1/log"; then
        echo "run $2 without the plug-in: exported"
    elif { [ "$status" -eq 134 ] || [ "$status" -eq 139 ]; } && read_aborted_frames "$1"; then
        down=yes
        grep '^#[0-9]' "$1/backtrace.txt" > "$1/frames.txt" || true
        echo "run $2 without the plug-in: went down with $status ($(abort_message "$1")): $(sh "$scripts/ArdourAbortVerdict.sh" "$1/frames.txt" "$source_root" || true); the thread that aborted:"
        cat "$1/frames.txt"
    else
        tell_ending "$1" "run $2 without the plug-in"
        [ -n "$down" ] || { tail -n 20 "$1/log"; fail "run $2 without the plug-in ended with $status: the runs with it have nothing to be weighed against"; }
    fi
}

# The RMS over both channels of a WAV file, in dBFS; -200 for silence.
rms_db() {
    sox "$1" -n stats 2>&1 | awk '/^RMS lev dB/ { print ($4 == "-inf" ? -200 : $4); found = 1 } END { if (!found) print -200 }'
}

peak_db() {
    sox "$1" -n stats 2>&1 | awk '/^Pk lev dB/ { print ($4 == "-inf" ? -200 : $4); found = 1 } END { if (!found) print -200 }'
}

# Makes the session in the folder $1 with the plug-in of the kind $2 first on its track ("none":
# without a plug-in, in the control runs' home), saved.
make_session() {
    side_home=$HOME
    [ "$2" = none ] && side_home=$control_home
    HOME="$side_home" XDG_DATA_HOME="$side_home/.local/share" XDG_CONFIG_HOME="$side_home/.config" XDG_CACHE_HOME="$side_home/.cache" \
    SESSION_DIR="$1" INPUT_LEFT="$work/input-left.wav" INPUT_RIGHT="$work/input-right.wav" \
    INPUT_FRAMES=$(soxi -s "$work/input.wav") PLUGIN_KIND=$2 PLUGIN_ID=$plugin_id \
        ardour "$scripts/MakeSession.lua" > "$1.log" 2>&1 || { tail -n 30 "$1.log"; fail "the session in $1 could not be made"; }
    grep -q "^session saved" "$1.log" || { tail -n 30 "$1.log"; fail "the session in $1 could not be made"; }
}

# glibc's heap checks: from glibc 2.34 MALLOC_CHECK_ is read only by libc_malloc_debug.so.0.
preload=
glibc=$(getconf GNU_LIBC_VERSION 2>/dev/null | awk '{ print $2 }')
if awk -v v="$glibc" 'BEGIN { split(v, p, "."); exit !(p[1] > 2 || (p[1] == 2 && p[2] >= 34)) }'; then
    preload=libc_malloc_debug.so.0
    [ -z "$(env LD_PRELOAD=$preload /bin/true 2>&1)" ] \
        || fail "glibc $glibc keeps its heap checks in $preload, which the loader cannot find (Debian's libc6 has it)"
fi
preload=$preload${LD_PRELOAD:+:$LD_PRELOAD}
plugin_preload=$preload${ARDOUR_PLUGIN_RUN_PRELOAD:+:$ARDOUR_PLUGIN_RUN_PRELOAD}
echo "heap checks in every Ardour run: MALLOC_CHECK_=3 MALLOC_PERTURB_=$perturb LD_PRELOAD=$preload"
[ -n "${ARDOUR_PLUGIN_RUN_PRELOAD:-}" ] && echo "preloaded into the runs with the plug-in only: $ARDOUR_PLUGIN_RUN_PRELOAD"

# Each Ardour run's core dump, should it abort, lands in its own folder for gdb (where the kernel
# writes cores to the working folder; elsewhere no core is found, and no abort is excused).
ulimit -c unlimited 2>/dev/null || true

bundle=$(cd "$bundle" && pwd)
rm -rf "$work"
mkdir -p "$work/home" "$work/control-home" "$work/sounds"
work=$(cd "$work" && pwd)
# The control runs, which go on beside the runs with the plug-in, keep Ardour's settings in a home
# of their own.
control_home="$work/control-home"
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"

case $kind in
    VST3)
        mkdir -p "$HOME/.vst3"
        ln -s "$bundle" "$HOME/.vst3/"
        LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q -f "$HOME/.vst3/$(basename "$bundle")" > "$work/scan.log" 2>&1 \
            || { cat "$work/scan.log"; fail "Ardour's VST3 scanner could not index $bundle"; }
        ;;
    LV2)
        LV2_PATH=$(dirname "$bundle")
        export LV2_PATH
        ;;
    *)
        fail "unknown format $kind"
        ;;
esac

# The region: a real WAV file at the session's rate, one mono file a channel as Ardour keeps it.
sox "$samples/loop_amen.flac" -r 48000 -c 2 -b 24 "$work/input.wav"
sox "$work/input.wav" "$work/input-left.wav" remix 1
sox "$work/input.wav" "$work/input-right.wav" remix 2

case $library in control | control-reopened) control=yes ;; *) control= ;; esac

if [ "$library" != none ] && [ -z "$control" ]; then
    for sound in loop_amen ambi_choir; do
        sox "$samples/$sound.flac" -r 48000 -c 1 -b 24 "$work/sounds/$sound.wav"
    done
    "$corpus_build" --folder "$work/sounds" --name "Ardour Export" --rates 48000 > "$work/library.log" 2>&1 \
        || { cat "$work/library.log"; fail "the library could not be built"; }
fi

# A control alone: the session without the plug-in, opened and exported RUNS times (or, reopened,
# twice in each of RUNS runs, with an error log nothing writes to); each ending told.
if [ -n "$control" ]; then
    make_session "$work/session" none
    run=1
    while [ "$run" -le "$runs" ]; do
        if [ "$library" = control-reopened ]; then
            : > "$work/export-error.log"
            run_ardour "$work/run-$run" "$work/session" ExportReopened.lua control ERROR_LOG="$work/export-error.log" \
                LINE_TEXT="no plug-in writes this" LINES_EACH_OPENING=0 OPENINGS=2
        else
            run_ardour "$work/run-$run" "$work/session" ExportSession.lua control
        fi
        tell_control_ending "$work/run-$run" "$run"
        run=$((run + 1))
    done
    exit 0
fi

# Both sessions made at once.
make_session "$work/control-session" none &
control_making=$!
make_session "$work/session" "$kind"
wait "$control_making" || fail "the control session could not be made"

# The runs with the plug-in that went down (aborted, crashed or hung past the bound), and the
# control runs that did, each side's run numbers for the log; whether a run with the plug-in
# failed the test.
plugin_down=0
plugin_down_runs=
control_down=0
control_down_runs=
failed=

# After the run $1 with the plug-in went down: counts it, and marks the test failed unless it was
# excused.
count_plugin_down() {
    plugin_down=$((plugin_down + 1))
    if [ -n "$excused" ]; then
        plugin_down_runs="$plugin_down_runs $1 (excused)"
    else
        plugin_down_runs="$plugin_down_runs $1"
        failed=yes
    fi
}

# The control run $1 beside the run with the plug-in of the same number: the same script on the
# control session, started before the run with the plug-in and going on at the same time, under
# the same load (control_run_end takes its ending); the settings after $2 are the script's.
control_run_start() {
    number=$1
    script=$2
    shift 2
    mkdir -p "$work/control-$number"
    (
        run_ardour "$work/control-$number" "$work/control-session" "$script" control "$@"
        echo "$status" > "$work/control-$number/status"
    ) &
    control_pid=$!
}

# Waits for the control run $1 and tells its ending; counts it when it went down.
control_run_end() {
    number=$1
    wait "$control_pid" || true
    control_pid=
    status=$(cat "$work/control-$number/status" 2>/dev/null || echo 1)
    tell_control_ending "$work/control-$number" "$number"
    if [ -n "$down" ]; then
        control_down=$((control_down + 1))
        control_down_runs="$control_down_runs $number"
    fi
}

# The end of a test: each side's count, then the downs weighed (ardour/ArdourAbortRate.sh); sets
# rate to what that says, and rate_fails when the runs with the plug-in went down too often.
weigh_downs() {
    echo "with the plug-in $plugin_down of $runs runs went down (runs:${plugin_down_runs:- none}); without it $control_down of $runs (runs:${control_down_runs:- none})"
    rate_fails=
    rate=$(sh "$scripts/ArdourAbortRate.sh" "$plugin_down" "$runs" "$control_down" "$runs") || rate_fails=yes
    echo "$rate"
}

if [ "$library" = missing ]; then
    "$host" ardour-session "$work/session" --state-library "Ardour Export" || fail "the session's state could not name the library"
    rm -rf "$XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries/Ardour Export"
    error_log="$XDG_DATA_HOME/Vantric/TessivPlayer/Logs/TA_ErrorLog.log"
    mkdir -p "$(dirname "$error_log")"
    gone='The library "Ardour Export" has been deleted.'
    openings=2
    checked=0
    run=1
    while [ "$run" -le "$runs" ]; do
        : > "$error_log"
        : > "$work/control-error.log"
        control_run_start "$run" ExportReopened.lua ERROR_LOG="$work/control-error.log" LINE_TEXT="no plug-in writes this" \
            LINES_EACH_OPENING=0 OPENINGS=$openings
        run_ardour "$work/reopened-$run" "$work/session" ExportReopened.lua plugin ERROR_LOG="$error_log" LINE_TEXT="$gone" OPENINGS=$openings
        log="$work/reopened-$run/log"
        grep "^opening " "$log" | sed "s/^/run $run with the plug-in: /" || true
        reached=$openings
        if [ "$status" -ne 0 ] || ! grep -q "^exported" "$log"; then
            tail -n 30 "$log"
            tell_ending "$work/reopened-$run" "run $run with the plug-in"
            [ -n "$down" ] || fail "run $run with the plug-in did not open and export the session $openings times (ardour7-lua ended with $status)"
            count_plugin_down "$run"
            [ -n "$excused" ] || fail "run $run with the plug-in went down, and not on Ardour's own path"
            # Ardour's own abort or hang ended the run: the openings it reached are checked, and
            # the log says how many that was.
            reached=0
            while grep -q "^opening $((reached + 1)): " "$log"; do
                reached=$((reached + 1))
            done
            echo "run $run with the plug-in: Ardour's own abort or hang ended it after $reached of $openings openings: those are checked"
        fi
        opening=1
        while [ "$opening" -le "$reached" ]; do
            grep -qx "opening $opening: $opening lines" "$log" || fail "run $run: after opening $opening the error log should name the missing library in $opening lines: $(cat "$error_log")"
            opening=$((opening + 1))
        done
        # An abort in the opening after the last one counted may come after that opening's own
        # line was written: one line more is then its line, two more would be a second line for
        # one opening.
        told=$(grep -c "(521)" "$error_log" || true)
        if [ "$reached" -lt "$openings" ]; then
            [ "$told" -eq "$reached" ] || [ "$told" -eq $((reached + 1)) ] || fail "run $run: the error log should hold $reached (521) lines, or $((reached + 1)) with the aborted opening's own: $(cat "$error_log")"
        else
            [ "$told" -eq "$reached" ] || fail "run $run: the error log should hold $reached (521) lines: $(cat "$error_log")"
        fi
        checked=$((checked + reached))
        control_run_end "$run"
        run=$((run + 1))
    done
    echo "$checked of $((runs * openings)) openings in $runs Ardour runs checked: one line each"
    weigh_downs
    [ -z "$rate_fails" ] || fail "the runs with the plug-in went down more often than those without it: $rate"
    [ "$checked" -gt 0 ] || fail "every run with the plug-in went down before its first opening was counted: nothing of the plug-in could be checked"
    exit 0
fi

# The reference: the same session rendered by our own host, played in real time, under the same
# heap checks.
if [ "$library" = library ]; then
    "$host" ardour-session "$work/session" --state-library "Ardour Export" || fail "the session's state could not name the library"
    set -- --state-library "Ardour Export"
else
    set -- --no-library
fi
if [ "$kind" = LV2 ]; then
    set -- "$bundle" "$plugin_id" "$@"
else
    set -- "$bundle" "$@"
fi
env MALLOC_CHECK_=3 MALLOC_PERTURB_="$perturb" LD_PRELOAD="$preload" \
    "$host" render "$kind" "$@" --input "$work/input.wav" --output "$work/reference.wav" --timeout-ms 60000 > "$work/reference.log" 2>&1 \
    || { cat "$work/reference.log"; fail "our host could not render the session"; }
reference=$(rms_db "$work/reference.wav")
echo "reference render: RMS $reference dBFS, peak $(peak_db "$work/reference.wav") dBFS"

sounded=0
off_level=0
run=1
while [ "$run" -le "$runs" ]; do
    control_run_start "$run" ExportSession.lua
    run_ardour "$work/run-$run" "$work/session" ExportSession.lua plugin
    log="$work/run-$run/log"
    exported="$work/run-$run/export/export.wav"
    if [ "$status" -eq 0 ] && grep -q "^exported" "$log" && [ -f "$exported" ]; then
        level=$(rms_db "$exported")
        peak=$(peak_db "$exported")
        if awk -v a="$level" -v b="$reference" 'BEGIN { d = a - b; exit !(d <= 3 && d >= -3) }'; then
            sounded=$((sounded + 1))
            echo "run $run with the plug-in: RMS $level dBFS, peak $peak dBFS"
        else
            off_level=$((off_level + 1))
            failed=yes
            echo "run $run with the plug-in: RMS $level dBFS, peak $peak dBFS: not the reference's level"
            cp "$exported" "$work/export-$run.wav"
        fi
    else
        tell_ending "$work/run-$run" "run $run with the plug-in"
        if [ -n "$down" ]; then
            count_plugin_down "$run"
        else
            failed=yes
        fi
        tail -n 20 "$log"
    fi
    control_run_end "$run"
    run=$((run + 1))
done

echo "$sounded of $runs runs with the plug-in exported at the reference's level, $off_level at another level"
weigh_downs
[ -z "$failed" ] || fail "a run with the plug-in failed (above): $off_level at another level, $plugin_down went down (runs:${plugin_down_runs:- none})"
[ -z "$rate_fails" ] || fail "the runs with the plug-in went down more often than those without it: $rate"
[ "$sounded" -gt 0 ] || fail "no run with the plug-in exported: nothing was measured"
