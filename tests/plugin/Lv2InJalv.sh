#!/bin/sh
# The LV2 plug-in in jalv, an LV2 host of Debian's, on a JACK server of the run's own: its ports
# appear, a metronome fed to its inputs comes out of its outputs, and jalv, asked to quit, frees
# the plug-in, unloads it and exits cleanly. Run by cmake/run-under-xvfb.sh (a private X server
# and a throw-away HOME); every process it starts is stopped on any outcome.
#
# usage: Lv2InJalv.sh BUNDLE URI
set -eu

bundle=$1
uri=$2
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/StandaloneOnJack.sh"
client="sonaplex-jalv-$$"
start_jack_at_48000 sonaplex-jalv

# jalv reads commands until its input ends: a pipe of the test's own, held open while it runs.
mkfifo "$HOME/jalv.in"
LV2_PATH="$(dirname "$bundle")" jalv -x -n "$client" "$uri" < "$HOME/jalv.in" > "$HOME/jalv.log" 2>&1 & pid=$!
exec 3> "$HOME/jalv.in"
for port in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
    wait_for_port "$client:$port"
done
start_metronome
jack_connect "$metro:300_bpm" "$client:audio_in_1" || fail "cannot connect the metronome"
jack_connect "$metro:300_bpm" "$client:audio_in_2" || fail "cannot connect the metronome"

record_outputs "$HOME/out.wav" 1 "$client:audio_out_1" "$client:audio_out_2" ||
    fail "could not record the plug-in's outputs: $(cat "$HOME/rec.log")"
peak=$(sox "$HOME/out.wav" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
echo "peak of the plug-in's output in jalv: $peak"
awk -v peak="${peak:-0}" 'BEGIN { exit !(peak > 0.01) }' || fail "the plug-in's outputs stayed silent in jalv (peak ${peak:-none})"

# The end of its input quits jalv: it frees the plug-in and closes its library.
stopping=$pid
pid=
exec 3>&-
# Ended: gone, or a zombie left for the wait below.
has_ended() {
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 0
    [ -z "$state" ] || [ "$state" = Z ]
}
wait_until "$run_limit" "jalv did not quit once its input had ended" has_ended "$stopping"
status=0
wait "$stopping" || status=$?
stopping=
cat "$HOME/jalv.log"
[ "$status" -eq 0 ] || fail "jalv ended with status $status after it was asked to quit"
echo "the plug-in played in jalv and jalv unloaded it cleanly"
