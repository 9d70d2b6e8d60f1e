#!/bin/sh
# Find mends every voice (run by cmake/run-under-xvfb.sh: a private X server, a throw-away HOME).
# A library built from two sounds loses them: its sounds folder is moved away (LOST "moved"), or
# one sound is damaged where it is, cut short as an interrupted copy leaves it (LOST "cut-short")
# or emptied (LOST "emptied"), while a whole copy of the folder lies elsewhere. It is restored on the first VOICES voices of two
# instances of the built plug-in in our test host, played fully wet: one line names the missing
# or damaged sounds and the voices are silent. In the first instance's editor the missing-sounds
# window is clicked "Find", and the desktop's chooser (a zenity on PATH that answers the folder
# the sounds moved to, or the whole copy, as a user would choose it) gives the new place. Every
# voice naming the library, in both instances, must then sound on its own, read from there; the
# window is gone, and the log holds the one line and no error.
#
# usage: FindEveryVoice.sh HOST CORPUS_BUILD VOICES moved|cut-short|emptied CAPTURE VST3|LV2 BUNDLE [LV2 URI]
set -eu

host=$1
corpus_build=$2
voices=$3
lost=$4
capture=$5
shift 5
. "$(dirname "$0")/../support/ProgramOnX.sh"

library="Found Again"
libraries="$XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries"

# The editor sits at the screen's origin; the missing-sounds window's dialog and its Find button.
find_button="300 427"
dialog_probes="300,420=#424C57;420,420=#424C57;360,230=#272E38"

mkdir -p "$HOME/sounds" "$HOME/bin"
empty_error_log
for sound in loop_amen ambi_choir; do
    sox "$samples/$sound.flac" -r 48000 -c 1 -b 24 "$HOME/sounds/$sound.wav"
done
make_amen_input
"$corpus_build" --folder "$HOME/sounds" --name "$library" --rates 48000 > "$HOME/library.log" 2>&1 \
    || { cat "$HOME/library.log"; fail "the library could not be built"; }
[ -d "$libraries/$library" ] || fail "no library at $libraries/$library"

# The sounds move, or one is damaged in place beside a whole copy; the chooser answers where they are.
case $lost in
    moved)
        found="$HOME/moved sounds"
        mv "$HOME/sounds" "$found"
        ;;
    cut-short | emptied)
        found="$HOME/whole copy"
        cp -R "$HOME/sounds" "$found"
        damaged="$HOME/sounds/loop_amen.wav"
        if [ "$lost" = emptied ]; then
            : > "$damaged"
        else
            head -c "$(($(stat -c %s "$damaged") / 2))" "$damaged" > "$HOME/cut"
            mv "$HOME/cut" "$damaged"
        fi
        ;;
    *) fail "no way to lose the sounds named $lost" ;;
esac
cat > "$HOME/bin/zenity" <<EOF
#!/bin/sh
echo "$found"
EOF
chmod +x "$HOME/bin/zenity"
export PATH="$HOME/bin:$PATH"

"$host" find "$@" --state-library "$library" --voices "$voices" --instances 2 --input "$HOME/input.wav" > "$HOME/find.log" 2>&1 & pid=$!
wait_until "$run_limit" "the host never waited for Find: $(cat "$HOME/find.log")" file_exists "$SONAPLEX_READY_FILE"
# The editor is shown once, as a host shows it: a window that stays black fails the test.
capture_when_drawn "${capture%.png}-missing.png" "${editor_width}x${editor_height}+0+0" "$dialog_probes" \
    "the missing-sounds window was not drawn in the editor"
xdotool mousemove $find_button click 1

# Each voice of each instance is given the host's bound to sound.
stopping=$pid
pid=
wait_until "$run_limit" "the host did not end after Find: $(cat "$HOME/find.log")" process_gone "$stopping"
status=0
wait "$stopping" || status=$?
stopping=
cat "$HOME/find.log"
[ "$status" -eq 0 ] || fail "the host failed after Find (status $status)"
grep -q "^PASS" "$HOME/find.log" || fail "the host did not pass"
[ "$(head -n 1 "$libraries/$library/NewSamplesPath.txt")" = "$found" ] \
    || fail "the new place stored is \"$(cat "$libraries/$library/NewSamplesPath.txt")\""
echo "Find with $voices voices on two instances, the sounds $lost: every voice sounds"
