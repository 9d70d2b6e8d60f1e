#!/bin/sh
# The settings folder (with the presets in it) and the logs folder stop answering, as a network home whose server went away, while an instance is at work; the host
# makes another, whose settings look and opening's preset look go to the stalled folders, hands it
# bytes that are no state (an error record for the log writer), and deletes both (end-walk mode,
# see HostWalk.cpp). Deleting the last instance is JUCE's shutdown, in which every disk thread of
# the module is waited for: the settings writer, the log writer and the disk looks each give a
# call on the disk a second from when that call began, so that in this order they end within about
# one second in all (measured: 1.0 s), not a second each. The call may not be held on the disk past
# maxEndMs, well under the three seconds of a full wait each. The host then
# unloads the plug-in and ends by its own word once the folders answer, and the error record is in
# the log.
# Exits 77 (skipped) where no mount namespace can be made or the folders cannot be stalled (root).
#
# usage: EndOverStalledFolders.sh HOST STALL_FS VST3|LV2 BUNDLE [LV2 URI]
set -eu
. "$(dirname "$0")/../support/StalledFolders.sh"
use_own_home

# The end's claim is about a second in all; this leaves a second more for a busy machine's waits
# on anything the stall holds.
max_end_ms=2200
record='ERROR - vesk_plugin/common/HostStateChunk'

mkdir -p "$user_data/Library/Presets/main" "$logs"
: > "$error_log"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config RunTourOnOpen="2"/>\n' > "$settings"

work="$HOME/end"
mkdir -p "$work"

mkfifo "$work/in"
"$host" end-walk "$@" < "$work/in" > "$work/host.out" 2>&1 & pid=$!
exec 8> "$work/in"
wait_until "$run_limit" "the host did not make its first instance" says "walk: made"

for path in "$user_data" "$logs"; do
    stall_folder "$path" "$path"
done
release_stalls_later $((run_limit * 2))

echo go >&8
wait_until "$run_limit" "the host did not get through deleting and unloading while the folders stalled" says "walk: unloaded"
for n in 1 2; do
    held=$(sed -n 's/^held \([0-9]*\).*/\1/p' "$work/stall-$n.status")
    [ "${held:-0}" -gt 0 ] || fail "nothing waited on stalled folder $n: the test stalled nothing the plug-in used there"
done

# "walk: delete the last <ms> slept <ms> on the disk <ms>"
line=$(grep '^walk: delete the last ' "$work/host.out")
end_ms=$(echo "$line" | sed -n 's/.* on the disk \([0-9]*\)$/\1/p')
[ -n "$end_ms" ] || fail "the host did not time deleting the last instance"
[ "$end_ms" -le "$max_end_ms" ] || fail "deleting the last instance was held on the stalled folders $end_ms ms, over the end's bound of $max_end_ms ms"

release_stalls_and_wait
echo end >&8
await_exit "$pid" "the host did not end once the folders answered again" || fail "the host failed (status $?)"
exec 8>&-
says PASS || fail "the host did not pass"

# The record the log writer was left holding is written once its folder answers, by its thread or
# by the next process that logs.
logged() {
    grep -qF "$record" "$error_log"
}
if ! logged; then
    next=$("$host" crash "$@" --fault none 2>&1) || fail "the next process failed: $next"
fi
logged || fail "the error record queued at the end was not written once the logs folder answered: $(cat "$error_log")"
grep '^walk: ' "$work/host.out" | tr '\n' ';'
echo
echo "deleting the last instance over two stalled folders was held $end_ms ms on the disk (at most $max_end_ms)"
