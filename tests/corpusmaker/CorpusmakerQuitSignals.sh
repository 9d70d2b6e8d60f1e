#!/bin/sh
# Ends Corpusmaker with each of SIGTERM, SIGINT and SIGHUP on a private X server (run by
# cmake/run-under-xvfb.sh), as its close button would: idle, it exits 0; in the middle of a build
# that replaces a library, it exits 0, the build is cancelled and the old library stays as it was.
#
# usage: CorpusmakerQuitSignals.sh CORPUSMAKER CORPUS_BUILD
set -eu

program=$1
corpus_build=$2
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/CorpusmakerOnX.sh"

make_media_and_old_library

for signal in TERM INT HUP; do
    start
    stop_program "$signal"

    start_replacing_build
    stop_program "$signal"

    [ ! -e "$staging" ] || fail "SIG$signal left the build's staging folder: $(ls -a "$staging")"
    [ "$(library_content)" = "$before" ] || fail "SIG$signal: the old library changed"
    [ "$(ls "$root")" = Drums ] || fail "SIG$signal: the root holds $(ls "$root")"
done

echo "SIGTERM, SIGINT and SIGHUP each ended Corpusmaker with 0, idle and mid-build, and the old library stayed"
