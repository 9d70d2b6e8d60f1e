#!/bin/sh
# The top bar's preset arrows and preset menu in the stand-alone program, on a private X server
# (run by cmake/run-under-xvfb.sh), worked as a user works them: clicks on the arrows, LOAD
# opened with a click and its items chosen with the keys. Which preset is current is read from
# the screen: the top bar's name, captured once per preset and compared; notices are looked for
# on screen.
#
# A preset is saved through SAVE ("Alpha"), copied by hand to "Beta", and a file that is no
# preset ("Alpha2.preset") put between them: ▶ steps over it to Beta and a notice names it, once;
# once it is gone the arrows step Alpha, Beta as the folder now is. Then Alpha is renamed behind
# the program's back: LOAD lists the folder anew as it opens, and its first preset loads, without
# an error line in the log. Last, the program is quit and opened again, twice, as a user closes
# a session and comes back to it: the arrows step from the preset the session names (▶ from Beta
# to Gamma, ◀ from Gamma to Beta), not from the first or last preset.
#
# usage: StandalonePresetMenuAndArrows.sh STANDALONE CAPTURES
set -eu

program=$1
captures=$2
. "$(dirname "$0")/../../support/ProgramOnX.sh"
mkdir -p "$captures"
presets="$(dirname "$settings")/Library/Presets/main"

mkdir -p "$(dirname "$settings")"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config send_crash_reports="1" RunTourOnOpen="2"/>\n' > "$settings"
empty_error_log

# The top bar's items (editor coordinates, middle row 11): ◀, ▶, LOAD, SAVE.
previous_x=564
next_x=589
load_x=624
save_x=662

# The top bar's name, as drawn (the mouse is kept off it).
capture_name() {
    locate_editor && capture_area "$1" "400x17+$((editor_x + 145))+$((editor_y + 2))"
}

same_picture() {
    [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]
}

# Whether the name shows as in the picture of preset $1 ($captures/name-$1.png).
name_is() {
    capture_name "$captures/name-now.png" && same_picture "$captures/name-now.png" "$captures/name-$1.png"
}

# Whether the name shows as in none of the pictures of the presets $@ (a new name, settled).
name_is_none_of() {
    capture_name "$captures/name-now.png" || return 1
    for known in "$@"; do
        same_picture "$captures/name-now.png" "$captures/name-$known.png" && return 1
    done
    sleep "$poll_seconds"
    capture_name "$captures/name-again.png" && same_picture "$captures/name-now.png" "$captures/name-again.png"
}

# Waits for the name to show a preset none of $2... showed, and keeps its picture as preset $1's.
wait_for_new_name() {
    name=$1
    shift
    wait_until "$wait_limit" "the name did not change to $name" name_is_none_of "$@"
    mv "$captures/name-now.png" "$captures/name-$name.png"
}

# Waits for the name to show preset $1 again; $2 names the moment.
wait_for_current() {
    wait_until "$wait_limit" "\"$1\" is not the current preset $2" name_is "$1"
}

no_notice_now() {
    editor_shows "$editor_without_notice_probes" "$captures/$1.png"
}

start_standalone "$program" standalone.log
capture_editor_when_drawn "$captures/opened.png" "$editor_without_notice_probes" "the editor was not drawn"
wait_until "$wait_limit" "no picture of the name" capture_name "$captures/name-Untitled.png"

# SAVE, a name, Return: the first preset, written by the program itself.
click_editor "$save_x" 11
capture_editor_when_drawn "$captures/name-dialog.png" "540,296=#FFFFFF" "no name dialog after a click on SAVE"
xdotool type --delay 30 "Alpha"
xdotool key Return
wait_until "$wait_limit" "no Alpha.preset" file_exists "$presets/Alpha.preset"
capture_editor_when_drawn "$captures/saved.png" "$editor_without_notice_probes" "the name dialog stayed after the save"
wait_for_new_name Alpha Untitled

cp "$presets/Alpha.preset" "$presets/Beta.preset"
printf 'this is no preset\n' > "$presets/Alpha2.preset"

# ▶ passes the file that is no preset, lands on Beta and says why it passed: once.
click_editor "$next_x" 11
close_editor_notice "$captures/skipped-notice.png" "the notice naming Alpha2.preset"
wait_for_new_name Beta Untitled Alpha
click_editor "$previous_x" 11
wait_for_current Alpha "after ◀ over Alpha2.preset"
click_editor "$next_x" 11
wait_for_current Beta "after ▶ over Alpha2.preset again"
wait_until "$wait_limit" "a second notice for Alpha2.preset" no_notice_now "no-second-notice"

# Gone: the arrows follow the folder.
rm "$presets/Alpha2.preset"
click_editor "$previous_x" 11
wait_for_current Alpha "after ◀ with Alpha2.preset gone"
click_editor "$next_x" 11
wait_for_current Beta "after ▶ with Alpha2.preset gone"

# Renamed behind the program's back: the menu lists the folder as it opens. The pointer rests on
# "User Presets", its sub-menu opens, a click on its first preset.
mv "$presets/Alpha.preset" "$presets/Aardvark.preset"
visible_windows() {
    xdotool search --onlyvisible --name '' 2>/dev/null | sort
}
# Sets $new_window to a visible window not in $1 (a list of ids).
new_window_since() {
    new_window=$(visible_windows | grep -vxF "$1" | head -n 1)
    [ -n "$new_window" ]
}
before_menu=$(visible_windows)
click_editor "$load_x" 11
# The menu opens once the folder has been listed anew, in a window of its own.
wait_until "$wait_limit" "LOAD opened no menu" new_window_since "$before_menu"
menu_window=$new_window
eval "$(xdotool getwindowgeometry --shell "$menu_window")"
capture_area "$captures/menu.png" ""
before_sub_menu=$(visible_windows)
xdotool mousemove $((X + WIDTH / 2)) $((Y + 10))
wait_until "$wait_limit" "\"User Presets\" opened no sub-menu" new_window_since "$before_sub_menu"
sub_menu_seen_at=$(date +%s%N)
eval "$(xdotool getwindowgeometry --shell "$new_window")"
capture_area "$captures/sub-menu.png" ""
# The pixel on the screen at ($1, $2), as RRGGBB.
screen_pixel() {
    capture_area "$HOME/pixel.png" "1x1+$1+$2" || return 1
    convert "$HOME/pixel.png" -depth 8 -format "%[hex:p{0,0}]" info: 2>/dev/null | cut -c1-6
}
# The menus' highlight, as the shared look draws the item under the pointer.
item_is_lit() {
    [ "$(screen_pixel "$1" "$2")" = 884C4F ]
}
# JUCE's menus take a click only a quarter of a second after their window was made (so the
# release of the press that opened one chooses nothing); a click sooner is dropped, and the menu
# stays open. The sub-menu's window was made before the test saw it.
sub_menu_takes_clicks() {
    [ $((($(date +%s%N) - sub_menu_seen_at) / 1000000)) -ge 330 ]
}
# Along the row to the sub-menu, then down to its first item; once that is lit and the sub-menu
# takes clicks, a click.
xdotool mousemove $((X + 10)) $((Y + 10))
xdotool mousemove $((X + WIDTH / 2)) $((Y + 12))
wait_until "$wait_limit" "the sub-menu's first item did not light up" item_is_lit $((X + 4)) $((Y + 12))
wait_until "$wait_limit" "the sub-menu never reached the age at which it takes clicks" sub_menu_takes_clicks
xdotool click 1
wait_for_new_name Aardvark Untitled Alpha Beta

# After a restart the arrows know the current preset: the session keeps it. The library reads
# Aardvark, Beta, Gamma; each opening shows the preset the session names before an arrow is used.
cp "$presets/Beta.preset" "$presets/Gamma.preset"
click_editor "$next_x" 11
wait_for_current Beta "after ▶ from Aardvark"
stop_program
start_standalone "$program" standalone-2.log 2
capture_editor_when_drawn "$captures/reopened.png" "$editor_without_notice_probes" "the editor was not drawn when opened again"
wait_for_current Beta "when the program opened again"
click_editor "$next_x" 11
wait_for_new_name Gamma Untitled Alpha Beta Aardvark
stop_program
start_standalone "$program" standalone-3.log 3
capture_editor_when_drawn "$captures/reopened-again.png" "$editor_without_notice_probes" "the editor was not drawn when opened a third time"
wait_for_current Gamma "when the program opened a third time"
click_editor "$previous_x" 11
wait_for_current Beta "after ◀ from Gamma, the preset the session named"

[ "$(error_log_errors)" -eq 0 ] || fail "error lines in the log: $(grep -E '^(ERROR|SERIOUS) - ' "$error_log")"
stop_program
echo "the arrows passed a file that is no preset with one notice and followed the folder; the menu listed a renamed preset; after each restart they stepped from the session's preset"
