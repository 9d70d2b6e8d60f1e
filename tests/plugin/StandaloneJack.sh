#!/bin/sh
# Starts the stand-alone program on JACK: a JACK server of its own on the dummy driver (its name
# unique to this run, so that no other server is touched), the program's settings choosing JACK
# with the input unmuted (as the Audio/MIDI settings store them), then checks that the program's
# ports appear and that a metronome fed to its inputs comes out of its outputs, which only the
# program's audio callback can do. Run by cmake/run-under-xvfb.sh (a private X server and a
# throw-away HOME); every process it starts is stopped on any outcome.
#
# usage: StandaloneJack.sh STANDALONE
set -eu

program=$1
. "$(dirname "$0")/../support/ProgramOnX.sh"

JACK_DEFAULT_SERVER="sonaplex-test-$$-$(date +%s%N)"
export JACK_DEFAULT_SERVER
client="Sonaplex Pro"
metro="metro-$$"
jackd_pid=
metro_pid=

stop_helpers() {
    for helper in $metro_pid $jackd_pid; do
        kill -TERM "$helper" 2>/dev/null || true
    done
    # tail returns as soon as the helper has exited; only one still there after 10 s is killed.
    for helper in $metro_pid $jackd_pid; do
        timeout 10 tail --pid="$helper" -s 0.1 -f /dev/null 2>/dev/null || true
        kill -KILL "$helper" 2>/dev/null || true
    done
}
trap 'status=$?; [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null; stop_helpers; exit $status' EXIT

port_listed() {
    jack_lsp 2>/dev/null | grep -qxF "$1"
}

# Waits for the JACK port $1.
wait_for_port() {
    wait_until "$wait_limit" "no JACK port \"$1\"" port_listed "$1"
}

jackd --no-realtime -d dummy -r 48000 -p 256 > "$HOME/jackd.log" 2>&1 & jackd_pid=$!
jack_wait -w -t 60 > /dev/null || fail "the JACK server did not start: $(cat "$HOME/jackd.log")"

# JUCE's stand-alone settings file: JACK's "system" ports at the server's rate and block size.
mkdir -p "$HOME/.config"
cat > "$HOME/.config/Sonaplex Pro.settings" << 'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS

"$program" > "$HOME/standalone-jack.log" 2>&1 & pid=$!
for port in in_1 in_2 out_1 out_2; do
    wait_for_port "$client:$port"
done

# A metronome into both inputs; the outputs recorded for two seconds.
jack_metro -n "$metro" -b 300 -f 880 -A 0.5 -D 40 > "$HOME/metro.log" 2>&1 & metro_pid=$!
wait_for_port "$metro:300_bpm"
jack_connect "$metro:300_bpm" "$client:in_1" || fail "cannot connect the metronome"
jack_connect "$metro:300_bpm" "$client:in_2" || fail "cannot connect the metronome"
timeout 120 jack_rec -f "$HOME/out.wav" -d 2 "$client:out_1" "$client:out_2" > "$HOME/rec.log" 2>&1 \
    || fail "could not record the program's outputs: $(cat "$HOME/rec.log")"

peak=$(sox "$HOME/out.wav" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
echo "peak of the program's JACK output: $peak"
awk -v peak="${peak:-0}" 'BEGIN { exit !(peak > 0.01) }' || fail "the program's JACK outputs stayed silent (peak ${peak:-none})"

stop_program
echo "the stand-alone program played through JACK: ports $client:in_1, in_2, out_1, out_2"
