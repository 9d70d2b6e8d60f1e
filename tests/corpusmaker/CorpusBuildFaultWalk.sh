#!/bin/sh
# Corpusmaker's command line builds a library again, under the same name, into an output folder (the
# root of its libraries and the staging folder beside it) whose disk gives one answer. Where the disk
# refuses (full, tight, read-only, failing) the build must end by itself with status 1, one line of
# its standard error naming what the disk answered, the earlier library byte-identical and no
# staging folder left behind; where it is only slow, the build must succeed; where it stalls and
# then answers, either. The disk's own words for a refusal are what a user reads to mend it.
#
# usage: CorpusBuildFaultWalk.sh CORPUS_BUILD DISK_ANSWERS STALL_FS ANSWER
set -eu
corpus_build=$1; disk_answers=$2; stall_fs=$3; answer=$4
command -v sox > /dev/null || { echo "skipped: no sox" >&2; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL ($answer): $*" >&2
    for file in build.out build.err; do [ -f "$work/$file" ] && echo "--- $file:" >&2 && cat "$work/$file" >&2; done
    exit 1
}

mkdir -p "$work/sounds" "$work/out"
for pitch in 220 330 440; do
    sox -n -r 48000 -c 1 -b 24 "$work/sounds/tone-$pitch.wav" synth 4 sine "$pitch"
done
"$corpus_build" --folder "$work/sounds" --name "Walk Kit" --rates 48000 --root "$work/out/Libraries" > "$work/build.out" 2>&1 \
    || fail "the earlier library could not be built"
# The earlier library, file by file, and what the output folder holds.
listing() {
    (cd "$work/out" && find . -path ./.disk-answers-fill -prune -o -print | LC_ALL=C sort && find . -type f ! -name .disk-answers-fill -exec sha256sum {} + | LC_ALL=C sort -k2)
}
listing > "$work/before"

# The rebuild adds a sound, so that a library it published would differ from the earlier one.
sox -n -r 48000 -c 1 -b 24 "$work/sounds/tone-550.wav" synth 4 sine 550
case $answer in
    full | tight:* | readonly) looked_inside=1 ;; # the answer's disk is gone after the command
    *) looked_inside= ;;
esac
set +e
# shellcheck disable=SC2016 # expanded by the inner shell
sh "$here/../support/UnderDiskAnswer.sh" "$disk_answers" "$stall_fs" "$answer" "$work/out" sh -c '
    "$1" --folder "$2/sounds" --name "Walk Kit" --rates 48000 --root "$2/out/Libraries" > "$2/build.out" 2> "$2/build.err"
    echo $? > "$2/status"
    # As the program left the folder, while its disk still gives the answer.
    if [ -n "$3" ]; then
        (cd "$2/out" && find . -path ./.disk-answers-fill -prune -o -print | LC_ALL=C sort && find . -type f ! -name .disk-answers-fill -exec sha256sum {} + | LC_ALL=C sort -k2) > "$2/after"
    fi
' walk "$corpus_build" "$work" "$looked_inside" 2> "$work/answer.err"
ran=$?
set -e
[ "$ran" -eq 77 ] && { cat "$work/answer.err" >&2; exit 77; }
[ -f "$work/status" ] || fail "the build did not run: $(cat "$work/answer.err")"
status=$(cat "$work/status")
[ -n "$looked_inside" ] || listing > "$work/after"

case $answer:$status in
    slow:*:* | stalled:*:0)
        # A slow disk, or a stalled one whose server came back (the calls held answered EIO, the
        # folder then there again): the library built, whole, with the sound added.
        [ "$status" -eq 0 ] || fail "the build on a disk that answers $answer ended with status $status"
        grep -q '^outcome: done$' "$work/build.out" || fail "the build did not say it was done"
        grep -q '^usable: 4,' "$work/build.out" || fail "the library built does not hold the four sounds"
        ;;
    *)
        [ "$status" -eq 1 ] || fail "the build ended with status $status, not 1"
        grep -q '^outcome: failed$' "$work/build.out" || fail "the build did not say it failed"
        case $answer in
            full | tight:*) said='No space left on device|disk is full' ;;
            readonly) said='Read-only file system' ;;
            *) said='Input/output error' ;;
        esac
        told=$(grep -Ec "$said" "$work/build.err" || true)
        [ "$told" -eq 1 ] || fail "$told lines of the standard error say what the disk answered ($said), not one"
        cmp -s "$work/before" "$work/after" || fail "the output folder changed: $(diff "$work/before" "$work/after")"
        ;;
esac
# No staging folder beside the root, whatever the answer.
staging=$(find "$work/out" -mindepth 1 -maxdepth 1 -name '.*' ! -name .disk-answers-fill)
[ -z "$staging" ] || fail "a staging folder was left behind: $staging"
echo "the rebuild on a disk that answers $answer: status $status; $(grep -E "No space|disk is full|Read-only|Input/output" "$work/build.err" | head -1)"
