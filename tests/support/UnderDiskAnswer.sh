#!/bin/sh
# Runs a command while one folder's disk gives one answer, in a private mount namespace (root), and
# returns the command's status. Nothing outside the command sees the answer.
#   UnderDiskAnswer.sh DISK_ANSWERS STALL_FS ANSWER FOLDER COMMAND [ARG...]
# ANSWER: full, tight:KIB, readonly (DISK_ANSWERS, the shared disk-answers.sh: the folder's contents
# copied onto a disk of its own, so what the command leaves there is gone after it);
# failing (STALL_FS --fail: every call on the folder answered EIO at once); stalled:SECONDS (STALL_FS:
# every call held, then all answered EIO after SECONDS, the real folder showing through again);
# slow:MICROSECONDS (strace holds every call on the folder that long before it runs).
# The command runs inside the answer, so it can look at the folder as the program left it there.
# Exits 77 where no mount namespace or FUSE mount can be made.
set -eu
disk_answers=$1; stall_fs=$2; answer=$3; folder=$4
shift 4
mkdir -p "$folder"
unshare -m --propagation private true 2>/dev/null || { echo "skipped: no mount namespace can be made here" >&2; exit 77; }

case $answer in
    full | tight:* | readonly)
        exec bash "$disk_answers" "$answer" "$folder" "$@" ;;
    slow:*)
        command -v strace > /dev/null || { echo "skipped: no strace" >&2; exit 77; }
        delay=${answer#slow:}
        # Every call on a path in the folder, or on what was opened there, waits before it runs.
        exec strace -f -qq -o /dev/null -P "$folder" -e trace=all -e "inject=all:delay_enter=$delay" "$@" ;;
    failing | stalled:*)
        ;;
    *) echo "unknown answer $answer" >&2; exit 2 ;;
esac

export UNDER_ANSWER_STALL_FS="$stall_fs" UNDER_ANSWER="$answer" UNDER_ANSWER_FOLDER="$folder"
exec unshare -m --propagation private bash -c '
    status=$(mktemp)
    # The file system says "mounted" (or why not) as its first line: read from its own output,
    # which is drained to the status file after, so that nothing it says later can block it.
    pipe=$status.pipe
    mkfifo "$pipe"
    if [ "$UNDER_ANSWER" = failing ]; then
        python3 "$UNDER_ANSWER_STALL_FS" --fail "$UNDER_ANSWER_FOLDER" > "$pipe" 2>&1 & fs=$!
    else
        python3 "$UNDER_ANSWER_STALL_FS" "$UNDER_ANSWER_FOLDER" "$status.held" > "$pipe" 2>&1 & fs=$!
    fi
    exec 3< "$pipe"
    rm -f "$pipe"
    IFS= read -r -t 60 first <&3 || first="no word within 60 s"
    echo "$first" > "$status"
    cat <&3 >> "$status" &
    exec 3<&-
    if [ "$first" != mounted ]; then
        echo "skipped: the folder cannot be given a file system of its own here: $(cat "$status")" >&2
        kill "$fs" 2>/dev/null; exit 77
    fi
    timer=
    case $UNDER_ANSWER in
        # The stall is let go from here, so that the command need not: a call held on it cannot be
        # ended, not even by SIGKILL.
        stalled:*) (sleep "${UNDER_ANSWER#stalled:}"; kill -USR1 "$fs" 2>/dev/null) & timer=$! ;;
    esac
    set +e
    "$@"
    result=$?
    kill -USR1 "$fs" 2>/dev/null
    wait "$fs"
    [ -n "$timer" ] && kill "$timer" 2>/dev/null
    [ -f "$status.held" ] && cat "$status.held" >&2
    rm -f "$status" "$status.held"
    exit "$result"
' under-disk-answer "$@"
