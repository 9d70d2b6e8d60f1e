#!/bin/sh
# Runs the preset manager's operations under strace and checks that the message thread names no
# file of the preset library (the test home's presets folder, the trash) between the marks the
# test leaves: listings and changes are the disk looks' thread's.
# Usage: PresetManagerMessageThreadTrace.sh <preset_windows_tests>
set -eu
tests="$1"

# In an address-sanitizer build, LeakSanitizer looks for leaks at exit by stopping the process's
# threads with ptrace, which a process strace already traces cannot allow: here the leak check is
# off and every other check stays on. The same test runs untraced among the unit tests
# (PresetFileOperationsTest), where its leaks are checked.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS }detect_leaks=0"
export ASAN_OPTIONS

work=$(mktemp -d "${TMPDIR:-/tmp}/preset-trace.XXXXXX")
trap 'rm -rf "$work"' EXIT

strace -f -qq -e trace=%file -o "$work/trace" "$tests" \
    --gtest_filter=PresetFileOperationsTest.TheMessageThreadLeavesTheDiskToTheLooksThroughEveryOperation > "$work/out" 2>&1 || {
    cat "$work/out"
    echo "FAIL: the test failed under strace"
    exit 1
}

tid=$(sed -n 's/^message thread: \([0-9]*\)$/\1/p' "$work/out")
[ -n "$tid" ] || { cat "$work/out"; echo "FAIL: the test did not name its message thread"; exit 1; }

# The message thread's calls between the marks.
awk -v tid="$tid" '
    $1 == tid && /sonaplex-trace-mark\/begin/ { on = 1; next }
    $1 == tid && /sonaplex-trace-mark\/end/ { on = 0; seen = 1 }
    on && $1 == tid { print }
    END { if (!seen) print "NO END MARK" }
' "$work/trace" > "$work/message-thread"

if grep -q "NO END MARK" "$work/message-thread"; then
    echo "FAIL: no end mark in the trace"
    exit 1
fi

calls=$(wc -l < "$work/message-thread")
library=$(grep -E '/Presets/|/Trash/|Dropped\.preset|Dark\.preset' "$work/message-thread" || true)
looks=$(awk -v tid="$tid" '$1 != tid && /\/Presets\//' "$work/trace" | wc -l)

echo "message thread $tid: $calls file-system calls between the marks; other threads: $looks calls naming the presets folder"

if [ -n "$library" ]; then
    echo "FAIL: the message thread looked at the preset library:"
    echo "$library" | head -40
    exit 1
fi

# The operations did reach the disk, from another thread.
[ "$looks" -gt 0 ] || { echo "FAIL: no thread looked at the presets folder"; exit 1; }
echo "PASS"
