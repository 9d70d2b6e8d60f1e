#!/bin/sh
# The visualiser running while the preset manager, its dialogs and notices are open, in the
# stand-alone program or in the test host's editor mode, on a private X server (run by
# cmake/run-under-xvfb.sh). Only a capture of the screen shows what OpenGL drew; at each step the
# editor is captured (into CAPTURES/<step>.png) until the probes show what must be on top there,
# within the wait limit.
#
# The steps, by clicks and keys as a user works: LOAD > Manage... opens the manager; New Folder on
# "User Presets" twice, the second time with the name the first one took, gives a notice; its Ok
# closes it with the manager still open (the manager must not be covered then); Rename on a preset
# opens its dialog; Escape and the manager's X close them (the visualiser comes back); SAVE opens
# the name dialog, a blank name gives a notice, Ok closes it; MENU > About opens the about footer,
# its X closes it. Menus are worked with real clicks, as a user works them: a click on the button
# and one on the item, or (LOAD) a press on the button, a drag to the item and a release there.
# After each choice the menu's window must be gone from the screen, and its picture too, with the
# pointer still where the choice was made: with the about footer up (the visualiser stopped, so
# nothing else draws) MENU > Support opens the maker's page and changes nothing else on screen.
#
# usage: VisualiserUnderWindows.sh CAPTURES standalone PROGRAM
#        VisualiserUnderWindows.sh CAPTURES host HOST VST3|LV2 BUNDLE [LV2 URI]
set -eu

captures=$1
mode=$2
shift 2
. "$(dirname "$0")/../../support/ProgramOnX.sh"
mkdir -p "$captures"

presets="$(dirname "$settings")/Library/Presets/main"
mkdir -p "$presets"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config send_crash_reports="1" RunTourOnOpen="2" maker_website_url="http://127.0.0.1:9/"/>\n' > "$settings"
printf '<x/>\n' > "$presets/Dusk.preset"

# Pages open through the first xdg-open on PATH: this one notes the address.
opened="$HOME/opened-pages"
mkdir -p "$HOME/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' "$opened" > "$HOME/bin/xdg-open"
chmod +x "$HOME/bin/xdg-open"
PATH="$HOME/bin:$PATH"
export PATH

if [ "$mode" = standalone ]; then
    start_standalone "$1" program.log
else
    # The host shows the editor at the screen's origin.
    ready="$HOME/editor-ready"
    SONAPLEX_READY_FILE="$ready" "$@" --hold > "$HOME/program.log" 2>&1 & pid=$!
    wait_until "$wait_limit" "the editor did not come up" file_exists "$ready"
    locate_editor() {
        editor_x=0
        editor_y=0
    }
fi

# Captures the editor into the step's picture until it shows the probes "x,y=#RRGGBB ...".
expect_editor() {
    capture_editor_when_drawn "$captures/$1.png" "$2" "$1: the editor did not show $2"
}

menu_is_up() {
    xdotool search --onlyvisible --name "^menu\$" > /dev/null 2>&1
}

menu_is_gone() {
    ! menu_is_up
}

# Whether a pop-up menu is up; notes when it was first seen so.
menu_has_come_up() {
    menu_is_up || return 1
    [ -n "${menu_seen_at:-}" ] || menu_seen_at=$(date +%s%N)
}

# Whether the menu has been up a third of a second: JUCE lets a menu take a click only a quarter
# of a second after it opened, and its window was made before the test saw it.
menu_takes_clicks() {
    [ $((($(date +%s%N) - menu_seen_at) / 1000000)) -ge 330 ]
}

# The pixel on the screen at the editor's ($1, $2), as RRGGBB.
editor_pixel() {
    locate_editor
    capture_area "$HOME/pixel.png" "1x1+$((editor_x + $1))+$((editor_y + $2))" || return 1
    convert "$HOME/pixel.png" -depth 8 -format "%[hex:p{0,0}]" info: 2>/dev/null | cut -c1-6
}

# The menus' highlight, as the shared look draws the item under the pointer.
lit_item=884C4F

item_is_lit() {
    [ "$(editor_pixel "$1" "$2")" = "$lit_item" ]
}

item_is_unlit() {
    pixel=$(editor_pixel "$1" "$2") && [ "$pixel" != "$lit_item" ]
}

# Once the pointer is on a menu's item at the editor's ($1, $2): waits for the item to light up
# (looked at 40 pixels left of the point, left of its text) and for the menu to take clicks.
wait_for_lit_item() {
    wait_until "$wait_limit" "the menu's item at $1,$2 did not light up" item_is_lit $(($1 - 40)) "$2"
    wait_until "$wait_limit" "the menu never reached the age at which it takes clicks" menu_takes_clicks
}

# After a choice at the editor's ($1, $2), with the pointer left there: the menu's window leaves
# the screen, and so does its picture (the lit item is drawn over by what lies beneath).
wait_for_menu_to_close() {
    wait_until "$wait_limit" "the menu stayed on the screen after its choice at $1,$2" menu_is_gone
    wait_until "$wait_limit" "the menu's picture stayed on the screen after its choice at $1,$2 (its window has gone)" \
        item_is_unlit $(($1 - 40)) "$2"
}

# Clicks at the editor's ($1, $2) with button $3; once the pop-up menu is up, points at its item
# at the editor's ($4, $5) and, once that is lit, clicks it.
choose_from_menu() {
    locate_editor
    menu_seen_at=
    xdotool mousemove $((editor_x + $1)) $((editor_y + $2)) click "$3"
    wait_until "$wait_limit" "no menu after a click at $1,$2" menu_has_come_up
    xdotool mousemove $((editor_x + $4)) $((editor_y + $5))
    wait_for_lit_item "$4" "$5"
    xdotool click 1
    wait_for_menu_to_close "$4" "$5"
}

# Presses the button at the editor's ($1, $2), which opens its menu as it goes down, drags to the
# menu's item at the editor's ($3, $4) and, once that is lit, lets go there.
drag_through_menu() {
    locate_editor
    menu_seen_at=
    xdotool mousemove $((editor_x + $1)) $((editor_y + $2)) mousedown 1
    wait_until "$wait_limit" "no menu while pressing at $1,$2" menu_has_come_up
    xdotool mousemove $((editor_x + $3)) $((editor_y + $4))
    wait_for_lit_item "$3" "$4"
    xdotool mouseup 1
    wait_for_menu_to_close "$3" "$4"
}

# The visualiser's rings (the yellow one on the right, black beside it) and where a menu was.
visualiser="669,308=#413F02 540,300=#000000"
# The manager's list and frame over the visualiser's area, and where LOAD's menu was; and its
# folder tree's chosen "User Presets" row, which the first listing brings (the frame is drawn
# before the disk answers, and a right-click on the empty tree opens no menu).
manager="540,300=#1F262E 650,500=#181E25 370,355=#1D232C 500,200=#222932 669,308=#1F252E 650,60=#272F39 250,104=#616B77"

expect_editor 1-visualiser "$visualiser"

# LOAD > Manage..., pressed, dragged and let go.
drag_through_menu 615 11 650 84
expect_editor 2-manager "$manager"

# New Folder on "User Presets": "New Folder" is proposed and taken.
choose_from_menu 80 104 3 135 133
expect_editor 3-new-folder "540,300=#FFFFFF 669,308=#191D24"
xdotool key Return
wait_until "$wait_limit" "no folder \"New Folder\"" file_exists "$presets/New Folder"
# The tree is listed anew once the folder is made, and its items are made again: a right-click
# while they are replaced finds none. It waits for "User Presets" to show its disclosure triangle.
expect_editor 3-new-folder-listed "36,105=#FFFFFF"

# Again, with the name already taken: a notice over the manager.
choose_from_menu 80 104 3 135 133
expect_editor 4-new-folder-again "540,300=#FFFFFF 669,308=#191D24"
xdotool type --delay 30 "New Folder"
xdotool key Return
expect_editor 5-notice-in-manager "540,300=#212831 500,200=#192026 669,308=#202730"

# Its Ok: the manager is still open and nothing covers it.
click_editor 360 377
expect_editor 6-manager-after-notice "$manager"

# Rename on the preset "Dusk": its dialog, OK and CANCEL included, over the visualiser's area.
choose_from_menu 345 103 3 391 112
expect_editor 7-rename "540,300=#FFFFFF 370,355=#424C57 370,410=#424C57 500,200=#262D37 669,308=#191D24"
xdotool key Escape
expect_editor 8-manager-after-rename "$manager"

# The manager's X: the visualiser comes back.
click_editor 680 58
expect_editor 9-visualiser-again "$visualiser"

# SAVE, a blank name, the notice, its Ok.
click_editor 662 11
expect_editor 10-save "540,300=#FFFFFF 669,308=#161A20 370,355=#424C57 370,410=#424C57 500,200=#262D37"
xdotool type --delay 30 "   "
xdotool key Return
expect_editor 11-notice "640,290=#242B35 669,308=#212831 500,200=#161C21 650,420=#161C21"
click_editor 360 352
expect_editor 12-visualiser-after-notice "$visualiser"

# MENU > About (the menu reaches past the editor's right edge): the about footer, then its X.
choose_from_menu 696 11 1 725 33
expect_editor 13-about "600,560=#1D232A 400,600=#1D232A 705,530=#FAFA00"

# MENU > Support under the footer: the maker's page opens outside, and where the menu was, the top
# bar's and the panel's backgrounds and the stopped visualiser's black are drawn again.
choose_from_menu 696 11 1 725 134
wait_until "$wait_limit" "MENU > Support opened no page" grep -qsx "http://127.0.0.1:9/faq/" "$opened"
expect_editor 14-after-support "710,45=#232A33 700,160=#000000 640,150=#000000 705,530=#FAFA00"

click_editor 705 530
expect_editor 15-visualiser-after-about "$visualiser"

if [ "$mode" = standalone ]; then
    stop_program
else
    kill -TERM "$pid"
    await_exit "$pid" "the host did not end" || fail "the host failed (status $?): $(tail -n 30 "$HOME/program.log")"
fi

echo "the visualiser covered none of the windows"
