#!/bin/sh
# The libraries folder stops answering (stall-fs.py, a file system of the test's own mounted over
# it in a private mount namespace) while a host makes and deletes instances, one a round, each
# restored from a state that names a library in that folder on every voice (our test host's churn
# mode). The library loaders held there by deleted instances stay within the plug-in's bound
# however many rounds go by, and so do all of the process's threads; once the folder answers
# again every loader ends, and the host ends by its own word, with status 0.
# Exits 77 (skipped) where no mount namespace can be made or the folder cannot be stalled (root).
#
# usage: LoadersWhileLibrariesStall.sh HOST STALL_FS VST3|LV2 BUNDLE [LV2 URI]
set -eu
. "$(dirname "$0")/../support/StalledFolders.sh"
use_own_home

rounds=20
# The plug-in's bound on loaders left held by a stalled disk (LibraryLoader::maxLeftBehind, 8),
# and the loaders of the one instance alive at a time (one a voice, 4), which may all have begun
# their reads before the bound was reached.
max_loaders=$((8 + 4))
# What the process may add to the threads it had before the stall, whatever the rounds: the held
# loaders, the disk looks' own bound (DiskLook::maxLeftBehind, 8) and a few the host and JUCE keep.
max_added_threads=$((max_loaders + 8 + 6))

mkdir -p "$libraries/Rust Choir" "$XDG_CONFIG_HOME"
work="$HOME/churn"
mkdir -p "$work"

mkfifo "$work/in"
"$host" churn "$@" --state-library "$libraries/Rust Choir" --rounds $rounds --instances 1 --await-disk \
    < "$work/in" > "$work/host.out" 2>&1 & pid=$!
exec 8> "$work/in"
wait_until "$run_limit" "the host did not make the state" says "churn: ready"

stall_folder "$libraries" "the libraries folder"
release_stalls_later $((run_limit * 2))

before=$(ls /proc/"$pid"/task | wc -l)
echo go >&8
wait_until "$run_limit" "the host did not get through $rounds rounds while the libraries folder stalled" says "churn: awaiting the disk"
held=$(sed -n 's/^held \([0-9]*\).*/\1/p' "$work/stall-1.status")
[ "${held:-0}" -gt 0 ] || fail "nothing waited on the stalled libraries folder: the test stalled nothing the plug-in used"

# Each round's line: "...; threads T, loaders L".
most_loaders=$(sed -n 's/^round .*, loaders \([0-9]*\)$/\1/p' "$work/host.out" | sort -n | tail -n 1)
most_threads=$(sed -n 's/^round .*; threads \([0-9]*\),.*$/\1/p' "$work/host.out" | sort -n | tail -n 1)
[ -n "$most_loaders" ] && [ -n "$most_threads" ] || fail "the host did not count its threads"
[ "$most_loaders" -le $max_loaders ] || fail "$most_loaders loader threads were left over $rounds rounds (at most $max_loaders)"
[ "$most_threads" -le $((before + max_added_threads)) ] \
    || fail "the threads grew from $before to $most_threads over $rounds rounds (at most $max_added_threads more)"

release_stalls_and_wait
echo answers >&8
status=0
await_exit "$pid" "the host did not end once the libraries folder answered again" "$run_limit" || status=$?
exec 8>&-
cat "$work/host.out"
[ "$status" -eq 0 ] || fail "the host failed (status $status)"
says "churn: loaders ended" || fail "the loaders did not end once the libraries folder answered"
echo "at most $most_loaders loaders and $most_threads threads (from $before) over $rounds rounds while the libraries folder stalled"
