#!/bin/sh
# A folder of the user's stops answering, as a network home whose server went away, for a whole
# session of a host (run by cmake/run-under-xvfb.sh: a private X server, a throw-away HOME): the
# settings folder, the presets folder, the libraries folder, the logs folder, or all of the
# user's home the plug-in keeps its files in. Our test host (walk mode, see HostWalk.cpp) makes an
# instance, restores a state, prepares and plays it and opens its editor at the screen's origin,
# each call timed: a call in which the disk held the host's thread (in the file system, or on a lock
# or condition that waits on a thread there) over 2 s fails it, four times the half second the plug-in claims a host's
# call waits at most on a folder that does not answer (HostWalk.cpp's sleepLimitMs), and so does
# one held over a minute; a click on voice 2's button must change the screen, the
# consent question (where the settings answer) is answered "Yes", and a preset is saved through
# the top bar's SAVE. The host then closes the editor, deletes the instance, makes and deletes
# another and unloads the plug-in, each call timed as well, with its message loop never held
# by the disk meanwhile. Only then does the folder answer again: the preset and the setting must be written
# into it, and the host must end.
#
# The stall is stall-fs.py, a file system of the test's own mounted over the folder in a private
# mount namespace, which holds every call on it until SIGUSR1 answers them all with EIO and
# detaches it. "home" mounts it over the user's whole home: the configuration and data folders
# with everything in them, the font folders JUCE's own font list would walk among them. A thread
# held there cannot be ended, not even by SIGKILL: the stall is released from outside, by the
# script or on a timer should the script never get there.
# Exits 77 (skipped) where no mount namespace can be made or the folder cannot be stalled (root).
#
# usage: WholeSession.sh HOST STALL_FS settings|presets|libraries|logs|home VST3|LV2 BUNDLE [LV2 URI]
set -eu
. "$(dirname "$0")/../support/StalledFolders.sh"
stalled=$1
shift

# The user's files in a home of their own below the test's, so that what the host keeps (the LV2
# bundle it installs into ~/.lv2) and the script's captures stay outside the stall. Only the host
# is given the user's folders: the script's own tools read theirs too (imagemagick its
# configuration), and would wait on the stall themselves.
user_home="$HOME/user"
user_config="$user_home/.config"
user_data_home="$user_home/.local/share"
XDG_CONFIG_HOME=$user_config XDG_DATA_HOME=$user_data_home . "$(dirname "$0")/../support/ProgramOnX.sh"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"

case $stalled in
    home) paths=$user_home ;;
    *) paths=$(user_folder "$stalled") || { echo "nothing to stall named $stalled" >&2; exit 2; } ;;
esac
# The settings are met only once they answer: where they stall, no question is asked.
case $stalled in
    settings | home) asks_consent= ;;
    *) asks_consent=1 ;;
esac
preset_name="Stalled Walk"
preset="$presets/main/$preset_name.preset"

# Where the editor puts what is clicked, at the screen's origin.
voice_two_button="274 125"
save_button="656 12"
consent_yes="320 385"
# The save's name dialog: its field and its OK.
name_field="360 296"
name_ok="347 355"
consent_probes="360,226=#404A57;320,380=#424C57;404,380=#424C57"

mkdir -p "$user_data" "$presets/main" "$libraries/Rust Choir" "$libraries/Glass Bells" "$logs"
: > "$error_log"
# The tour seen; the consent question asked, as it is with a crash-report endpoint.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config RunTourOnOpen="2" crash_report_url="http://127.0.0.1:9/reports"/>\n' > "$settings"

work="$HOME/walk"
mkdir -p "$work"
tell_the_logs() {
    tell_the_host_and_stalls
    echo "--- the presets folder:"
    ls -la "$presets/main" 2>&1
}

mkfifo "$work/in"
XDG_CONFIG_HOME=$user_config XDG_DATA_HOME=$user_data_home "$host" walk "$@" < "$work/in" > "$work/host.out" 2>&1 & pid=$!
exec 8> "$work/in"
wait_until "$wait_limit" "the host did not open the plug-in's format" says "walk: format open"

echo "$paths" > "$work/paths"
while IFS= read -r path; do
    stall_folder "$path" "the $stalled folder"
done < "$work/paths"
release_stalls_later $((run_limit * 2))

echo go >&8
wait_until "$wait_limit" "the editor did not come up while the $stalled folder stalled" says "walk: editor shown"

# The pointer first rests on what is clicked, so that only the click changes the screen.
click_resting() {
    xdotool mousemove "$1" "$2"
    capture_when_settled "$work/resting.png"
    click_and_wait_for_change "$1" "$2" "$3"
}

if [ -n "$asks_consent" ]; then
    capture_when_drawn "$work/consent.png" "${editor_width}x${editor_height}+0+0" "$consent_probes" \
        "the consent question was not asked while the $stalled folder stalled"
    click_resting $consent_yes "the consent question's Yes while the $stalled folder stalled"
fi
click_resting $voice_two_button "voice 2's button while the $stalled folder stalled"

click_resting $save_button "the top bar's SAVE while the $stalled folder stalled"
# The name replaces the field's text, which the dialog fills with the current preset's name.
capture_area "$work/name-dialog.png" ""
xdotool mousemove $name_field click 1
xdotool key ctrl+a
xdotool type --delay 20 -- "$preset_name"
xdotool mousemove $name_ok click 1
# The dialog goes at once: the save waits for the disk behind it.
wait_until "$wait_limit" "the name dialog did not go while the $stalled folder stalled" screen_differs_from "$work/name-dialog.png"
capture_when_settled "$work/after-save.png"

echo close >&8
wait_until "$wait_limit" "the host did not get through closing, deleting and unloading while the $stalled folder stalled" says "walk: unloaded"
held=$(cat "$work"/stall-*.status | sed -n 's/^held \([0-9]*\).*/\1/p' | awk '{ n += $1 } END { print n + 0 }')
[ "${held:-0}" -gt 0 ] || fail "nothing waited on the stalled $stalled folder: the test stalled nothing the plug-in used"

# The folder answers again (the calls held are refused, the real folder shows through): what the
# user saved meanwhile is written.
release_stalls_and_wait
wait_until "$wait_limit" "the preset saved while the $stalled folder stalled was not written once it answered" file_exists "$preset"
grep -q "$preset_name" "$preset" || fail "the preset written holds no name of its own: $(head -c 300 "$preset")"
if [ -n "$asks_consent" ]; then
    wait_for_setting send_crash_reports 1
fi

echo end >&8
await_exit "$pid" "the host did not end once the $stalled folder answered again" || fail "the host failed (status $?)"
exec 8>&-
says PASS || fail "the host did not pass"
sed -n 's/^walk: \(.*[0-9]\)$/\1/p' "$work/host.out" | sort -t' ' -k2 | tr '\n' ';'
grep "^walk-waits: .*[0-9][0-9][0-9] ms" "$work/host.out" || true
echo
echo "a whole session went through while the $stalled folder stalled (it held $held calls), and what the user saved was written once it answered"
