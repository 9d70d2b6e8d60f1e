#!/usr/bin/env bash
# Installs what is needed, builds the plug-in and Corpusmaker, installs them for
# the current user and starts the stand-alone Sonaplex Pro.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh

prefix=${PREFIX:-$HOME/.local}
build_dir=${SONAPLEX_BUILD_DIR:-build}

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONAPLEX_BUILD_TESTS=OFF \
      -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build "$build_dir" -j "$(nproc)"
cmake --install "$build_dir"

echo "Installed: $prefix/bin/Corpusmaker, $prefix/bin/Sonaplex Pro, ~/.vst3/Sonaplex Pro.vst3, ~/.lv2/Sonaplex Pro.lv2"

if [ -n "${DISPLAY:-}" ] && [ -z "${SONAPLEX_NO_RUN:-}" ]; then
    exec "$prefix/bin/Sonaplex Pro"
fi
