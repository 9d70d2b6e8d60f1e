# What the scripts that stall folders of the user's under our test host share. Sourced first, after
# "set -eu", by a script whose words begin HOST STALL_FS (our test host, stall-fs.py): runs the
# script again in a private mount namespace (PrivateMounts.sh), where the stalls are mounted, sets
# host and stall_fs to those words and shifts them off the script's, and releases every stall when
# the script exits. Once ProgramOnX.sh is sourced too, the script sets $work (the host's output in
# $work/host.out).
support=$(dirname "$0")/../support
. "$support/PrivateMounts.sh"
. "$support/StallRelease.sh"
host=$1
stall_fs=$2
shift 2

# The stalling helpers' process ids, and the timer that releases them should the script never get
# to (release_stalls_later).
stalls=
timer=
stalled_folders=0

# A home of the test's own (HOME and the XDG folders below it, exported), then ProgramOnX.sh's
# names for the plug-in's files in it: for a script run on no private X server.
use_own_home() {
    HOME=$(mktemp -d)
    export HOME XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
    . "$support/ProgramOnX.sh"
}

# Whether the host has said a line starting $1.
says() {
    grep -q "^$1" "$work/host.out"
}

# Whether the stall numbered $1 is mounted, or could not be.
stall_answered() {
    grep -q '^mounted$' "$work/stall-$1.out" || grep -q '^mount failed' "$work/stall-$1.out"
}

# Stalls the folder $1, named $2 in what is said: the stalls are numbered from 1, each saying in
# $work/stall-N.out and counting the calls it holds in $work/stall-N.status. Exits 77 (skipped)
# where it cannot be mounted (without root).
stall_folder() {
    stalled_folders=$((stalled_folders + 1))
    python3 "$stall_fs" "$1" "$work/stall-$stalled_folders.status" > "$work/stall-$stalled_folders.out" 2>&1 &
    stalls="$stalls $!"
    wait_until "$wait_limit" "$2 could not be stalled" stall_answered $stalled_folders
    if ! grep -q '^mounted$' "$work/stall-$stalled_folders.out"; then
        echo "skipped: $2 cannot be stalled here: $(cat "$work/stall-$stalled_folders.out")" >&2
        exit 77
    fi
}

# Releases every stall after $1 seconds, should the script never get to it itself.
release_stalls_later() {
    # shellcheck disable=SC2086 # the helpers' process ids, one word each
    release_stalls_after "$1" $stalls
    timer=$!
}

# The folders answer again (the calls held are refused, the real folders show through): every
# helper has ended, and the timer with them.
release_stalls_and_wait() {
    for stall in $stalls; do
        kill -USR1 "$stall"
        wait "$stall" || true
    done
    stalls=
    kill "$timer" 2>/dev/null || true
    timer=
}

# Releases every stall now, whatever the script got to.
release_stall() {
    # shellcheck disable=SC2086 # the helpers' process ids, one word each
    release_stalls_now "$timer" $stalls
}
trap release_stall EXIT

# Releases the stalls, then prints the host's output and what each stall said and counted.
tell_the_host_and_stalls() {
    release_stall
    for file in "$work"/host.out "$work"/stall-*.out "$work"/stall-*.status; do
        [ -f "$file" ] && echo "--- $file:" && cat "$file"
    done
}
# What ProgramOnX.sh's fail tells; a script that has more to tell defines its own.
tell_the_logs() {
    tell_the_host_and_stalls
}
