#!/bin/sh
# Runs a command; passes when it exits 0 and JUCE never said that it killed a thread (a kill
# aborts the process, or leaves it running with locks and state of the killed thread's).
#   usage: NoThreadKilled.sh COMMAND [ARG...]
output=$(mktemp)
trap 'rm -f "$output"' EXIT
"$@" > "$output" 2>&1
code=$?
cat "$output"
if grep -q "killing thread by force" "$output"; then
    echo "FAIL: a thread was killed" >&2
    exit 1
fi
if [ "$code" -ne 0 ]; then
    echo "FAIL: exit status $code" >&2
    exit 1
fi
