#!/bin/sh
# The stand-alone program on JACK at 48 kHz (a server of its own on the dummy driver), restarted
# with a library built at 48 kHz only in its session (run by cmake/run-under-xvfb.sh, a private X
# server and a throw-away HOME). The first opening chooses the library for voice 2 and quits,
# keeping the session; the second opens with it restored before the device starts and plays a
# metronome through. Neither gives an error line in the error log (nor so an error dialog).
#
# usage: StandaloneJackRestart.sh STANDALONE CORPUS_BUILD CAPTURE
set -eu

program=$1
corpus_build=$2
capture=$3
. "$(dirname "$0")/../support/ProgramOnX.sh"

JACK_DEFAULT_SERVER="sonaplex-restart-$$-$(date +%s%N)"
export JACK_DEFAULT_SERVER
client="Sonaplex Pro"
metro="metro-$$"
jackd_pid=
metro_pid=

stop_helpers() {
    for helper in $metro_pid $jackd_pid; do
        kill -TERM "$helper" 2>/dev/null || true
    done
    for helper in $metro_pid $jackd_pid; do
        timeout 10 tail --pid="$helper" -s 0.1 -f /dev/null 2>/dev/null || true
        kill -KILL "$helper" 2>/dev/null || true
    done
}
trap 'status=$?; [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null; stop_helpers; exit $status' EXIT

port_listed() {
    jack_lsp 2>/dev/null | grep -qxF "$1"
}

wait_for_port() {
    wait_until "$wait_limit" "no JACK port \"$1\"" port_listed "$1"
}

media="$HOME/media"
mkdir -p "$media"
for sound in loop_amen ambi_choir; do
    sox "/usr/share/sonic-pi/samples/$sound.flac" -r 48000 -c 1 -b 24 "$media/$sound.wav"
done
"$corpus_build" --folder "$media" --name "Only At 48000" --rates 48000 > "$HOME/corpus_build.log" 2>&1 ||
    fail "the library was not built: $(cat "$HOME/corpus_build.log")"
error_log="$XDG_DATA_HOME/Vantric/TessivPlayer/Logs/TA_ErrorLog.log"
mkdir -p "$(dirname "$error_log")"
: > "$error_log"

jackd --no-realtime -d dummy -r 48000 -p 256 > "$HOME/jackd.log" 2>&1 & jackd_pid=$!
jack_wait -w -t 60 > /dev/null || fail "the JACK server did not start: $(cat "$HOME/jackd.log")"

# JUCE's stand-alone settings: JACK's "system" ports at the server's rate, the input unmuted.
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

# First opening: voice 2 takes the library (its slot, then its tile, each once drawn); then quit.
start_standalone "$program" standalone-1.log 1
wait_for_port "$client:out_1"
click_editor 273 125
capture_editor_when_drawn "${capture%.png}-list.png" "380,300=#0F151A;400,400=#0F151A" "the library list was not shown"
click_editor 560 188
capture_editor_when_drawn "${capture%.png}-chosen.png" "560,205=#6C859D;560,190=#6C859D" "the library was not chosen"
stop_program

# Second opening: the session, restored before JACK starts the audio, names the library.
start_standalone "$program" standalone-2.log 2
for port in in_1 in_2 out_1 out_2; do
    wait_for_port "$client:$port"
done
jack_metro -n "$metro" -b 300 -f 880 -A 0.5 -D 40 > "$HOME/metro.log" 2>&1 & metro_pid=$!
wait_for_port "$metro:300_bpm"
jack_connect "$metro:300_bpm" "$client:in_1" || fail "cannot connect the metronome"
jack_connect "$metro:300_bpm" "$client:in_2" || fail "cannot connect the metronome"

# The program plays through JACK with the session restored: recordings until one is loud.
take=0
sounds() {
    take=$((take + 1))
    timeout 60 jack_rec -f "$HOME/out-$take.wav" -d 1 "$client:out_1" "$client:out_2" > "$HOME/rec.log" 2>&1 || return 1
    peak=$(sox "$HOME/out-$take.wav" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
    awk -v peak="${peak:-0}" 'BEGIN { exit !(peak > 0.01) }'
}
wait_until "$wait_limit" "the program never sounded" sounds
capture_area "$capture" "" || true
stop_program

if grep -E '^(ERROR|SERIOUS)' "$error_log"; then
    fail "the error log got an error line"
fi
echo "JACK at 48 kHz, restarted with a 48 kHz library restored: it plays (peak $peak), no error line"
