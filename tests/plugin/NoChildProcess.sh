#!/bin/sh
# Runs a command under strace, following every thread and child, and passes when it exits 0 and
# no process was made in it: no fork, vfork or clone that makes a process rather than a thread,
# and no program started after the command's own. A plug-in starts no process in its host unless
# the user asks for one.
#   usage: NoChildProcess.sh COMMAND [ARG...]
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
strace -f -qq -e trace=fork,vfork,clone,clone3,execve -e signal=none -o "$trace" "$@"
code=$?
# A thread's clone names CLONE_THREAD; the first execve is the command's own.
made=$(grep -E '(^|[[:space:]])(fork|vfork|clone|clone3)\(' "$trace" | grep -v CLONE_THREAD | grep -v ' = -1 ')
started=$(grep -E '(^|[[:space:]])execve\(' "$trace" | tail -n +2)
echo "processes made: $(printf '%s' "$made" | grep -c .), programs started: $(printf '%s' "$started" | grep -c .)"
if [ -n "$made$started" ]; then
    printf '%s\n%s\n' "$made" "$started" >&2
    echo "FAIL: a process was made in the host" >&2
    exit 1
fi
if [ "$code" -ne 0 ]; then
    echo "FAIL: exit status $code" >&2
    exit 1
fi
