# Sourced after tests/support/ProgramOnX.sh by the stand-alone program's JACK tests: a JACK server
# of the run's own on the dummy driver (its name unique, so no other server is touched), the
# program's settings choosing it, and a metronome into the program's inputs. Every helper started
# here is stopped on any outcome.

client="Sonaplex Pro"
metro="metro-$$"
jackd_pid=
metro_pid=

# Stops the processes one at a time, each once the one before has gone: the program (killed, as
# on a failure, if it still runs), the metronome, then the server. A client that goes while the
# server shuts down can end the server by SIGPIPE before it takes its name out of JACK's
# machine-wide list of servers; that list holds eight, and every name left there keeps one more
# server on this machine from starting; so does a server killed while it shuts down, which a
# starved machine may slow for many seconds.
stop_helpers() {
    for program_left in ${pid:-} ${stopping:-}; do
        kill -KILL "$program_left" 2>/dev/null || true
        timeout 10 tail --pid="$program_left" -s 0.1 -f /dev/null 2>/dev/null || true
    done
    for helper in $metro_pid $jackd_pid; do
        kill -TERM "$helper" 2>/dev/null || true
        timeout "$wait_limit" tail --pid="$helper" -s 0.1 -f /dev/null 2>/dev/null || true
        kill -KILL "$helper" 2>/dev/null || true
    done
}
trap 'status=$?; stop_helpers; exit $status' EXIT

port_listed() {
    jack_lsp 2>/dev/null | grep -qxF "$1"
}

# Waits for the JACK port $1.
wait_for_port() {
    wait_until "$wait_limit" "no JACK port \"$1\"" port_listed "$1"
}

# Starts a server named after $1 at 48 kHz and writes the stand-alone settings that choose its
# "system" ports at that rate and block size, with the input unmuted (as the Audio/MIDI settings
# store them). The settings go where earlier builds kept them, so each opening also moves them.
# On a failure: the end of the JACK server's log and of each opening's program log, or the whole
# of a sanitizer's report there.
tell_the_logs() {
    for log in "$HOME/jackd.log" "$HOME/metro.log" "$HOME"/standalone*.log; do
        [ -s "$log" ] || continue
        if grep -q "^WARNING: [A-Za-z]*Sanitizer\|^==[0-9]*==ERROR: [A-Za-z]*Sanitizer" "$log"; then
            echo "--- $(basename "$log"), from the sanitizer's report:"
            sed -n '/^WARNING: [A-Za-z]*Sanitizer\|^==[0-9]*==ERROR: [A-Za-z]*Sanitizer/,$p' "$log" | head -n 400
        else
            echo "--- the end of $(basename "$log"):"
            tail -n 15 "$log"
        fi
    done
    echo "--- the server's ports: $(jack_lsp 2>&1 | tr '\n' ' ')"
}

# Records $2 seconds of the ports $3... into the WAV file $1, the recorder's output in
# $HOME/rec.log. A server starved by a busy machine fails a client now and then, at any step of its
# start (its opening, its listener's thread, its activation, its connections: each seen at a load
# of 80): the recorder is started again while the server runs, within the wait limit; then the last
# failure is returned. A port that is not there fails every time, and so still fails.
record_outputs() {
    record_file=$1
    record_seconds=$2
    shift 2
    record_deadline=$(($(date +%s) + wait_limit))
    until timeout 120 jack_rec -f "$record_file" -d "$record_seconds" "$@" > "$HOME/rec.log" 2>&1; do
        kill -0 "$jackd_pid" 2>/dev/null && [ "$(date +%s)" -lt "$record_deadline" ] || return 1
        sleep "$poll_seconds"
    done
}

# Synchronous, with a long client timeout: on a starved machine the server waits for a late client
# rather than handing a reader its outputs half made (the input, copied there before the plug-in
# ran) or refusing a client that opens slowly, as a device scan does.
start_jack_at_48000() {
    # jackd gives its message thread a second to start and, past that, runs on without it, to
    # crash at its first client (seen under a load of 4 busy loops a core: "Cannot create message
    # buffer", then the program's connection refused): such a server is ended and started again,
    # three times at most.
    jack_starts=0
    while :; do
        JACK_DEFAULT_SERVER="$1-$$-$(date +%s%N)"
        export JACK_DEFAULT_SERVER
        jackd --no-realtime -S -t 20000 -d dummy -r 48000 -p 256 > "$HOME/jackd.log" 2>&1 & jackd_pid=$!
        # The waiter's tries before the server answers are written to its log, not the test's.
        # The waiter too can be failed by a starved server as it starts: asked again while it runs.
        jack_deadline=$(($(date +%s) + wait_limit))
        until jack_wait -w -t 60 > "$HOME/jack_wait.log" 2>&1; do
            kill -0 "$jackd_pid" 2>/dev/null && [ "$(date +%s)" -lt "$jack_deadline" ] ||
                fail "the JACK server did not start: $(cat "$HOME/jackd.log")"
            sleep "$poll_seconds"
        done
        grep -q "Cannot create message buffer" "$HOME/jackd.log" || break
        jack_starts=$((jack_starts + 1))
        [ "$jack_starts" -lt 3 ] || fail "the JACK server started without its message thread $jack_starts times: $(cat "$HOME/jackd.log")"
        echo "the JACK server started without its message thread; starting it again" >&2
        kill "$jackd_pid" 2>/dev/null || true
        wait "$jackd_pid" 2>/dev/null || true
    done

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
}

# A metronome, its port there. As with the recorder, a starved server may refuse its opening, and
# it then ends: it is started again until its port shows, within the wait limit. It holds no file
# descriptor but its log (a pipe held open by the caller would never see its end).
start_metronome() {
    metro_deadline=$(($(date +%s) + wait_limit))
    while :; do
        jack_metro -n "$metro" -b 300 -f 880 -A 0.5 -D 40 > "$HOME/metro.log" 2>&1 3>&- & metro_pid=$!
        until port_listed "$metro:300_bpm" || ! kill -0 "$metro_pid" 2>/dev/null || [ "$(date +%s)" -ge "$metro_deadline" ]; do
            sleep "$poll_seconds"
        done
        port_listed "$metro:300_bpm" && return 0
        kill -0 "$metro_pid" 2>/dev/null && [ "$(date +%s)" -ge "$metro_deadline" ] &&
            fail "no JACK port \"$metro:300_bpm\" (after $wait_limit s): $(cat "$HOME/metro.log")"
        wait "$metro_pid" 2>/dev/null || true
        [ "$(date +%s)" -lt "$metro_deadline" ] ||
            fail "the metronome could not open its JACK client within $wait_limit s: $(cat "$HOME/metro.log")"
    done
}

# Once the program's four ports are there: a metronome into both of its inputs.
feed_metronome() {
    for port in in_1 in_2 out_1 out_2; do
        wait_for_port "$client:$port"
    done
    start_metronome
    jack_connect "$metro:300_bpm" "$client:in_1" || fail "cannot connect the metronome"
    jack_connect "$metro:300_bpm" "$client:in_2" || fail "cannot connect the metronome"
}

# The library $2 of two sonic-pi sounds, analysed at the rates $3 ("44100,48000") by corpus_build
# $1 into its place in the libraries folder, where one of that name is replaced.
build_library_at_rates() {
    media="$HOME/media"
    if [ ! -d "$media" ]; then
        mkdir -p "$media"
        for sound in loop_amen ambi_choir; do
            sox "/usr/share/sonic-pi/samples/$sound.flac" -r 48000 -c 1 -b 24 "$media/$sound.wav"
        done
    fi
    run_bounded "$1" --folder "$media" --name "$2" --rates "$3" > "$HOME/corpus_build.log" 2>&1 ||
        fail "the library \"$2\" was not built at $3 Hz (status $?): $(cat "$HOME/corpus_build.log")"
}

# The library "Only At 48000" built with corpus_build $1, and an empty error log to read
# afterwards.
build_library_only_at_48000() {
    build_library_at_rates "$1" "Only At 48000" 48000
    empty_error_log
}

# Records a second of the program's two outputs into $HOME/$1.wav and sets peak to its largest
# sample (0 to 1); fails only when nothing could be recorded, within a minute.
record_peak() {
    record_outputs "$HOME/$1.wav" 1 "$client:out_1" "$client:out_2" ||
        fail "could not record the program's outputs: $(cat "$HOME/rec.log")"
    peak=$(sox "$HOME/$1.wav" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
    [ -n "$peak" ] || fail "no level could be read from $HOME/$1.wav"
}

take=0
peak=
# Whether a second of the outputs, recorded now, is loud (peak above -40 dB).
sounds() {
    take=$((take + 1))
    record_peak "take-$take"
    awk -v peak="$peak" 'BEGIN { exit !(peak > 0.01) }'
}

# Whether a second of the outputs, recorded now, is silent (peak below -60 dB).
silent() {
    take=$((take + 1))
    record_peak "take-$take"
    awk -v peak="$peak" 'BEGIN { exit !(peak < 0.001) }'
}

# The Master Dry/Wet knob's ring lit past three o'clock, which only a value near 100 % reaches.
fully_wet_probes="478,582=#FCFC00;478,590=#EEEE00"

# The Master Dry/Wet knob drawn with its ring lit at the left, as at its first value (50 %): the
# editor takes clicks from then on. A window of the editor's size may not have drawn it yet.
dry_wet_drawn_probes="420,590=#CCCC00;418,578=#CFCF00"

# Turns the Master Dry/Wet knob fully wet by typing 100 into its value, and captures the editor to
# $1 once it shows so: with no voice playing, nothing of the input then comes out, so a loud
# output is the voices'.
set_fully_wet() {
    capture_editor_when_drawn "${1%.png}-before.png" "$dry_wet_drawn_probes" "the Dry/Wet knob was not drawn"
    type_into_editor 450 578 100
    capture_editor_when_drawn "$1" "$fully_wet_probes" "the Dry/Wet knob did not take 100 %"
}
