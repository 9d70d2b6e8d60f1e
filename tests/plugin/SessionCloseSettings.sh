#!/bin/sh
# A host closes a session of sixteen instances (session-close mode, see HostSessionClose.cpp) in a
# throw-away home whose settings file answers, or answers nothing at all: strace holds every call
# on it, as a network mount gone holds them. Either way each instance is made and deleted, the
# plug-in unloaded and the host ended within the run's bound, and the settings the file held are
# all still there afterwards: no instance's default was written over them.
#
# usage: SessionCloseSettings.sh HOST answering|held VST3|LV2 BUNDLE [LV2 URI]
set -eu

host=$1
disk=$2
shift 2
run_limit=${SONAPLEX_RUN_SECONDS:-300}

home=$(mktemp -d "${TMPDIR:-/tmp}/sonaplex-session-close.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
settings="$XDG_CONFIG_HOME/Vantric/Sonaplex Pro/settings.dat"
mkdir -p "$(dirname "$settings")" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
held="$XDG_CONFIG_HOME/held"
printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<config RunTourOnOpen="2" send_crash_reports="0" library_directory="%s/Mine"/>\n' "$home" > "$held"
cp "$held" "$settings"

fail() {
    echo "FAIL: $*" >&2
    [ -f "$home/host.log" ] && cat "$home/host.log" >&2
    exit 1
}

status=0
case $disk in
    answering)
        timeout -k 10 "$run_limit" "$host" session-close "$@" --instances 16 > "$home/host.log" 2>&1 || status=$?
        ;;
    held)
        # The host runs under strace from its first call: the settings file never answers while it runs.
        timeout -k 10 "$run_limit" strace -f -qq -P "$settings" -e trace=all -e inject=all:delay_enter=600s -o "$home/strace.log" \
            "$host" session-close "$@" --instances 16 > "$home/host.log" 2>&1 || status=$?
        grep -qF "\"$settings\"" "$home/strace.log" || fail "nothing looked at the held settings file"
        ;;
    *)
        fail "no disk named $disk"
        ;;
esac

cat "$home/host.log"
[ "$status" -ne 124 ] || fail "the host did not end within $run_limit s with the settings file $disk"
[ "$status" -eq 0 ] || fail "the host failed (status $status) with the settings file $disk"
grep -q "^deleted 16 instances" "$home/host.log" || fail "the host did not delete its instances"
cmp -s "$held" "$settings" || fail "the settings file changed: $(cat "$settings")"
echo "sixteen instances made and deleted, the host ended, and the settings file kept what it held ($disk)"
