#!/bin/sh
# A build that does not stop when asked does not keep Corpusmaker from ending on a quit signal, on a
# private X server (run by cmake/run-under-xvfb.sh): a second signal ends it at once, and the first
# alone does once its bound has passed, each with 128 plus the number of the signal that ended it and
# a line that says so. The build stalls at a moment of its own (CORPUSMAKER_TEST_HOLD_STALLS: it
# holds there also when asked to stop, as a read from a stalled mount does). The old library stays
# as it was and no other comes into the root; what the build left in its staging folder is removed
# by the next start.
#
# usage: CorpusmakerForcedEnd.sh CORPUSMAKER CORPUS_BUILD
set -eu

program=$1
corpus_build=$2
. "$(dirname "$0")/../support/ProgramOnX.sh"
. "$(dirname "$0")/CorpusmakerOnX.sh"

make_media_and_old_library 3 4

said() {
    grep -qF "$1" "$HOME/corpusmaker.log"
}

number_of() {
    case $1 in
        HUP) echo 1 ;;
        INT) echo 2 ;;
        TERM) echo 15 ;;
    esac
}

# The moment the build stalls at, the first signal, and the second ("-": none, the bound ends it).
for case in "between-files TERM INT" "writing-database HUP TERM" "before-publish INT -"; do
    set -- $case
    moment=$1
    first=$2
    second=$3
    if [ "$second" = - ]; then
        name="SIG$first and the bound at $moment"
    else
        name="SIG$first and SIG$second at $moment"
    fi
    hold="$HOME/held at $moment"
    export CORPUSMAKER_TEST_HOLD_AT="$moment" CORPUSMAKER_TEST_HOLD_FILE="$hold" CORPUSMAKER_TEST_HOLD_STALLS=1
    start_replacing_build 270 # 44.1 kHz only: every moment comes at any number of rates
    unset CORPUSMAKER_TEST_HOLD_AT CORPUSMAKER_TEST_HOLD_FILE CORPUSMAKER_TEST_HOLD_STALLS
    wait_until "$wait_limit" "the build did not reach the moment $moment" file_exists "$hold"

    # The first signal is taken (and the program runs on, its build stalled) before the second comes.
    kill -"$first" "$pid"
    wait_until "$wait_limit" "SIG$first was not taken as a quit during the build ($name)" said "Corpusmaker stops its build and then quits"
    if [ "$second" = - ]; then
        ending=$first
        notice="Corpusmaker ends now: it had not ended"
    else
        kill -"$second" "$pid"
        ending=$second
        notice="Corpusmaker ends now, on a second quit signal."
    fi
    status=0
    await_exit "$pid" "the program did not end ($name)" || status=$?
    [ "$status" = $((128 + $(number_of "$ending"))) ] || fail "the program ended with $status ($name): $(cat "$HOME/corpusmaker.log")"
    said "$notice" || fail "the program did not say \"$notice\" ($name): $(cat "$HOME/corpusmaker.log")"
    said "The libraries stay as they were" || fail "the program did not say that the libraries stay ($name)"

    [ -e "$hold" ] || fail "the build went on past $moment ($name)"
    rm -f "$hold"
    [ "$(library_content)" = "$before" ] || fail "the old library changed ($name)"
    [ "$(ls "$root")" = Drums ] || fail "the root holds $(ls "$root") ($name)"
    staging_has_a_build || fail "the build's staging folder was removed, so the program did not end at once ($name)"

    # The next start removes what the build left; the old library stays.
    start
    [ ! -e "$staging" ] || fail "the next start left the build's staging folder ($name): $(ls -a "$staging")"
    [ "$(library_content)" = "$before" ] || fail "the next start changed the old library ($name)"
    stop_program
done

echo "a build that did not stop kept Corpusmaker neither past a second signal nor past the bound after the first, and the old library stayed"
