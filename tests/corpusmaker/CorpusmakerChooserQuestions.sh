#!/bin/sh
# Corpusmaker's folder question while no chooser answers, on a private X server (run by
# cmake/run-under-xvfb.sh).
#
# With a desktop chooser that never answers (a stand-in for zenity, first on PATH), as one hidden
# behind the window: CHOOSE FOLDER again opens a second chooser, and the first is ended; the close
# button ends the second and closes the program (exit 0). Under such a chooser during a build
# that replaces a library, the close button asks as it does, and STOP ends the build, keeps the
# old library and closes the program and the chooser. With JUCE's own dialog (no chooser program
# on PATH), which holds every button of the window while it is open, the close button closes
# the program.
#
# usage: CorpusmakerChooserQuestions.sh CORPUSMAKER CORPUS_BUILD ASK_TO_CLOSE
set -eu

corpusmaker=$1
corpus_build=$2
ask_to_close=$3
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/CorpusmakerOnX.sh"
trap 'status=$?; stop_stand_in_choosers; exit $status' EXIT

# The folder button, on the window.
folder_button="179 183"
dialog_title="Please select a folder to analyse"

make_stand_in_chooser
mkdir -p "$HOME/no-programs"

# The program (as $program) runs with PATH $1, and no other.
run_with_path() {
    program="$HOME/corpusmaker-$2"
    printf '#!/bin/sh\nPATH='"'%s'"' exec '"'%s'"' "$@"\n' "$1" "$corpusmaker" > "$program"
    chmod +x "$program"
}

click_folder_button() {
    set -- $folder_button
    xdotool mousemove $((X + $1)) $((Y + $2)) click 1
}

# --- A desktop chooser that never answers.
run_with_path "$HOME/stand-in:$PATH" stand-in
start
program_pid=$pid
click_folder_button
wait_until "$wait_limit" "CHOOSE FOLDER started no chooser" chooser_run_began 1
click_folder_button
wait_until "$wait_limit" "CHOOSE FOLDER again, while the first chooser never answered, started no second chooser" chooser_run_began 2
wait_until "$wait_limit" "the chooser that never answered was not ended and waited for once the folder was asked for again" chooser_run_gone 1 "$program_pid"
"$ask_to_close" "$window" || fail "the window could not be asked to close"
await_exit "$pid" "the close button did not close the program while a desktop chooser was open" ||
    fail "the program failed at its close (status $?) while a desktop chooser was open: $(cat "$HOME/corpusmaker.log")"
chooser_run_gone 2 "$program_pid" || fail "the chooser open at the close was left running"

# --- A desktop chooser that never answers, asked before a build that replaces a library (the
# build's pop-up then covers the window): the close button asks first, and STOP ends the build,
# keeps the old library, and closes the program and the chooser.
run_with_path "$HOME/stand-in:$PATH" during-build
make_media_and_old_library
start "$media"
program_pid=$pid
click_folder_button
wait_until "$wait_limit" "CHANGE FOLDER started no chooser" chooser_run_began 3
for y in 270 303 369; do
    click 237 "$y" "the rate's tick at y $y"
done
click 180 596 CREATE
click 147 338 START
xdotool mousemove $((X + 147)) $((Y + 343)) click 1
wait_until "$wait_limit" "no build started after REPLACE" staging_has_a_build
ask_to_close_during_build
stop_and_check_old_library "with a desktop chooser open"
chooser_run_gone 3 "$program_pid" || fail "the chooser open at the close was left running"

# --- JUCE's own dialog (no chooser program on PATH), which holds every button of the window.
run_with_path "$HOME/no-programs" own-dialog
start
click_folder_button
find_window "$dialog_title" 300 200
find_window Corpusmaker 360 625
"$ask_to_close" "$window" || fail "the window could not be asked to close"
await_exit "$pid" "the close button did not close the program while JUCE's own dialog was open" ||
    fail "the program failed at its close (status $?) while JUCE's own dialog was open: $(cat "$HOME/corpusmaker.log")"
[ ! -e "$HOME/chooser-runs/4" ] || fail "a desktop chooser was started where none was on PATH"

echo "the folder was asked for again while a chooser never answered; the close button closed the program under a desktop chooser, asking first during a build, and under JUCE's own dialog"
