#!/bin/sh
# One folder of the user's gives one disk answer (full, tight:KIB, readonly, failing, stalled:SECONDS,
# slow:MICROSECONDS; see ../support/UnderDiskAnswer.sh) for a whole run of a host (run by
# cmake/run-under-xvfb.sh: a private X server, a throw-away HOME): our test host (cycles mode, see
# HostCycles.cpp) makes, restores with a library, plays, saves and deletes instance after instance,
# each of its calls within its bound, restores bytes that are no state (an error record for the
# logs), and unloads the plug-in. The host must end by its own word (status 0, PASS); the settings
# file, the preset, the library and the earlier log lines there before must be byte-identical after
# (the log may only grow); no more than one line of the host's output and the log may tell what the
# disk refused; and over the cycles neither the threads nor the resident memory of the host may
# grow (from /proc/<pid>/status after each cycle, the first cycle left out as the one that fills
# what is made once).
#
# usage: FaultWalk.sh HOST CORPUS_BUILD DISK_ANSWERS STALL_FS settings|presets|libraries|logs|all ANSWER
#                     CYCLES [--editor] VST3|LV2 BUNDLE [LV2 URI]
# "all" walks the four folders one after another, each in a home of its own.
set -eu
host=$1; corpus_build=$2; disk_answers=$3; stall_fs=$4; folder=$5; answer=$6; cycles=$7
shift 7
if [ "$folder" = all ]; then
    top=$HOME
    for one in settings presets libraries logs; do
        mkdir -p "$top/$one"
        HOME="$top/$one" XDG_CONFIG_HOME="$top/$one/.config" XDG_DATA_HOME="$top/$one/.local/share" XDG_CACHE_HOME="$top/$one/.cache" \
            sh "$0" "$host" "$corpus_build" "$disk_answers" "$stall_fs" "$one" "$answer" "$cycles" "$@" || exit $?
    done
    exit 0
fi
editor=
if [ "${1:-}" = "--editor" ]; then editor=--editor; shift; fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/ProgramOnX.sh"

path=$(user_folder "$folder") || { echo "no folder named $folder" >&2; exit 2; }
work="$HOME/walk"
mkdir -p "$work" "$presets/main" "$libraries" "$logs"
tell_the_logs() {
    for file in host.out answer.err; do
        [ -f "$work/$file" ] && echo "--- $file:" && tail -n 60 "$work/$file"
    done
    echo "--- the error log:"
    tail -n 20 "$error_log" 2> /dev/null || true
}

# What a user has there: the settings (the tour seen), a preset, a library, an earlier log line.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config RunTourOnOpen="2"/>\n' > "$settings"
printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<current marker="kept"/>\r\n' > "$presets/main/Kept.preset"
mkdir -p "$work/sounds"
for pitch in 220 330; do
    sox -n -r 48000 -c 1 -b 24 "$work/sounds/tone-$pitch.wav" synth 3 sine "$pitch"
done
"$corpus_build" --folder "$work/sounds" --name "Walk Kit" --rates 48000 --root "$libraries" > "$work/build.out" 2>&1 \
    || fail "the library could not be built: $(cat "$work/build.out")"
echo "an earlier session's line" > "$error_log"

# Every file of the user's, by its digest (the error log apart: it may grow).
digests() {
    find "$XDG_CONFIG_HOME/Vantric" "$XDG_DATA_HOME/Vantric" -type f ! -name .disk-answers-fill ! -path "$error_log" -exec sha256sum {} + 2> /dev/null | LC_ALL=C sort -k2
}
digests > "$work/before"
cp "$error_log" "$work/log-before"

case $answer in
    full | tight:* | readonly) inside=1 ;; # the answer's disk is gone once the command ends
    *) inside= ;;
esac
export FAULT_WALK_WORK="$work" FAULT_WALK_INSIDE="$inside" FAULT_WALK_LOG="$error_log"
set +e
# shellcheck disable=SC2016 # expanded by the inner shell
sh "$here/../support/UnderDiskAnswer.sh" "$disk_answers" "$stall_fs" "$answer" "$path" sh -c '
    "$@" > "$FAULT_WALK_WORK/host.out" 2>&1
    echo $? > "$FAULT_WALK_WORK/status"
    if [ -n "$FAULT_WALK_INSIDE" ]; then
        find "$XDG_CONFIG_HOME/Vantric" "$XDG_DATA_HOME/Vantric" -type f ! -name .disk-answers-fill ! -path "$FAULT_WALK_LOG" -exec sha256sum {} + 2> /dev/null | LC_ALL=C sort -k2 > "$FAULT_WALK_WORK/after"
        cp "$FAULT_WALK_LOG" "$FAULT_WALK_WORK/log-after" 2> /dev/null || true
    fi
' walk env MALLOC_ARENA_MAX=1 "$host" cycles "$@" --cycles "$cycles" --state-library "Walk Kit" $editor > "$work/answer.err" 2>&1
ran=$?
set -e
[ "$ran" -eq 77 ] && { cat "$work/answer.err" >&2; exit 77; }
[ -f "$work/status" ] || fail "the host did not run: $(cat "$work/answer.err")"
if [ -z "$inside" ]; then
    digests > "$work/after"
    cp "$error_log" "$work/log-after" 2> /dev/null || true
fi

status=$(cat "$work/status")
[ "$status" -eq 0 ] || fail "the host ended with status $status where the $folder folder answers $answer"
grep -q '^PASS$' "$work/host.out" || fail "the host did not pass"
[ "$(grep -c '^cycle [0-9]*:' "$work/host.out")" -eq "$cycles" ] || fail "the host did not go through $cycles cycles"

# The user's files as they were; every one of them still there.
while read -r digest file; do
    grep -qF "$digest  $file" "$work/after" || fail "$file changed or went where the $folder folder answers $answer"
done < "$work/before"
# The earlier log lines kept, at the log's start.
if [ -f "$work/log-after" ]; then
    head -c "$(wc -c < "$work/log-before")" "$work/log-after" | cmp -s - "$work/log-before" \
        || fail "the earlier log lines changed where the $folder folder answers $answer"
fi

# What the disk refused is told no more than once by each instance (each restores a session of its
# own, and says once what its session met).
case $answer in
    full | tight:*) said='is full|No space left|disk is full|quota' ;;
    readonly) said='read-only|Read-only' ;;
    failing | stalled:*) said='is failing|input/output|Input/output|does not answer' ;;
    slow:*) said='is full|read-only|is failing|input/output|does not answer' ;;
esac
told=$( (cat "$work/host.out"; [ -f "$work/log-after" ] && cat "$work/log-after") | grep -Ec "$said" || true)
[ "$told" -le "$cycles" ] || fail "$told lines tell what the $folder folder refused: $( (cat "$work/host.out" "$work/log-after") 2> /dev/null | grep -E "$said" | sort | uniq -c | head -5)"

# Threads and resident memory after each cycle: no growth from the second cycle on. A thread of the
# last instance may still be on its way out, and a kibibyte count wanders by what the allocator
# keeps, by a library still loading as an instance goes, and while caches fill in the first
# cycles: the memory is weighed over the second half of ten cycles or more, with one malloc arena
# (glibc keeps what each thread's arena freed: with an editor opened in each cycle, 133 MiB grew
# to 290 over twenty cycles with an arena per thread, and stayed at 142 with one). What an
# instance leaves behind grows them every cycle.
sed -n 's/^cycle \([0-9]*\): threads \([0-9]*\) rss \([0-9]*\)$/\1 \2 \3/p' "$work/host.out" > "$work/counts"
if [ "$cycles" -ge 3 ]; then
    awk -v half=$((cycles / 2)) '
        $1 == 2 { threads = $2 }
        $1 == half { rss = $3 }
        $1 > 2 && $2 > threads + 2 { print "the threads grew from " threads " to " $2 " by cycle " $1; bad = 1 }
        END { if (!bad && $1 >= 10 && $3 - rss > 4096 + 128 * ($1 - half)) { print "the resident memory grew from " rss " to " $3 " KiB from cycle " half; bad = 1 }
              exit bad }' "$work/counts" > "$work/growth" || fail "$(cat "$work/growth") where the $folder folder answers $answer"
fi
echo "the $folder folder answering $answer: $cycles cycles, $(tr '\n' ';' < "$work/counts"), $(sed -n 's/^cycles: unloaded; //p' "$work/host.out"), $told line(s) told what failed"
