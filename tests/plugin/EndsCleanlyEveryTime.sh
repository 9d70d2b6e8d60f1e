#!/bin/sh
# Runs a command the given number of times, one run after another; passes when every run exits
# with status 0. A run that ends otherwise (a crash: 128 + the signal's number) fails the test at
# once, naming the run and its status. Each run's output is shown.
#   usage: EndsCleanlyEveryTime.sh RUNS COMMAND [ARG...]
runs=$1
shift
run=1
while [ "$run" -le "$runs" ]; do
    "$@"
    code=$?
    if [ "$code" -ne 0 ]; then
        if [ "$code" -gt 128 ]; then
            echo "FAIL: run $run of $runs ended by signal $((code - 128))" >&2
        else
            echo "FAIL: run $run of $runs exited with status $code" >&2
        fi
        exit 1
    fi
    echo "run $run of $runs: ended cleanly"
    run=$((run + 1))
done
