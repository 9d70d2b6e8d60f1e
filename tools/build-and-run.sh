#!/usr/bin/env bash
# Installs what is needed, builds the plug-in and Corpusmaker, installs them for
# the current user and starts the stand-alone Sonaplex Pro.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh

prefix=${PREFIX:-$HOME/.local}
build_dir=${SONAPLEX_BUILD_DIR:-build}

# The offline host renders the demonstration below, so it is built even without the tests.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONAPLEX_BUILD_TESTS=OFF \
      -DSONAPLEX_BUILD_TOOLS_HOST=ON -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DSONAPLEX_VST3_INSTALL_DIR="$HOME/.vst3" -DSONAPLEX_LV2_INSTALL_DIR="$HOME/.lv2"
cmake --build "$build_dir" -j "$(nproc)"
cmake --install "$build_dir"

# The library browser's catalogue thumbnails, drawn by the artwork generator into the shared
# thumbnails folder ($XDG_DATA_HOME, or ~/.local/share, then the product path).
thumbnails_dir="${XDG_DATA_HOME:-$HOME/.local/share}/Vantric/Sonaplex/Library/Thumbnails"
"$build_dir/tools/artwork/sonaplex_artwork_generator" "$thumbnails_dir" --group thumbnails

echo "Installed: $prefix/bin/Corpusmaker, $prefix/bin/Sonaplex Pro, ~/.vst3/Sonaplex Pro.vst3, ~/.lv2/Sonaplex Pro.lv2"

# A demonstration: a library built from Debian's sonic-pi sounds, then the amen loop rendered
# through the installed VST3 with that library restored on all four voices from a saved state.
samples=/usr/share/sonic-pi/samples
corpus_build=$build_dir/tools/corpus_build/corpus_build
plugin_host=$build_dir/tools/plugin_host/sonaplex_plugin_host
vst3_bundle="$HOME/.vst3/Sonaplex Pro.vst3"
# The plug-in's own library root: $XDG_DATA_HOME (or ~/.local/share), then the product path.
library_root="${XDG_DATA_HOME:-$HOME/.local/share}/Vantric/Sonaplex/Library/Sonaplex Libraries"
library_name="Sonic Pi Demo"
demo_dir=$build_dir/demo
demo_output=$(realpath -m "$demo_dir/amen-through-sonaplex.wav")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sounds" "$demo_dir" "$library_root"

# Drum loops and ambiences long enough to be analysed; the library is made for 48 kHz.
for sound in loop_amen loop_breakbeat loop_compus drum_roll ambi_choir ambi_piano ambi_drone ambi_glass_rub; do
    sox "$samples/$sound.flac" -r 48000 -c 1 -b 24 "$work/sounds/$sound.wav"
done
sox "$samples/loop_amen.flac" -r 48000 -c 2 -b 24 "$work/input.wav"

# The demo library is this script's own: a fresh build replaces the last one.
rm -rf "${library_root:?}/$library_name"
"$corpus_build" --folder "$work/sounds" --name "$library_name" --rates 48000 --root "$library_root"

"$plugin_host" render VST3 "$vst3_bundle" --state-library "$library_root/$library_name" \
    --input "$work/input.wav" --output "$demo_output"

levels=$(sox "$demo_output" -n stats 2>&1)
rm -rf "$work"
trap - EXIT
echo "Demo library: $library_root/$library_name"
echo "Demo render:  $demo_output"
echo "  peak $(awk '/^Pk lev dB/ { print $4 }' <<<"$levels") dBFS, RMS $(awk '/^RMS lev dB/ { print $4 }' <<<"$levels") dBFS"

if [ -n "${DISPLAY:-}" ] && [ -z "${SONAPLEX_NO_RUN:-}" ]; then
    exec "$prefix/bin/Sonaplex Pro"
fi
