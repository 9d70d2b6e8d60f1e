#!/usr/bin/env bash
# Checks, after the set-up command has returned, that the demonstration library "Sonic Pi Demo"
# still works for a new user: every sound its databases name (hashcodeTOfilename.fileURL, read
# with sqlite3) is a file that exists, it has analysis data for 44.1 and 48 kHz, its
# NewSamplesPath.txt names an existing folder, and a new host process restoring the library on all
# four voices before it prepares (as DAWs do) renders the amen loop audibly at both rates.
#
# usage: check-demo.sh PLUGIN_HOST VST3_BUNDLE
#   The data folder is $XDG_DATA_HOME, else ~/.local/share, as for the plug-in.
set -euo pipefail

plugin_host=$1
vst3_bundle=$2
library_name="Sonic Pi Demo"
library="${XDG_DATA_HOME:-$HOME/.local/share}/Vantric/Sonaplex/Library/Sonaplex Libraries/$library_name"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ -d "$library" ] || fail "no demo library at $library"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

find "$library/Clustering" -type f -name 'Clustered_*_256.db' > "$work/databases"
[ -s "$work/databases" ] || fail "the demo library has no database"
# Both common device rates: the demo plays whichever the user's device runs at.
for rate in 44100 48000; do
    [ -f "$library/Clustering/$rate/Clustered_${rate}_256.db" ] || fail "the demo library has no analysis data for $rate Hz"
done

sounds=0
while IFS= read -r database; do
    # The silence entry (1111111) names no file.
    sqlite3 -readonly "$database" "SELECT fileURL FROM hashcodeTOfilename WHERE hashcodeInt != 1111111;" > "$work/urls" ||
        fail "$database cannot be read"
    [ -s "$work/urls" ] || fail "$database names no sound"

    while IFS= read -r url; do
        [ -f "$url" ] || fail "$database names \"$url\", which does not exist"
        sounds=$((sounds + 1))
    done < "$work/urls"
done < "$work/databases"

samples_path=$(cat "$library/NewSamplesPath.txt")
[ -d "$samples_path" ] || fail "NewSamplesPath.txt names \"$samples_path\", which does not exist"

# A new process restores the library by name, as a host restores a session, then prepares at
# each common device rate; the host itself fails on silent or non-finite output.
levels=""
for rate in 44100 48000; do
    sox /usr/share/sonic-pi/samples/loop_amen.flac -r "$rate" -c 2 -b 24 "$work/input-$rate.wav"
    "$plugin_host" render VST3 "$vst3_bundle" --state-library "$library_name" --restore-before-prepare \
        --input "$work/input-$rate.wav" --output "$work/output-$rate.wav" --timeout-ms 120000 ||
        fail "the render at $rate Hz with the demo library restored failed"

    rms=$(sox "$work/output-$rate.wav" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }')
    awk -v rms="$rms" 'BEGIN { exit !(rms != "-inf" && rms + 0 > -60) }' || fail "the render at $rate Hz is silent (RMS $rms dBFS)"
    levels="$levels, at $rate Hz RMS $rms dBFS"
done

echo "demo library: $sounds sounds, every one on disk; a new host renders it$levels"
