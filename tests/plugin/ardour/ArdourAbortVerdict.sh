#!/bin/sh
# Whether an Ardour run's abort was Ardour's own, judged from gdb's frames of the thread that
# aborted (its "#N ..." lines): prints why or why not, for the log, and exits 0 only when it was.
# It was when no frame is the plug-in's (its binary, or a source below SOURCE_ROOT) and either a
# frame passes through a path listed in ArdourOwnAborts.txt beside this script, one Ardour was
# seen to abort on without the plug-in, or glibc's allocator stopped the run on finding its heap
# broken. Ardour breaks its own heap without the plug-in (a fifth of the control runs under the
# heap checks, each found at another place), and a broken heap is found wherever it is next used,
# by any thread: that place tells nothing of who broke it, so such a run is judged by how often
# runs go down, not by where. The plug-in's frame, or any other crash on an unknown path, is never
# excused, and an excused run still counts as one that went down (ArdourAbortRate.sh weighs those
# against the control runs, and fails a plug-in that breaks the heap more often than Ardour does).
#
# usage: ArdourAbortVerdict.sh FRAMES_FILE SOURCE_ROOT
set -eu

frames=$1
source_root=$2
known_aborts="$(cd "$(dirname "$0")" && pwd)/ArdourOwnAborts.txt"

if ! grep -q '^#[0-9]' "$frames"; then
    echo "gdb read no frame of the thread that aborted"
    exit 1
fi
plugin_frame=$(grep '^#[0-9]' "$frames" | grep -m1 -F -e "Sonaplex Pro.so" -e "$source_root/") || true
if [ -n "$plugin_frame" ]; then
    echo "the thread that aborted runs through the plug-in: $plugin_frame"
    exit 1
fi
while IFS= read -r known; do
    case $known in '' | '#'*) continue ;; esac
    if grep '^#[0-9]' "$frames" | grep -qF -- "$known"; then
        echo "it aborted in Ardour's own $known, as Ardour does without the plug-in, with no frame of the plug-in"
        exit 0
    fi
done < "$known_aborts"
# The allocator's own frames at the top of the thread: the check that found the heap broken (an
# abort through malloc_printerr) or the fault of following a broken chunk's links.
heap_check=$(grep '^#[0-9]' "$frames" | sed -n '1,8p' |
    grep -m1 -E ' (in )?(malloc_printerr|unlink_chunk|_int_malloc|_int_free|_int_realloc|malloc_consolidate) \(' |
    sed 's/^#[0-9]* *\(0x[0-9a-f]* in \)\{0,1\}//') || true
if [ -n "$heap_check" ]; then
    echo "glibc's allocator found its heap broken ($heap_check), where the heap was next used, not where it was broken; with no frame of the plug-in it is weighed by how often runs go down"
    exit 0
fi
# The first frames above glibc's own, which say where.
echo "it aborted on a path Ardour was never seen to abort on without the plug-in: $(grep '^#[0-9]' "$frames" | grep -v -E ' at \.{1,2}/(nptl|sysdeps|stdlib|malloc)/' | sed -n '1,5p' | tr '\n' ' ')"
exit 1
