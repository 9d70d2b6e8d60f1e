#!/usr/bin/env bash
# Builds and runs the unit tests under a sanitizer: thread (default) or address (with UBSan).
# Reports from inside third-party libraries are suppressed by tools/sanitizers/*.supp, each
# entry naming its library and why; everything of ours stays reported.
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-thread}
./tools/install-deps.sh

build_dir="build-$kind-sanitizer"
jobs=${SONAPLEX_JOBS:-$(nproc)}
# -O1 with line tables: what the sanitizers need for fast runs and readable stacks, compiled in
# far less time than -O2 with full debug information.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
      -DSONAPLEX_BUILD_TESTS=ON -DSONAPLEX_SANITIZER="$kind"
cmake --build "$build_dir" -j "$jobs"

suppressions="$PWD/tools/sanitizers"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$suppressions/thread.supp"
# The runtime finds a loaded module's thread-locals by __tls_get_addr and a guess at glibc's block
# header; where a block happens to lie 16 bytes into a page the guess reads the allocator's own
# header, and the leak check's tracer faults on the range it makes up ("Tracer caught signal 11",
# seen in 1 of 12 runs of a test whose module's thread runs to the end). Without it the check
# does not scan those thread-locals: a block only they hold is reported, never one hidden.
export ASAN_OPTIONS="detect_leaks=1 halt_on_error=1 intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$suppressions/leak.supp print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
# Instrumented programs run several times slower: the shell tests' waits grow alike, as do the
# tests' bounds in this build (sonaplex_scale_timeouts_for_sanitizers).
export SONAPLEX_WAIT_SECONDS=180 SONAPLEX_RUN_SECONDS=900
# The thread sanitizer reads an X shared-memory image attached where a finished thread's stack was
# as racing with that thread (cmake/run-under-xvfb.sh): its X servers run without them.
[ "$kind" = thread ] && export SONAPLEX_X_WITHOUT_SHM=1
cd "$build_dir"
# Our unit tests; of the plug-in host's checks, which load shared objects not instrumented alike,
# only the thread pairs (last pass), whose host and plug-in are both built here.
# Whole programs that shut JUCE down close their X display, and Mesa unloads its driver with it:
# what the driver keeps is then reported from a module without a name, which no suppression can
# match. Those (every walk of the stand-alone program, each named PART.Standalone..., among them,
# and the test host's whole sessions, whose plug-in shuts its JUCE down with its last instance)
# run with the leak check off; every other check stays on, and the unit tests, which
# keep their display to the end, check leaks too. A program's capture is checked in the same run.
# So do the walks whose program a slow disk's strace holds: the leak check cannot run under ptrace.
programs='^[A-Za-z]+\.Standalone|^Editor\.(Vst3Host|Vst3FirstOpeningCapture|Lv2Host|HostEditor)|^Corpusmaker\.EndsOnQuitSignals|^WholeSession\.|^Corpusmaker\.CommandLineBuildIntoASlowDisk$|^FaultWalk\..*Slow'
# Every pass runs whatever the one before it found; the exit status says whether any failed.
failed=
ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 1800 -E "^PluginHost\.|$programs" || failed="$failed unit-tests"
# Half as many at once: each is a whole program with its X server, several threads each.
ASAN_OPTIONS="detect_leaks=0 halt_on_error=1" \
    ctest --output-on-failure --no-tests=error -j "$(( (jobs + 1) / 2 ))" --timeout 1800 -R "$programs" || failed="$failed whole-programs"
# The test host's thread pairs: the host and the plug-in are both built with the sanitizer here, so
# what host threads making and freeing components, controllers, instances and user interfaces at
# once do to each other is checked, back to back and paced, over several rounds (more with
# SONAPLEX_PAIR_ROUNDS); and the host's UI thread, which an editor makes the message thread, beside
# a host thread building. Whole programs again: the leak check stays off, every other check on.
pairs='^PluginHost\.(Vst3|Lv2)(HostThreadsMakingAndFreeingEveryPairOfKinds|UiThreadAndAHostThreadBuildingAtOnce)'
ASAN_OPTIONS="detect_leaks=0 halt_on_error=1" \
    ctest --output-on-failure --no-tests=error -j "$(( (jobs + 1) / 2 ))" --timeout 3600 -R "$pairs" \
          --repeat until-fail:"${SONAPLEX_PAIR_ROUNDS:-3}" || failed="$failed thread-pairs"
if [ -n "$failed" ]; then
    echo "sanitize.sh $kind: failed:$failed" >&2
    exit 1
fi
echo "sanitize.sh $kind: every pass passed"
