#!/bin/sh
# Saves a preset in the stand-alone program on a private X server (run by
# cmake/run-under-xvfb.sh) as a user does: a click on the top bar's SAVE (which also activates the
# window), a name typed, Return.
# The home starts with the consent answered and the tour seen, so nothing covers the editor.
# The name dialog is captured into CAPTURE (cut out of the screen at the editor's corner) for
# pixel probes; the preset file must appear in the user presets folder, and nowhere else.
#
# usage: StandalonePresetSave.sh STANDALONE CAPTURE PROBES
#   PROBES: "x,y=#RRGGBB;..." of the editor's picture that show the name dialog drawn
set -eu

program=$1
capture=$2
probes=$3
name="Evening Pad"
. "$(dirname "$0")/../../support/ProgramOnX.sh"

mkdir -p "$(dirname "$settings")"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config send_crash_reports="1" RunTourOnOpen="2"/>\n' > "$settings"

start_standalone "$program" standalone.log

# As a user coming back from another program: the window does not have the keyboard focus, so
# the click on SAVE is also the one that activates it. The window hears of its focus only after
# that click has opened the name dialog, and the field must keep the focus all the same.
# (Without a window manager, nothing else moves the focus; the root window is the only window
# at depth 0.)
root_window=$(xdotool search --maxdepth 0 --name "" | head -n 1)
xdotool windowfocus "$root_window"

# SAVE is the top bar's sixth item (644 to 680 across the bar's 23 pixels).
click_editor 662 11
capture_editor_when_drawn "$capture" "$probes" "the name dialog was not drawn after a click on SAVE"

# The field has the keyboard focus with its text selected: typing replaces it.
xdotool type --delay 30 "$name"
xdotool key Return

preset_written() {
    [ -n "$(find "$HOME" -name "$name.preset" -print -quit)" ]
}
wait_until "$wait_limit" "no \"$name.preset\"" preset_written

[ "$(find "$HOME" -name "*.preset" | wc -l)" -eq 1 ] || fail "more than one preset was written: $(find "$HOME" -name "*.preset")"
found=$(find "$HOME" -name "*.preset")
[ "$found" = "$(dirname "$settings")/Library/Presets/main/$name.preset" ] || fail "the preset went elsewhere: $found"
[ -s "$found" ] || fail "\"$found\" is empty"

stop_program

echo "saved $found"
