#!/usr/bin/env bash
# The demonstration library "Sonic Pi Demo" and its render, as the set-up command makes them:
# Debian's sonic-pi sounds converted into a lasting folder of the user's data folder, beside the
# libraries root, analysed into the library, then the amen loop rendered through the VST3 with
# that library restored on all four voices. Every run rebuilds the sounds and the library whole.
#
# usage: make-demo.sh BUILD_DIR VST3_BUNDLE [OUTPUT_DIR]
#   BUILD_DIR holds tools/corpus_build and tools/plugin_host; the render goes to OUTPUT_DIR
#   (default BUILD_DIR/demo). The data folder is $XDG_DATA_HOME, else ~/.local/share.
set -euo pipefail

build_dir=$1
vst3_bundle=$2
output_dir=${3:-$build_dir/demo}

samples=/usr/share/sonic-pi/samples
corpus_build=$build_dir/tools/corpus_build/corpus_build
plugin_host=$build_dir/tools/plugin_host/sonaplex_plugin_host
# The plug-in's own folders: $XDG_DATA_HOME (or ~/.local/share), then the product path.
library_base="${XDG_DATA_HOME:-$HOME/.local/share}/Vantric/Sonaplex/Library"
library_root="$library_base/Sonaplex Libraries"
library_name="Sonic Pi Demo"
# The library names its sounds by their full paths: they live as long as the library does.
sounds="$library_base/Demo Sounds/$library_name"
demo_output=$(realpath -m "$output_dir/amen-through-sonaplex.wav")

work=$(mktemp -d)
# A rebuild that fails (a full, read-only or failing disk) leaves the last demo as it was: the new
# sounds are made beside the old ones and take their place only for the build, which replaces the
# library whole or not at all; the old sounds go back should it fail.
fresh="$sounds.new"
kept="$sounds.old"
trap 'rm -rf "$work" "$fresh" 2>/dev/null || true' EXIT
rm -rf "${fresh:?}" "${kept:?}"
mkdir -p "$fresh" "$output_dir" "$library_root"

# Drum loops and ambiences long enough to be analysed. The library is made for both common device
# rates, 44.1 and 48 kHz, so it plays whichever the user's device runs at.
for sound in loop_amen loop_breakbeat loop_compus drum_roll ambi_choir ambi_piano ambi_drone ambi_glass_rub; do
    sox "$samples/$sound.flac" -r 48000 -c 1 -b 24 "$fresh/$sound.wav"
done
sox "$samples/loop_amen.flac" -r 48000 -c 2 -b 24 "$work/input.wav"

if [ -d "$sounds" ]; then mv "$sounds" "$kept"; fi
mv "$fresh" "$sounds"
if ! "$corpus_build" --folder "$sounds" --name "$library_name" --rates 44100,48000 --root "$library_root"; then
    rm -rf "${sounds:?}" || true
    if [ -d "$kept" ]; then mv "$kept" "$sounds"; fi
    echo "make-demo: the demo library could not be built; the last one is kept" >&2
    exit 1
fi
rm -rf "${kept:?}"

"$plugin_host" render VST3 "$vst3_bundle" --state-library "$library_root/$library_name" \
    --input "$work/input.wav" --output "$demo_output"

levels=$(sox "$demo_output" -n stats 2>&1)
echo "Demo library: $library_root/$library_name (sounds in $sounds)"
echo "Demo render:  $demo_output"
echo "  peak $(awk '/^Pk lev dB/ { print $4 }' <<<"$levels") dBFS, RMS $(awk '/^RMS lev dB/ { print $4 }' <<<"$levels") dBFS"
