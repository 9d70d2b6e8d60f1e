#!/bin/sh
# Runs ArdourExport.sh with the stand-in for a plug-in whose fault downs the second and fourth of
# every five runs with it on Ardour's own path (ardour/OwnPathFault.c) preloaded into its runs with
# the plug-in, from a copy outside the source tree: a frame of the stand-in then shows nothing of
# ours, as the frames of a fault that surfaces in Ardour's own objects show nothing of the plug-in.
# The stand-in counts its runs in a file beside the copy (SONAPLEX_TEST_FAULT_RUNS). Prints the
# export's exit status last, as "export exit N", which must be 1: the verdict fails the test on
# the count of such runs. When Ardour went down on its own in so many control runs that no verdict
# could tell the fault from chance at this count, it says "not shown:" and why, for the test to be
# skipped, neither passed nor failed.
#
# usage: ShowOwnPathFault.sh STAND_IN ARDOUR_EXPORT_ARGUMENTS... (the runs a side last but one)
set -u

stand_in=$1
shift
copy=$(mktemp -d "${TMPDIR:-/tmp}/sonaplex-stand-in.XXXXXX") || exit 1
trap 'rm -rf "$copy"' EXIT
cp "$stand_in" "$copy/" || exit 1
scripts=$(cd "$(dirname "$0")" && pwd)

status=0
ARDOUR_PLUGIN_RUN_PRELOAD="$copy/$(basename "$stand_in")" SONAPLEX_TEST_FAULT_RUNS="$copy/runs" \
    sh "$scripts/../ArdourExport.sh" "$@" > "$copy/export.log" 2>&1 || status=$?
cat "$copy/export.log"

# The runs a side, and how many of the control runs went down.
runs=$(eval "echo \${$(($# - 1))}")
control_down=$(sed -n 's/^with the plug-in [0-9]* of [0-9]* runs went down (runs:.*); without it \([0-9]*\) of .*/\1/p' "$copy/export.log")
# The runs the stand-in downs: the second and fourth of every five.
fault_down=$(awk -v n="$runs" 'BEGIN { for (r = 1; r <= n; r++) if (r % 5 == 2 || r % 5 == 4) c++; print c + 0 }')
if [ "$status" -eq 0 ] && [ -n "$control_down" ] && sh "$scripts/ArdourAbortRate.sh" "$fault_down" "$runs" "$control_down" "$runs" > /dev/null; then
    echo "not shown: without the plug-in $control_down of $runs runs went down on Ardour's own, beside which the stand-in's $fault_down of $runs are within chance at this count"
fi
echo "export exit $status"
