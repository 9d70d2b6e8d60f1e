#!/bin/sh
# The close button of Corpusmaker's window in the middle of a build that replaces a library, on a
# private X server (run by cmake/run-under-xvfb.sh): it asks first and the build goes on; STOP
# ends the build, leaves the old library as it was, and closes the program (exit 0).
#
# usage: CorpusmakerCloseDuringBuild.sh CORPUSMAKER CORPUS_BUILD ASK_TO_CLOSE
set -eu

program=$1
corpus_build=$2
ask_to_close=$3
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/CorpusmakerOnX.sh"

# Whether the build wrote into its staging folder after the file $1 was made.
staging_written_since() {
    [ -n "$(find "$staging" -type f -newer "$1" 2>/dev/null | head -n 1)" ]
}

make_media_and_old_library
start_replacing_build

ask_to_close_during_build
capture_area "$HOME/asked.png" ""
wait_until "$wait_limit" "the build did not go on under the question" staging_written_since "$HOME/asked.png"

# STOP: the build ends, the old library stays, and the program closes with 0.
stop_and_check_old_library "in the middle of the analysis"

echo "the close button asked during a build, which went on; STOP ended it, kept the old library and closed"
