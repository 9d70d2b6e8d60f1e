#!/bin/sh
# Ends Corpusmaker with each of SIGTERM, SIGINT and SIGHUP on a private X server (run by
# cmake/run-under-xvfb.sh), as its close button would: idle, it exits 0; in the middle of a build
# that replaces a library, it exits 0, the build is cancelled and the old library stays as it was.
# The build is held between its files until it is asked to stop (CORPUSMAKER_TEST_HOLD_AT), so the
# signal meets it there however fast or slow the machine.
#
# usage: CorpusmakerQuitSignals.sh CORPUSMAKER CORPUS_BUILD
set -eu

program=$1
corpus_build=$2
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/CorpusmakerOnX.sh"

make_media_and_old_library 3 4

for signal in TERM INT HUP; do
    start
    stop_program "$signal"

    hold="$HOME/held for SIG$signal"
    export CORPUSMAKER_TEST_HOLD_AT=between-files CORPUSMAKER_TEST_HOLD_FILE="$hold"
    start_replacing_build 270 # 44.1 kHz only: a build of any rates stops alike
    unset CORPUSMAKER_TEST_HOLD_AT CORPUSMAKER_TEST_HOLD_FILE
    wait_until "$wait_limit" "the build did not reach its second file" file_exists "$hold"
    stop_program "$signal"
    [ -e "$hold" ] || fail "SIG$signal: the build went on past its first file"
    rm -f "$hold"

    [ ! -e "$staging" ] || fail "SIG$signal left the build's staging folder: $(ls -a "$staging")"
    [ "$(library_content)" = "$before" ] || fail "SIG$signal: the old library changed"
    [ "$(ls "$root")" = Drums ] || fail "SIG$signal: the root holds $(ls "$root")"
done

echo "SIGTERM, SIGINT and SIGHUP each ended Corpusmaker with 0, idle and mid-build, and the old library stayed"
