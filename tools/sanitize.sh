#!/usr/bin/env bash
# Builds and runs the unit tests under a sanitizer: thread (default) or address (with UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-thread}
./tools/install-deps.sh

build_dir="build-$kind-sanitizer"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DSONAPLEX_BUILD_TESTS=ON -DSONAPLEX_SANITIZER="$kind"
cmake --build "$build_dir" -j "$(nproc)"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export ASAN_OPTIONS="detect_leaks=1 halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
cd "$build_dir"
# Only our unit tests: the plug-in host checks load shared objects that are not instrumented alike.
ctest --output-on-failure --no-tests=error -j "$(nproc)" -E '^PluginHost\.'
