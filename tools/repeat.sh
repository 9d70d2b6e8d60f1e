#!/usr/bin/env bash
# Runs a command many times, in a few lanes at once, and counts how the runs ended: passed, failed,
# and ended by a signal (an abort, a crash), besides runs whose output holds a given text. Each run
# works in a folder of its own (its cwd, where a core dump lands, with core dumps on), named by
# REPEAT_RUN and REPEAT_LANE in its environment, so that lanes need not share a home or a log: a
# command may use "$REPEAT_LANE" in its arguments through sh -c. The folder of a run that passed
# is removed; the others keep their output (out.log) and any core for gdb.
#
#   repeat.sh [-j LANES] [-w WORK] [-g TEXT]... RUNS COMMAND [ARG...]
#     -j  runs at once (1)         -w  the work folder (a new one in /tmp)
#     -g  a text counted in each run's output (the run fails when its output holds it)
#
# Examples (from the build folder):
#   ../tools/repeat.sh -j 2 250 tools/plugin_host/sonaplex_plugin_host delete-after-play VST3 ...
#   ../tools/repeat.sh -g "killing thread by force" 20 sh ../tests/plugin/NoThreadKilled.sh ...
#   ../tools/repeat.sh -j 2 200 sh -c 'HOME=$HOME-$REPEAT_LANE exec host render ...'
set -u
lanes=1
work=
texts=()
while getopts "j:w:g:" option; do
    case $option in
        j) lanes=$OPTARG ;;
        w) work=$OPTARG ;;
        g) texts+=("$OPTARG") ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || { echo "usage: repeat.sh [-j LANES] [-w WORK] [-g TEXT]... RUNS COMMAND [ARG...]" >&2; exit 2; }
runs=$1
shift
[ -n "$work" ] || work=$(mktemp -d /tmp/repeat.XXXXXX)
mkdir -p "$work"
work=$(cd "$work" && pwd)
ulimit -c unlimited

# One lane: runs LANE, LANE + LANES, ... each told in results-LANE as "RUN STATUS TEXTS-FOUND".
lane() {
    local lane=$1 run status found text folder
    shift
    for ((run = lane; run <= runs; run += lanes)); do
        folder="$work/run-$run"
        mkdir -p "$folder"
        status=0
        (cd "$folder" && REPEAT_RUN=$run REPEAT_LANE=$lane "$@") > "$folder/out.log" 2>&1 || status=$?
        found=0
        for text in "${texts[@]}"; do
            grep -qF -- "$text" "$folder/out.log" && found=1
        done
        echo "$run $status $found" >> "$work/results-$lane"
        if [ "$status" -eq 0 ] && [ "$found" -eq 0 ]; then
            rm -rf "$folder"
        else
            echo "run $run: status $status$([ "$found" -eq 1 ] && echo ", output holds a counted text") ($folder)" >&2
        fi
    done
}

echo "repeat: $runs runs in $lanes lane(s), in $work: $*" >&2
pids=()
for ((l = 1; l <= lanes; ++l)); do
    lane "$l" "$@" &
    pids+=($!)
done
trap 'kill "${pids[@]}" 2>/dev/null' INT TERM
wait "${pids[@]}"

cat "$work"/results-* | awk -v runs="$runs" '
    { done++; if ($2 == 0 && $3 == 0) passed++; else failed++
      if ($2 > 128) signals[$2 - 128]++
      if ($3) texts++ }
    END {
        printf "%d runs: %d passed, %d failed", done, passed, failed
        for (s in signals) printf ", %d ended by signal %d", signals[s], s
        if (texts) printf ", %d with a counted text in their output", texts
        printf "\n"
        exit (done == runs && failed == 0) ? 0 : 1
    }'
