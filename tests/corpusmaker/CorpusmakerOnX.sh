# Sourced after tests/support/ProgramOnX.sh by the shell tests that drive Corpusmaker's window
# ($program): where it builds, and starting and clicking it.

root="$XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries"
staging="$XDG_DATA_HOME/Vantric/Sonaplex/Library/.Sonaplex Libraries (building)"

# Starts Corpusmaker with the arguments given and finds its window's corner (X, Y).
start() {
    "$program" "$@" > "$HOME/corpusmaker.log" 2>&1 & pid=$!
    find_window Corpusmaker 360 625
    capture_when_settled "$HOME/opened.png"
}

# Clicks at the window's ($1, $2) and waits for the screen to show its effect; $3 names it.
click() {
    click_and_wait_for_change $((X + $1)) $((Y + $2)) "$3"
}
