#!/bin/sh
# The host hears of each change the user makes in the editor and of nothing else (run by
# cmake/run-under-xvfb.sh: a private X server, a throw-away HOME). Two libraries are built from
# sonic-pi sounds; our test host restores a session with the first on voice 1, plays it with the
# editor open at the screen's origin, and hears no news of the restore (see HostNews.cpp). Clicks
# and a drag through the X server then work the editor as a user does: the second library chosen
# on voice 2, a sound of it muted, a sound trimmed, voice 1 muted, a knob turned, the XY pad dragged,
# a preset loaded with the top bar's next arrow. Each must bring the host news of the state's
# change, counted from when the news of what the user did before it had settled (no news for 100
# of the host's blocks): an LV2 host such as Qtractor hears of a session to save only so. Those
# that move host parameters must bring the parameters' changes as well and, in the VST3 build, each
# drag in one change gesture per parameter however many steps it took, every gesture ended (JUCE's
# LV2 wrapper tells an LV2 host no gestures). The preset loaded must bring each parameter it
# changes about once (at most twice the plug-in's parameters), each in a gesture of its own. The
# host then restores the session again and hears nothing of that.
#
# The host's parameter counts hold all JUCE's VST3 hosting tells it: a restore sets every parameter
# the plug-in shows (ours, the bypass and JUCE's 2080 stand-ins for MIDI controllers) twice, once
# for the host's own reset and once for the plug-in's restartComponent, some 4,300 changes before
# the user acts; these are JUCE's own and not checked here.
#
# usage: NewsOfTheUsersChanges.sh HOST CORPUS_BUILD CAPTURE VST3|LV2 BUNDLE [LV2 URI]
set -eu

host=$1
corpus_build=$2
capture=$3
shift 3
kind=$1
. "$(dirname "$0")/../support/ProgramOnX.sh"

samples=/usr/share/sonic-pi/samples
restored="News Kit"
chosen="News Other"
libraries="$XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries"
presets="$XDG_CONFIG_HOME/Vantric/Sonaplex Pro/Library/Presets/main"
news_file="$SONAPLEX_READY_FILE.news"
parameters_file="$SONAPLEX_READY_FILE.parameters"

# Where the editor puts what is clicked, at the screen's origin. The library list shows a tile per
# library in name order, 67 pixels apart from y 160; the chosen tile's open button is at its right.
voice_two_button="274 125"
chosen_tile="536 260"
chosen_tile_open="680 260"
second_sound_mute="692 335"
next_preset="584 12"
# The selected sound's waveform: a drag across its middle half selects that part.
trim_from="452 193"
trim_to="627 193"
# From the layout: the main view starts 25 down (TessivDefinition), its top panel takes 75 of its
# 600 (0.126), the audio controls the left half of the rest, 360 x 525 at y 100. Their XY pad
# view is 366 high (0.698); in it (XYPadControlsView::resized) the mute buttons are 22 x 22 at x 31
# and 192, y 14, and the pad 298 square at (31, 39): on screen 31..329 x 139..437. Below, the
# voice's tabs (0, 466, 360 x 159) show their controls under a 30-pixel tab bar: 360 x 129 at
# y 496, where (KnobController::resized) the volume knob is 115 square at (242, 27).
voice_one_mute="42 125"
pad_from_x=130
pad_from_y=238
volume_knob_x=299
volume_knob_y=552
# The editor drawn: its own colours where no window covers it.
drawn_probes="10,300=#1D232A;360,40=#242C35"

mkdir -p "$HOME/sounds" "$HOME/other sounds" "$presets" "$(dirname "$error_log")" "$(dirname "$settings")"
: > "$error_log"
# The first opening's questions answered, so nothing covers the editor.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config RunTourOnOpen="2"/>\n' > "$settings"
for sound in loop_amen ambi_choir; do
    sox "$samples/$sound.flac" -r 48000 -c 1 -b 24 "$HOME/sounds/$sound.wav"
done
for sound in ambi_piano loop_amen; do
    sox "$samples/$sound.flac" -r 48000 -c 1 -b 24 "$HOME/other sounds/$sound.wav"
done
sox "$samples/loop_amen.flac" -r 48000 -c 2 -b 24 "$HOME/input.wav"
"$corpus_build" --folder "$HOME/sounds" --name "$restored" --rates 48000 > "$HOME/library.log" 2>&1 \
    || { cat "$HOME/library.log"; fail "the library $restored could not be built"; }
"$corpus_build" --folder "$HOME/other sounds" --name "$chosen" --rates 48000 >> "$HOME/library.log" 2>&1 \
    || { cat "$HOME/library.log"; fail "the library $chosen could not be built"; }
[ -d "$libraries/$restored" ] && [ -d "$libraries/$chosen" ] || fail "the libraries are not under $libraries"

# A preset of the plug-in, as a user keeps one: no library on any voice.
cat > "$presets/Evening.preset" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<current><other><customPresetData/></other><__ident type_tag="Sonaplex Pro_plugin_presets" instance_tag="plugin_presets" plugin_name="Sonaplex Pro"/></current>
EOF

"$host" news "$@" --state-library "$restored" --input "$HOME/input.wav" > "$HOME/news.log" 2>&1 & pid=$!
# Whether the host lets the user act; a host that ended before says why.
user_may_act() {
    [ -e "$SONAPLEX_READY_FILE" ] && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$HOME/news.log"; fail "the host ended before the user could act"; }
    return 1
}
wait_until "$run_limit" "the host never let the user act" user_may_act
# The editor is shown once, as a host shows it: a window that stays black fails the test.
capture_when_drawn "$capture" "${editor_width}x${editor_height}+0+0" "$drawn_probes" "the editor was not drawn"

# The news told so far, once the host has played 100 blocks without any: sets news.
news_settled() {
    read -r told blocks < "$news_file" 2>/dev/null || return 1
    [ "${blocks:-0}" -ge 100 ] || return 1
    news=$told
}

# The parameter changes and change gestures the host heard so far: sets changes, begun, ended.
read_parameters() {
    read -r changes begun ended < "$parameters_file" 2>/dev/null || fail "the host wrote no parameter counts"
}

news_beyond() {
    read -r told blocks < "$news_file" 2>/dev/null || return 1
    [ "$told" -gt "$1" ]
}

# Clicks at $1 $2 once the news so far has settled, and waits for what the click changed on the
# screen; $3 names the click.
prepare_by_click() {
    wait_until "$wait_limit" "the news did not settle before $3" news_settled
    click_and_wait_for_change "$1" "$2" "$3"
}

# Runs "$2..." (an xdotool command) as the user's change $1 once the news so far has settled,
# and waits for news beyond it.
change_brings_news() {
    what=$1
    shift
    wait_until "$wait_limit" "the news did not settle before $what" news_settled
    before=$news
    xdotool "$@"
    wait_until "$wait_limit" "no news came after $what (still $before)" news_beyond "$before"
    echo "news after $what"
}

# Runs "$2..." (an xdotool command) as the user's change $1 once the news so far has settled, no
# change gesture open: news of the state must come; once it has settled again, sets heard to the
# parameter changes and begun_before to the gestures begun before it.
count_what_comes() {
    what=$1
    shift
    wait_until "$wait_limit" "the news did not settle before $what" news_settled
    before=$news
    read_parameters
    [ "$begun" -eq "$ended" ] || fail "$((begun - ended)) change gestures open before $what"
    changes_before=$changes
    begun_before=$begun
    xdotool "$@"
    wait_until "$wait_limit" "no news came after $what (still $before)" news_beyond "$before"
    wait_until "$wait_limit" "the news did not settle after $what" news_settled
    read_parameters
    heard=$((changes - changes_before))
}

# Runs "$3..." (an xdotool command) as the user's change $1 of host parameters, $2 of them, once
# the news so far has settled: news of the state must come, then, once it has settled again, at
# least $3 changes of the parameters (more than one for a drag of many steps) heard by a VST3
# host, in $2 change gestures, each ended; at least one heard by an LV2 host.
parameter_change_brings_news() {
    what=$1
    gestures=$2
    least=$3
    shift 3
    # JUCE's LV2 wrapper tells a parameter's last value once a block: a drag may come as one.
    [ "$kind" = VST3 ] || least=1
    count_what_comes "$what" "$@"
    [ "$heard" -ge "$least" ] || fail "the host heard $heard parameter changes after $what, not at least $least"
    if [ "$kind" = VST3 ]; then
        [ $((begun - begun_before)) -eq "$gestures" ] \
            || fail "$what came to the host in $((begun - begun_before)) change gestures, not $gestures"
        [ "$ended" -eq "$begun" ] || fail "$((begun - ended)) change gestures left open after $what"
    fi
    echo "news after $what: $heard parameter changes in $((begun - begun_before)) change gestures"
}

# The plug-in's host parameters (numHostParameters in ParameterGestureState.h).
host_parameters=50

# Runs "$2..." (an xdotool command) as the user's load $1 of a preset that changes some host
# parameters, once the news so far has settled: news of the state must come, then, once it has
# settled again, between one and twice $host_parameters changes of the parameters; a VST3 host
# hears them in at most $host_parameters change gestures, each ended.
preset_load_brings_news() {
    what=$1
    shift
    most=$((2 * host_parameters))
    count_what_comes "$what" "$@"
    [ "$heard" -ge 1 ] || fail "the host heard no parameter change after $what"
    [ "$heard" -le "$most" ] || fail "the host heard $heard parameter changes after $what, more than $most"
    if [ "$kind" = VST3 ]; then
        [ $((begun - begun_before)) -le "$host_parameters" ] \
            || fail "$what came to the host in $((begun - begun_before)) change gestures, more than $host_parameters"
        [ "$ended" -eq "$begun" ] || fail "$((begun - ended)) change gestures left open after $what"
    fi
    echo "news after $what: $heard parameter changes in $((begun - begun_before)) change gestures"
}

# A drag by xdotool from ($1, $2) in $5 steps of ($3, $4), the button held throughout; each move
# waits until the pointer stands there (--sync), so the editor gets every step as a move of its own.
drag_steps() {
    steps="mousemove --sync $1 $2 mousedown 1"
    for step in $(seq "$5"); do
        steps="$steps mousemove --sync $(($1 + step * $3)) $(($2 + step * $4))"
    done
    echo "$steps mouseup 1"
}

prepare_by_click $voice_two_button "voice 2's button"
change_brings_news "a library chosen on voice 2" mousemove $chosen_tile click 1
capture_when_settled "$HOME/after-choice.png"
prepare_by_click $chosen_tile_open "the chosen library's open button"
change_brings_news "a sound muted" mousemove $second_sound_mute click 1
change_brings_news "a sound trimmed" mousemove $trim_from mousedown 1 mousemove $trim_to mouseup 1
parameter_change_brings_news "voice 1 muted" 1 1 mousemove $voice_one_mute click 1
# shellcheck disable=SC2046 # the steps are words for xdotool
parameter_change_brings_news "voice 2's volume knob turned" 1 2 $(drag_steps $volume_knob_x $volume_knob_y 0 8 6)
# shellcheck disable=SC2046
parameter_change_brings_news "the XY pad dragged" 2 4 $(drag_steps $pad_from_x $pad_from_y 20 20 6)
preset_load_brings_news "a preset loaded" mousemove $next_preset click 1

touch "$SONAPLEX_READY_FILE.done"
stopping=$pid
pid=
wait_until "$run_limit" "the host did not end: $(cat "$HOME/news.log")" process_gone "$stopping"
status=0
wait "$stopping" || status=$?
stopping=
cat "$HOME/news.log"
[ "$status" -eq 0 ] || fail "the host failed (status $status)"
grep -q "^PASS" "$HOME/news.log" || fail "the host did not pass"
[ "$(error_log_errors)" -eq 0 ] || fail "error lines: $(cat "$error_log")"
echo "each change the user made was news; the restores were not"
