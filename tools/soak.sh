#!/usr/bin/env bash
# Builds everything with the tests, as tools/test.sh does, and runs the soak: the tests labelled
# "soak", the suite's long repetitions (the Ardour exports at SONAPLEX_ARDOUR_SOAK_RUNS runs a side,
# whose down rate is weighed against Ardour's own). Arguments go to ctest (e.g. -R Vst3).
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh

build_dir=${SONAPLEX_TEST_BUILD_DIR:-build-test}
jobs=${SONAPLEX_JOBS:-$(nproc)}

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONAPLEX_BUILD_TESTS=ON -DSONAPLEX_SOAK_TESTS=ON
cmake --build "$build_dir" -j "$jobs"

cd "$build_dir"
ctest --output-on-failure --no-tests=error -j "$jobs" --label-regex soak "$@"
