#!/bin/sh
# STOP in the question that closing Corpusmaker's window during a build asks, at each moment of a
# build that replaces a library, on a private X server (run by cmake/run-under-xvfb.sh): before
# the first file, between two files, inside a library database's transaction and with the new
# library whole just before it would replace the old one. The build is held at the moment until
# it is asked to stop (CORPUSMAKER_TEST_HOLD_AT), so the moment is met however fast or slow the
# machine; each time the program closes with 0, its staging folder gone and the old library as it was.
#
# usage: CorpusmakerStopAtEveryMoment.sh CORPUSMAKER CORPUS_BUILD ASK_TO_CLOSE
set -eu

program=$1
corpus_build=$2
ask_to_close=$3
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/CorpusmakerOnX.sh"

# Three short files: the holds, not the length of the sounds, make each moment last.
make_media_and_old_library 3 4

for moment in before-first-file between-files writing-database before-publish; do
    hold="$HOME/held at $moment"
    export CORPUSMAKER_TEST_HOLD_AT="$moment" CORPUSMAKER_TEST_HOLD_FILE="$hold"
    start_replacing_build 270 # 44.1 kHz only: every moment comes at any number of rates
    unset CORPUSMAKER_TEST_HOLD_AT CORPUSMAKER_TEST_HOLD_FILE
    wait_until "$wait_limit" "the build did not reach the moment $moment" file_exists "$hold"

    ask_to_close_during_build
    [ -e "$hold" ] || fail "the build went on past $moment"
    stop_and_check_old_library "$moment"
    rm -f "$hold"
done

echo "STOP closed Corpusmaker with 0 and kept the old library at every moment of a build"
