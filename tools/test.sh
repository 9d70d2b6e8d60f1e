#!/usr/bin/env bash
# Installs what is needed, builds everything with the tests and runs the whole suite (the soak's
# long repetitions, label "soak", are tools/soak.sh's).
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh

build_dir=${SONAPLEX_TEST_BUILD_DIR:-build-test}
jobs=${SONAPLEX_JOBS:-$(nproc)}

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONAPLEX_BUILD_TESTS=ON
cmake --build "$build_dir" -j "$jobs"

cd "$build_dir"
ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 600 --label-exclude soak
