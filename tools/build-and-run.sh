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

# A demonstration: a library built from Debian's sonic-pi sounds, kept in the data folder, then
# the amen loop rendered through the installed VST3 with that library restored on all four voices.
./tools/make-demo.sh "$build_dir" "$HOME/.vst3/Sonaplex Pro.vst3"

if [ -n "${DISPLAY:-}" ] && [ -z "${SONAPLEX_NO_RUN:-}" ]; then
    exec "$prefix/bin/Sonaplex Pro"
fi
