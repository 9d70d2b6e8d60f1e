#!/bin/sh
# The logs folder's disk answers otherwise than "yes" (full, nearly full, read-only: disk-answers.sh,
# in a private mount namespace) while the error log is switched on, and the host makes an instance,
# which logs an error record, deletes it, unloads the plug-in and ends: it must end with status 0,
# not be killed (a store into a mapped page the full disk has no block for is a SIGBUS), leave no
# spool whose blocks were not all taken, and the log must still begin with what it held before. A
# disk that cannot hold a spool, and a record that could not be written, are each told once on
# standard error.
# Exits 77 (skipped) where no mount namespace can be made (root).
#   usage: LogsFolderDiskAnswers.sh HOST DISK_ANSWERS VST3|LV2 BUNDLE [LV2 URI]
set -u
host=$1
disk_answers=$2
shift 2
logs="$XDG_DATA_HOME/Vantric/TessivPlayer/Logs"
log="$logs/TA_ErrorLog.log"
run_limit=${SONAPLEX_WAIT_SECONDS:-60}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"; rm -f "$log" "$logs"/.sonaplex-log-spool-*' EXIT
mkdir -p "$logs" || exit 1
rm -f "$logs"/.sonaplex-log-spool-*
earlier='INFO - earlier (1) a line the log held before this run'
printf '%s\r\n' "$earlier" >"$log"
cp "$log" "$work/earlier"

if ! unshare -m --propagation private true 2>/dev/null; then
    echo "skipped: no private mount namespace can be made here" >&2
    exit 77
fi

# Runs inside the namespace, with the folder's disk answering as asked; what it finds there is
# gone afterwards, so it looks at the folder itself.
cat >"$work/inside.sh" <<'INSIDE'
logs=$1; log=$2; earlier=$3; work=$4; limit=$5; host=$6
shift 6
timeout "$limit" "$host" crash "$@" --fault none >"$work/host.out" 2>"$work/host.err"
echo "status $?" >"$work/found"
for spool in "$logs"/.sonaplex-log-spool-*; do
    [ -e "$spool" ] || continue
    echo "spool $(stat -c '%b %B %s' "$spool") $(basename "$spool")" >>"$work/found"
done
head -c "$(wc -c <"$earlier")" "$log" | cmp -s - "$earlier" && echo "earlier intact" >>"$work/found"
cp "$log" "$work/log"
INSIDE

failures=0
fail() {
    echo "FAIL: $*" >&2
    for file in found host.out host.err log; do
        [ -f "$work/$file" ] && echo "--- $file:" >&2 && cat "$work/$file" >&2
    done
    failures=$((failures + 1))
}

for answer in full tight:64 readonly; do
    rm -f "$work/found" "$work/host.out" "$work/host.err" "$work/log"
    "$disk_answers" "$answer" "$logs" sh "$work/inside.sh" "$logs" "$log" "$work/earlier" "$work" "$run_limit" "$host" "$@"
    status=$(sed -n 's/^status //p' "$work/found" 2>/dev/null)
    case "$status" in
        0) ;;
        124) fail "$answer: the host did not end within $run_limit s" ;;
        135) fail "$answer: the host was killed by SIGBUS" ;;
        *) fail "$answer: the host ended with status ${status:-none}" ;;
    esac
    grep -q '^earlier intact$' "$work/found" || fail "$answer: the log no longer begins with what it held before"
    # A spool whose blocks were not all taken is a trap for the next process that maps it.
    while read -r kind blocks unit size name; do
        [ "$kind" = spool ] || continue
        [ $((blocks * unit)) -ge "$size" ] || fail "$answer: a sparse spool was left: $name ($blocks blocks of $unit for $size bytes)"
        case $name in *.new) fail "$answer: an unfinished spool was left: $name" ;; esac
    done <"$work/found"
    told=$(grep -c 'not kept for after a crash' "$work/host.err")
    [ "$told" -le 1 ] || fail "$answer: the disk's state was told $told times"
    # A record that could not be written is told once, at the end, not at each try.
    unwritten=$(grep -c 'not written to' "$work/host.err")
    [ "$unwritten" -le 1 ] || fail "$answer: the unwritten record was told $unwritten times"
    case $answer in
        tight:*) grep -q 'HostStateChunk' "$work/log" || fail "$answer: the record did not reach the log, though it fits" ;;
        readonly) [ "$told" -eq 1 ] && [ "$unwritten" -eq 1 ] || fail "$answer: that the disk took neither spool nor record was not told" ;;
        *) [ "$told" -eq 1 ] || fail "$answer: that no spool could be kept was not told" ;;
    esac
    [ "$status" = 0 ] && echo "$answer: the host ended with status 0; told: $(grep -h 'not kept for after a crash' "$work/host.err")"
done
# The real folder is untouched by the namespace's disk.
cmp -s "$log" "$work/earlier" || fail "the real log changed"
[ "$failures" -eq 0 ] || exit 1
echo "under each disk answer the host ended cleanly and the log kept what it held"
