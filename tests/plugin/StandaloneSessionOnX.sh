# Sourced by the stand-alone program's session tests, after support/ProgramOnX.sh: the first
# voice's Response, read back from the screen, is the session's mark.

# Where the program keeps its session.
folder="$XDG_CONFIG_HOME/Vantric/Sonaplex Pro"
session="$folder/Sonaplex Pro.settings"

# The Response selector's thumb, at the Slow and Fast ends of its track (editor coordinates).
thumb_colour=424C57
slow_y=540
fast_y=596

colour_is() {
    locate_editor || return 1
    import -window root "$HOME/screen.png" || return 1
    [ "$(convert "$HOME/screen.png" -crop "1x1+$((editor_x + $1))+$((editor_y + $2))" -format '%[hex:p{0,0}]' info:)" = "$3" ]
}

# Waits for the thumb to show at $1; $2 names the moment in a failure.
wait_for_thumb() {
    wait_until "$wait_limit" "Response is not where expected $2" colour_is 38 "$1" "$thumb_colour"
}

# The number of lines of the error log that hold the text $1.
log_lines_with() {
    grep -cF -- "$1" "$error_log" || true
}
