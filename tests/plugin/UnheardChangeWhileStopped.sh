#!/bin/sh
# A change the host has not heard is shown in the editor until the host hears it (run by
# cmake/run-under-xvfb.sh: a private X server, a throw-away HOME). Our test host loads the built
# plug-in and opens its editor at the screen's origin but runs nothing, as Qtractor runs nothing of
# a stopped track (see HostStopped.cpp). A click on the top bar's next arrow loads a preset, a
# change the session keeps.
#
# LV2: an LV2 plug-in can hand that news to its host only from its audio processing, so the host
# hears nothing while stopped; the preset name is marked (a red square at its left) for as long as
# that lasts. Once the host plays, it hears the news and the mark goes.
# VST3: the host hears the news at once, and the name is never marked.
#
# usage: UnheardChangeWhileStopped.sh HOST CAPTURE VST3|LV2 BUNDLE [LV2 URI]
set -eu

host=$1
capture=$2
kind=$3
shift 2
. "$(dirname "$0")/../support/ProgramOnX.sh"

# The host shows the editor at the screen's origin.
locate_editor() {
    editor_x=0
    editor_y=0
}

presets="$XDG_CONFIG_HOME/Vantric/Sonaplex Pro/Library/Presets/main"
news_file="$SONAPLEX_READY_FILE.news"
next_preset="584 12"
# The editor drawn: its own colours where no window covers it.
drawn_probes="10,300=#1D232A;360,40=#242C35"
# The middle of the mark at the left of the preset name.
mark_probe="152,12=#D04040"

mkdir -p "$presets" "$(dirname "$error_log")" "$(dirname "$settings")"
: > "$error_log"
# The first opening's questions answered, so nothing covers the editor.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config RunTourOnOpen="2"/>\n' > "$settings"
# A preset of the plug-in, as a user keeps one.
cat > "$presets/Evening.preset" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<current><other><customPresetData/></other><__ident type_tag="Sonaplex Pro_plugin_presets" instance_tag="plugin_presets" plugin_name="Sonaplex Pro"/></current>
EOF

"$host" stopped "$@" > "$HOME/stopped.log" 2>&1 & pid=$!
tell_the_logs() {
    cat "$HOME/stopped.log"
}
wait_until "$run_limit" "the host never opened the editor" file_exists "$SONAPLEX_READY_FILE"
capture_when_drawn "${capture%.png}-opened.png" "${editor_width}x${editor_height}+0+0" "$drawn_probes" "the editor was not drawn"

# The news the host heard, and the blocks it played: sets news and blocks.
read_count() {
    read -r news blocks < "$news_file" 2>/dev/null
}
marked() {
    editor_shows "$mark_probe" "${capture%.png}-now.png"
}
unmarked() {
    locate_editor && capture_area "${capture%.png}-now.png" "${editor_width}x${editor_height}+0+0" && ! probes_match "${capture%.png}-now.png" "$mark_probe"
}
heard() {
    read_count && [ "${news:-0}" -ge 1 ]
}

unmarked || fail "the name was marked before anything changed"
read_count && [ "$news" = 0 ] || fail "the host heard news before anything changed ($news)"

# shellcheck disable=SC2086 # the coordinates are two words
click_editor $next_preset

if [ "$kind" = LV2 ]; then
    wait_until "$wait_limit" "the preset loaded while the host was stopped, but the name was not marked" marked
    cp "${capture%.png}-now.png" "$capture"
    read_count && [ "$news" = 0 ] && [ "$blocks" = 0 ] || fail "a stopped host heard news ($news) or played ($blocks blocks)"

    # The transport starts: the host runs the plug-in, hears the news, and the mark goes.
    touch "$SONAPLEX_READY_FILE.run"
    wait_until "$wait_limit" "the host played but never heard the news" heard
    wait_until "$wait_limit" "the host heard the news, but the name stayed marked" unmarked
    cp "${capture%.png}-now.png" "${capture%.png}-heard.png"
else
    wait_until "$wait_limit" "the host never heard the news of the preset loaded" heard
    # Never marked: looked at over several turns of the bar's 200 ms check.
    looks=0
    unmarked_long() {
        unmarked || fail "the name was marked although the host heard the news"
        looks=$((looks + 1))
        [ "$looks" -ge 10 ]
    }
    wait_until "$wait_limit" "the name could not be looked at" unmarked_long
    cp "${capture%.png}-now.png" "$capture"
fi

touch "$SONAPLEX_READY_FILE.done"
stopping=$pid
pid=
wait_until "$run_limit" "the host did not end" process_gone "$stopping"
status=0
wait "$stopping" || status=$?
stopping=
cat "$HOME/stopped.log"
[ "$status" -eq 0 ] || fail "the host failed (status $status)"
grep -q "^PASS" "$HOME/stopped.log" || fail "the host did not pass"
echo "$kind: a change the stopped host had not heard was marked until it heard it"
