#!/bin/sh
# Whether an Ardour run's abort was Ardour's own, judged from gdb's frames of the thread that
# aborted (its "#N ..." lines): prints why or why not, for the log, and exits 0 only when it was.
# It was when no frame is the plug-in's (its binary, or a source below SOURCE_ROOT) and a frame
# passes through a path listed in ArdourOwnAborts.txt beside this script, one Ardour was seen to
# abort on without the plug-in. A heap the plug-in corrupted aborts where the heap is next freed,
# often in Ardour's objects: the plug-in's frame or an unknown path is never excused, and an
# excused run still counts as one that went down (ArdourAbortRate.sh weighs those).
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
echo "it aborted on a path Ardour was never seen to abort on without the plug-in: $(grep '^#[0-9]' "$frames" | sed -n '8,12p' | tr '\n' ' ')"
exit 1
