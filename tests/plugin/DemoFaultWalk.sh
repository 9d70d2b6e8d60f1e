#!/bin/sh
# The set-up command's demonstration step run again over a demo it made before, while the folder
# the demo is installed in (the plug-in's library folder in the data folder: the libraries root and
# the demo's sounds) gives one disk answer (see ../support/UnderDiskAnswer.sh). Where the disk
# refuses, the step must end by itself with a non-zero status and say so, the demo there before
# byte-identical (its library and its sounds) with nothing of the attempt left beside it, and the
# check CI runs after the set-up must still pass on it; where the disk is only slow, the step
# must succeed and the check pass.
#
# usage: DemoFaultWalk.sh SOURCE_DIR BUILD_DIR VST3_BUNDLE DISK_ANSWERS STALL_FS ANSWER
set -eu
source_dir=$1; build_dir=$2; bundle=$3; disk_answers=$4; stall_fs=$5; answer=$6

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
install="$XDG_DATA_HOME/Vantric/Sonaplex/Library"
fail() {
    echo "FAIL ($answer): $*" >&2
    for file in demo.out answer.err; do [ -f "$home/$file" ] && echo "--- $file:" >&2 && tail -n 30 "$home/$file" >&2; done
    exit 1
}

"$source_dir/tools/make-demo.sh" "$build_dir" "$bundle" "$home/demo" > "$home/demo.out" 2>&1 || fail "the first demo could not be made"
listing() {
    (cd "$install" && find . -path ./.disk-answers-fill -prune -o -print | LC_ALL=C sort \
        && find . -type f ! -name .disk-answers-fill -exec sha256sum {} + | LC_ALL=C sort -k2)
}
listing > "$home/before"

case $answer in
    full | tight:* | readonly) inside=1 ;; # the answer's disk is gone once the command ends
    *) inside= ;;
esac
set +e
# shellcheck disable=SC2016 # expanded by the inner shell
sh "$source_dir/tests/support/UnderDiskAnswer.sh" "$disk_answers" "$stall_fs" "$answer" "$install" sh -c '
    "$1/tools/make-demo.sh" "$2" "$3" "$4/demo" > "$4/demo.out" 2>&1
    echo $? > "$4/status"
    if [ -n "$5" ]; then
        (cd "$6" && find . -path ./.disk-answers-fill -prune -o -print | LC_ALL=C sort \
            && find . -type f ! -name .disk-answers-fill -exec sha256sum {} + | LC_ALL=C sort -k2) > "$4/after"
    fi
' walk "$source_dir" "$build_dir" "$bundle" "$home" "$inside" "$install" > "$home/answer.err" 2>&1
ran=$?
set -e
[ "$ran" -eq 77 ] && { cat "$home/answer.err" >&2; exit 77; }
[ -f "$home/status" ] || fail "the demo step did not run: $(cat "$home/answer.err")"
status=$(cat "$home/status")
[ -n "$inside" ] || listing > "$home/after"

case $answer in
    slow:*)
        [ "$status" -eq 0 ] || fail "the demo step on a slow disk ended with status $status"
        ;;
    *)
        [ "$status" -ne 0 ] || fail "the demo step said it succeeded on a disk that answers $answer"
        grep -q 'the last one is kept\|No space\|disk is full\|Read-only\|Input/output' "$home/demo.out" \
            || fail "the demo step did not say what failed"
        cmp -s "$home/before" "$home/after" || fail "the demo installed before changed: $(diff "$home/before" "$home/after" | head -20)"
        ;;
esac
"$source_dir/tools/check-demo.sh" "$build_dir/tools/plugin_host/sonaplex_plugin_host" "$bundle" > "$home/check.out" 2>&1 \
    || fail "the demo check fails after the step on a disk that answers $answer: $(tail -5 "$home/check.out")"
echo "the demo step on a disk that answers $answer: status $status; the demo there before kept and checked"
