#!/bin/sh
# A session made in Ardour 7 (Debian's, headless through ardour7-lua on its Dummy backend): one
# stereo track over a real WAV region (the amen loop, made with sox), the plug-in first on it,
# saved; with a library, its state names the library on every voice and the mix is fully wet. Each
# run is a new ardour7-lua that opens the session and exports it at once, faster than real time.
# Every run's export must have the level of the plug-in's own render of the same session in our
# test host (RMS within 3 dB): an export that is silent, or all but silent, fails.
#
# With "missing", the session names a library that is then deleted, and one ardour7-lua run opens
# and exports the session RUNS times over, closing it in between (Ardour keeps the plug-in's
# module loaded): each opening must add exactly one line to the plug-in's error log saying the
# library is gone. A new session is a new question, told again; within one it is told once. A run
# that Ardour's own abort or hang ends has the openings it reached checked, at least one.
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
# No Ardour run is ever made again. One that aborts fails the test, unless the core it leaves
# shows the abort in Ardour's own objects, on a path that an Ardour run without the plug-in aborted
# on too (ardour/ArdourOwnAborts.txt, from such control runs: ArdourExport.sh ... control), with no
# frame of the plug-in in the thread that aborted: that run is left out of the count, and the log
# says so and why. A heap the plug-in corrupted aborts where the heap is next freed, often in
# Ardour's objects: the plug-in's frame or an unknown path fails it.
#
# A run that outlives the bound is aborted, and its core's threads judged the same way: it is left
# out only when its script waits where an Ardour run without the plug-in hung too
# (ardour/ArdourOwnHangs.txt), with no frame of the plug-in in the threads that make that wait
# (ardour/ArdourHangVerdict.sh). Any other hang fails the test.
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

fail() {
    echo "FAIL: $*" >&2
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

# Says how the run in the folder $1 ended, for its number $2; sets excused when the run aborted,
# or hung past the bound, and that was Ardour's own doing.
tell_ending() {
    excused=
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        echo "$2: Ardour had not ended after $run_timeout s"
        tell_waits "$1"
        if verdict=$(hung_in_ardour_alone "$1"); then
            excused=yes
            echo "$2: left out of the count: $verdict"
        else
            echo "$2: a hang, which fails the test: $verdict"
        fi
    elif [ "$status" -eq 134 ]; then
        if verdict=$(aborted_by_ardour_alone "$1"); then
            excused=yes
            echo "$2: Ardour aborted ($(grep -m1 -E "corrupt|free|malloc|abort" "$1/log" || echo "no message")); left out of the count: $verdict"
        else
            echo "$2: Ardour aborted ($(grep -m1 -E "corrupt|free|malloc|abort" "$1/log" || echo "no message")), which fails the test: $verdict"
        fi
    else
        echo "$2: ardour7-lua ended with $status"
    fi
}

# The RMS over both channels of a WAV file, in dBFS; -200 for silence.
rms_db() {
    sox "$1" -n stats 2>&1 | awk '/^RMS lev dB/ { print ($4 == "-inf" ? -200 : $4); found = 1 } END { if (!found) print -200 }'
}

peak_db() {
    sox "$1" -n stats 2>&1 | awk '/^Pk lev dB/ { print ($4 == "-inf" ? -200 : $4); found = 1 } END { if (!found) print -200 }'
}

# Each Ardour run's core dump, should it abort, lands in its own folder for gdb (where the kernel
# writes cores to the working folder; elsewhere no core is found, and no abort is excused).
ulimit -c unlimited 2>/dev/null || true

bundle=$(cd "$bundle" && pwd)
rm -rf "$work"
mkdir -p "$work/home" "$work/sounds"
work=$(cd "$work" && pwd)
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

session_kind=$kind
[ -n "$control" ] && session_kind=none
SESSION_DIR="$work/session" INPUT_LEFT="$work/input-left.wav" INPUT_RIGHT="$work/input-right.wav" \
INPUT_FRAMES=$(soxi -s "$work/input.wav") PLUGIN_KIND=$session_kind PLUGIN_ID=$plugin_id \
    ardour "$scripts/MakeSession.lua" > "$work/make-session.log" 2>&1 || { tail -n 30 "$work/make-session.log"; fail "the session could not be made"; }
grep -q "^session saved" "$work/make-session.log" || { tail -n 30 "$work/make-session.log"; fail "the session could not be made"; }

if [ "$library" = missing ]; then
    "$host" ardour-session "$work/session" --state-library "Ardour Export" || fail "the session's state could not name the library"
    rm -rf "$XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries/Ardour Export"
    error_log="$XDG_DATA_HOME/Vantric/TessivPlayer/Logs/TA_ErrorLog.log"
    mkdir -p "$(dirname "$error_log")" "$work/export"
    : > "$error_log"
    gone='The library "Ardour Export" has been deleted.'
    ardour_in "$work/reopened" env SESSION_DIR="$work/session" EXPORT_DIR="$work/export" ERROR_LOG="$error_log" LINE_TEXT="$gone" OPENINGS=$runs \
        "$lua" "$scripts/ExportReopened.lua"
    log="$work/reopened/log"
    grep "^opening " "$log" || true
    reached=$runs
    if [ "$status" -ne 0 ] || ! grep -q "^exported" "$log"; then
        tail -n 30 "$log"
        tell_ending "$work/reopened" "the run"
        [ -n "$excused" ] || fail "the session was not opened and exported $runs times (ardour7-lua ended with $status)"
        # Ardour's own abort or hang ended the run: the openings it reached are checked, and the
        # log says how many that was.
        reached=0
        while grep -q "^opening $((reached + 1)): " "$log"; do
            reached=$((reached + 1))
        done
        [ "$reached" -gt 0 ] || fail "Ardour aborted or hung on its own before the first opening was counted: nothing of the plug-in could be checked"
        echo "Ardour's own abort or hang ended the run after $reached of $runs openings: those are checked"
    fi
    opening=1
    while [ "$opening" -le "$reached" ]; do
        grep -qx "opening $opening: $opening lines" "$log" || fail "after opening $opening the error log should name the missing library in $opening lines: $(cat "$error_log")"
        opening=$((opening + 1))
    done
    # An abort in the opening after the last one counted may come after that opening's own line
    # was written: one line more is then its line, two more would be a second line for one opening.
    told=$(grep -c "(521)" "$error_log")
    if [ "$reached" -lt "$runs" ]; then
        [ "$told" -eq "$reached" ] || [ "$told" -eq $((reached + 1)) ] || fail "the error log should hold $reached (521) lines, or $((reached + 1)) with the aborted opening's own: $(cat "$error_log")"
    else
        [ "$told" -eq "$reached" ] || fail "the error log should hold $reached (521) lines: $(cat "$error_log")"
    fi
    echo "$reached openings in one Ardour run: one line each"
    exit 0
fi

# A control: the session without the plug-in, opened and exported RUNS times (or, reopened, twice
# in each of RUNS runs, with an error log nothing writes to); each ending told.
if [ -n "$control" ]; then
    run=1
    while [ "$run" -le "$runs" ]; do
        rm -rf "$work/export"
        mkdir -p "$work/export"
        if [ "$library" = control-reopened ]; then
            : > "$work/export-error.log"
            ardour_in "$work/run-$run" env SESSION_DIR="$work/session" EXPORT_DIR="$work/export" ERROR_LOG="$work/export-error.log" \
                LINE_TEXT="no plug-in writes this" LINES_EACH_OPENING=0 OPENINGS=2 "$lua" "$scripts/ExportReopened.lua"
        else
            ardour_in "$work/run-$run" env SESSION_DIR="$work/session" EXPORT_DIR="$work/export" "$lua" "$scripts/ExportSession.lua"
        fi
        if [ "$status" -eq 134 ] && read_aborted_frames "$work/run-$run"; then
            echo "run $run: aborted; the thread that aborted:"
            grep '^#[0-9]' "$work/run-$run/backtrace.txt"
        else
            tell_ending "$work/run-$run" "run $run"
        fi
        run=$((run + 1))
    done
    exit 0
fi

# The reference: the same session rendered by our own host, played in real time.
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
"$host" render "$kind" "$@" --input "$work/input.wav" --output "$work/reference.wav" --timeout-ms 60000 > "$work/reference.log" 2>&1 \
    || { cat "$work/reference.log"; fail "our host could not render the session"; }
reference=$(rms_db "$work/reference.wav")
echo "reference render: RMS $reference dBFS, peak $(peak_db "$work/reference.wav") dBFS"

sounded=0
left_out=0
run=1
while [ "$run" -le "$runs" ]; do
    rm -rf "$work/export"
    mkdir -p "$work/export"
    ardour_in "$work/run-$run" env SESSION_DIR="$work/session" EXPORT_DIR="$work/export" "$lua" "$scripts/ExportSession.lua"
    log="$work/run-$run/log"
    if [ "$status" -eq 0 ] && grep -q "^exported" "$log" && [ -f "$work/export/export.wav" ]; then
        level=$(rms_db "$work/export/export.wav")
        peak=$(peak_db "$work/export/export.wav")
        if awk -v a="$level" -v b="$reference" 'BEGIN { d = a - b; exit !(d <= 3 && d >= -3) }'; then
            sounded=$((sounded + 1))
            echo "run $run: RMS $level dBFS, peak $peak dBFS"
        else
            echo "run $run: RMS $level dBFS, peak $peak dBFS: not the reference's level"
            cp "$work/export/export.wav" "$work/export-$run.wav"
        fi
    else
        tell_ending "$work/run-$run" "run $run"
        [ -n "$excused" ] && left_out=$((left_out + 1))
        tail -n 20 "$log"
    fi
    run=$((run + 1))
done

counted=$((runs - left_out))
echo "$sounded of $counted exports at the reference's level ($left_out runs left out, aborted or hung by Ardour alone)"
[ "$counted" -gt 0 ] || fail "every run aborted or hung in Ardour: no export was left to measure"
[ "$sounded" -eq "$counted" ] || fail "$((counted - sounded)) of $counted exports were not at the level of the session's render"
