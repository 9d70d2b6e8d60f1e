#!/bin/sh
# DiskAnswers.sh DISK_ANSWERS_TOOL ANSWER TESTS: leaves a whole preset and settings file in a folder
# of its own, then runs the disk-answer tests of the TESTS program while that folder's disk gives
# ANSWER (full or readonly). Skipped (77) where the tool cannot make its private mount.
set -eu
tool=$1; answer=$2; tests=$3
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<current marker="old"/>\r\n' > "$folder/Old.preset"
printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<config kept="1"/>\n' > "$folder/settings.dat"
unshare --mount --propagation private true 2>/dev/null || { echo "skipped: no mount namespace can be made here" >&2; exit 77; }
SONAPLEX_DISK_ANSWER=$answer SONAPLEX_DISK_ANSWER_FOLDER=$folder \
    exec bash "$tool" "$answer" "$folder" "$tests" --gtest_filter='DiskAnswersTest.*' 2>&1
