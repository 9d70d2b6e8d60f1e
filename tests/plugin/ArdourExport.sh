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
# library is gone. A new session is a new question, told again; within one it is told once.
#
# usage: ArdourExport.sh VST3|LV2 BUNDLE PLUGIN_ID PLUGIN_HOST CORPUS_BUILD none|library|missing RUNS WORK_FOLDER
#   PLUGIN_ID: the VST3's name, or the LV2's URI. The VST3 is found through the ~/.vst3 of a
#   throw-away HOME (Ardour's own scanner indexes it there first), the LV2 through LV2_PATH.
#   ARDOUR_LUA and ARDOUR_VST3_SCANNER name Ardour's programs when they are not the Debian ones.
#   An Ardour run that has not ended after ARDOUR_RUN_TIMEOUT seconds (600) is stopped and fails.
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
samples=/usr/share/sonic-pi/samples

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# One ardour7-lua run of a script, stopped when it outlives the bound.
ardour() {
    timeout -k 10 "$run_timeout" "$lua" "$@"
}

# Debian's Ardour 7.3 aborts on a corrupted heap of its own as it frees an export's objects on a
# busy machine, as often with no plug-in in the session at all: such a run says nothing of the
# plug-in and is made again, at most twice. Any other ending counts as it is.
ardour_aborted_by_its_heap() {
    [ "$1" -eq 134 ] && grep -qE "^(double free or corruption|corrupted size vs. prev_size|free\(\): invalid pointer|malloc\(\): )" "$2"
}

# The RMS over both channels of a WAV file, in dBFS; -200 for silence.
rms_db() {
    sox "$1" -n stats 2>&1 | awk '/^RMS lev dB/ { print ($4 == "-inf" ? -200 : $4); found = 1 } END { if (!found) print -200 }'
}

peak_db() {
    sox "$1" -n stats 2>&1 | awk '/^Pk lev dB/ { print ($4 == "-inf" ? -200 : $4); found = 1 } END { if (!found) print -200 }'
}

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

if [ "$library" != none ]; then
    for sound in loop_amen ambi_choir; do
        sox "$samples/$sound.flac" -r 48000 -c 1 -b 24 "$work/sounds/$sound.wav"
    done
    "$corpus_build" --folder "$work/sounds" --name "Ardour Export" --rates 48000 > "$work/library.log" 2>&1 \
        || { cat "$work/library.log"; fail "the library could not be built"; }
fi

SESSION_DIR="$work/session" INPUT_LEFT="$work/input-left.wav" INPUT_RIGHT="$work/input-right.wav" \
INPUT_FRAMES=$(soxi -s "$work/input.wav") PLUGIN_KIND=$kind PLUGIN_ID=$plugin_id \
    ardour "$scripts/MakeSession.lua" > "$work/make-session.log" 2>&1 || { tail -n 30 "$work/make-session.log"; fail "the session could not be made"; }
grep -q "^session saved" "$work/make-session.log" || { tail -n 30 "$work/make-session.log"; fail "the session could not be made"; }

if [ "$library" = missing ]; then
    "$host" ardour-session "$work/session" --state-library "Ardour Export" || fail "the session's state could not name the library"
    rm -rf "$XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries/Ardour Export"
    error_log="$XDG_DATA_HOME/Vantric/TessivPlayer/Logs/TA_ErrorLog.log"
    mkdir -p "$(dirname "$error_log")" "$work/export"
    : > "$error_log"
    gone='The library "Ardour Export" has been deleted.'
    log="$work/reopened.log"
    attempt=1
    while :; do
        : > "$error_log"
        status=0
        SESSION_DIR="$work/session" EXPORT_DIR="$work/export" ERROR_LOG="$error_log" LINE_TEXT="$gone" OPENINGS=$runs \
            ardour "$scripts/ExportReopened.lua" > "$log" 2>&1 || status=$?
        [ "$attempt" -lt 3 ] && ardour_aborted_by_its_heap "$status" "$log" || break
        echo "attempt $attempt: Ardour aborted on its own heap ($(grep -m1 -E "corrupt|free" "$log")): the run is made again"
        attempt=$((attempt + 1))
    done
    grep "^opening " "$log" || true
    [ "$status" -eq 0 ] && grep -q "^exported" "$log" || { tail -n 30 "$log"; fail "the session was not opened and exported $runs times (ardour7-lua ended with $status)"; }
    opening=1
    while [ "$opening" -le "$runs" ]; do
        grep -qx "opening $opening: $opening lines" "$log" || fail "after opening $opening the error log should name the missing library in $opening lines: $(cat "$error_log")"
        opening=$((opening + 1))
    done
    [ "$(grep -c "(521)" "$error_log")" -eq "$runs" ] || fail "the error log should hold $runs (521) lines: $(cat "$error_log")"
    echo "$runs openings in one Ardour run: one line each"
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
run=1
while [ "$run" -le "$runs" ]; do
    rm -rf "$work/export"
    mkdir -p "$work/export"
    log="$work/export-$run.log"
    attempt=1
    while :; do
        rm -rf "$work/export"
        mkdir -p "$work/export"
        status=0
        SESSION_DIR="$work/session" EXPORT_DIR="$work/export" ardour "$scripts/ExportSession.lua" > "$log" 2>&1 || status=$?
        [ "$attempt" -lt 3 ] && ardour_aborted_by_its_heap "$status" "$log" || break
        echo "run $run, attempt $attempt: Ardour aborted on its own heap ($(grep -m1 -E "corrupt|free" "$log")): the run is made again"
        attempt=$((attempt + 1))
    done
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
    elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        echo "run $run: Ardour had not ended after $run_timeout s"
        tail -n 20 "$log"
    else
        echo "run $run: no export (ardour7-lua ended with $status)"
        tail -n 20 "$log"
    fi
    run=$((run + 1))
done

echo "$sounded of $runs exports at the reference's level"
[ "$sounded" -eq "$runs" ] || fail "$((runs - sounded)) of $runs exports were not at the level of the session's render"
