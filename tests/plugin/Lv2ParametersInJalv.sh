#!/bin/sh
# The LV2's parameters in a generic LV2 host (jalv's GTK generic form, Debian's jalv, on a JACK
# server of the run's own): the plug-in reports the value of every parameter with a patch:Set in
# its output as it starts to run, and takes a value the host sets with a patch:Set. Two runs: one
# as it comes, which reports every default (MasterVolume 0.5) and lets the metronome fed to its
# inputs through; one with the host setting MasterVolume to 0 as it starts, which reports 0 and is
# silent. Run by cmake/run-under-xvfb.sh (a private X server and a throw-away HOME); every
# process it starts is stopped on any outcome.
#
# usage: Lv2ParametersInJalv.sh BUNDLE URI
set -eu

bundle=$1
uri=$2
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/StandaloneOnJack.sh"
start_jack_at_48000 sonaplex-jalv-parameters
start_metronome

# The "property value" pairs the plug-in sent to jalv (jalv -d prints what passes between the two;
# line-buffered, so that the log holds it as it comes).
reported() {
    awk '/^## Plugin => UI/ { inside = 1; next }
         /^## / { inside = 0 }
         inside && /patch:property/ { property = $2; sub(/^<.*:/, "", property); sub(/>$/, "", property) }
         inside && /patch:value/ { value = $2; sub(/^"/, "", value); sub(/".*$/, "", value); print property, value }' "$1"
}

all_reported() {
    [ "$(reported "$1" | awk '{ print $1 }' | sort -u | grep -c '^p[0-9][0-9]*$')" -ge 50 ]
}

# One run of jalv with the arguments "$2..."; its log is $HOME/$1.log, and peak the level of a
# second of its outputs once every parameter has been reported.
run_jalv() {
    name=$1
    shift
    client="sonaplex-jalv-$name-$$"
    LV2_PATH="$(dirname "$bundle")" stdbuf -oL jalv.gtk3 --generic-ui --dump -x --jack-name "$client" "$@" "$uri" > "$HOME/$name.log" 2>&1 & pid=$!
    for port in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
        wait_for_port "$client:$port"
    done
    jack_connect "$metro:300_bpm" "$client:audio_in_1" || fail "cannot connect the metronome"
    jack_connect "$metro:300_bpm" "$client:audio_in_2" || fail "cannot connect the metronome"
    wait_until "$wait_limit" "the plug-in did not report all 50 parameters to jalv: $(reported "$HOME/$name.log" | wc -l) reported" \
        all_reported "$HOME/$name.log"
    record_outputs "$HOME/$name.wav" 1 "$client:audio_out_1" "$client:audio_out_2" ||
        fail "could not record jalv's outputs: $(cat "$HOME/rec.log")"
    peak=$(sox "$HOME/$name.wav" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
    [ -n "$peak" ] || fail "no level could be read from $HOME/$name.wav"
    stopping=$pid
    pid=
    kill -TERM "$stopping" 2>/dev/null || true
    timeout "$wait_limit" tail --pid="$stopping" -s 0.1 -f /dev/null || fail "jalv did not quit when asked"
    stopping=
}

value_of() {
    reported "$HOME/$1.log" | awk -v p="$2" '$1 == p { value = $2 } END { print value }'
}

run_jalv as-it-comes
echo "as it comes: MasterDryWet $(value_of as-it-comes p0), MasterVolume $(value_of as-it-comes p1), peak $peak"
[ "$(value_of as-it-comes p1)" = 0.5 ] || fail "MasterVolume was reported as $(value_of as-it-comes p1), not its default 0.5"
awk -v peak="$peak" 'BEGIN { exit !(peak > 0.01) }' || fail "the plug-in was silent in jalv as it comes (peak $peak)"

run_jalv volume-set-to-0 --control sonaplex_pro_p1=0
grep -q "^## UI => Plugin" "$HOME/volume-set-to-0.log" || fail "jalv sent the plug-in no value"
echo "MasterVolume set to 0 by jalv: reported $(value_of volume-set-to-0 p1), peak $peak"
[ "$(value_of volume-set-to-0 p1)" = 0.0 ] || fail "MasterVolume set to 0 by the host was reported as $(value_of volume-set-to-0 p1)"
awk -v peak="$peak" 'BEGIN { exit !(peak < 0.0001) }' || fail "MasterVolume set to 0 by the host left the output at peak $peak"
echo "the plug-in reported every parameter to jalv and took the value jalv set"
