#!/bin/sh
# Looking is no news for the host; choosing is (run by cmake/run-under-xvfb.sh: a private X
# server, a throw-away HOME). Our test host restores a session with a library on voice 1 and plays
# it with the editor open at the screen's origin (see HostNews.cpp). Clicks through the X server
# then walk the library list as a user browses it: a voice's name box, the arrow beside the lit
# tile, BACK, another voice's name box. None of that changes what the session keeps that the user
# made, so none may bring the host news (a host would ask to save an unchanged session); choosing
# a library and muting a sound must. Each row of the table is checked from when the news of what
# came before it had settled.
#
# usage: LookingIsNoNews.sh HOST CORPUS_BUILD VST3|LV2 BUNDLE [LV2 URI]
set -eu

host=$1
corpus_build=$2
shift 2
. "$(dirname "$0")/../support/ProgramOnX.sh"

restored="News Kit"
other="News Other"
news_file="$SONAPLEX_READY_FILE.news"
# Blocks (of 256 samples at 48 kHz) played after a look without news, for it to count as none:
# news of a change is told from the message loop within a few blocks.
quiet_blocks=200

# What the user does, where (the editor at the screen's origin), and whether it is news. The
# library list shows a tile per library in name order from y 160, 67 pixels apart; the lit tile
# has its arrow at its right; a library's sounds are rows of 35 pixels from y 301, each with its
# mute button at x 692.
actions="voice 2's name box|274 125|no
the first tile, choosing $restored on voice 2|536 188|yes
the arrow beside the lit tile|680 188|no
BACK from the sounds|380 118|no
BACK from the library list|380 118|no
voice 1's name box|113 125|no
voice 2's name box again|274 125|no
the arrow beside the lit tile again|680 188|no
the second sound's mute button|692 335|yes
BACK from the sounds again|380 118|no
the second tile, choosing $other on voice 2|536 255|yes
voice 1's name box again|113 125|no"

mkdir -p "$HOME/sounds" "$HOME/other sounds" "$(dirname "$settings")"
empty_error_log
# The first opening's questions answered, so nothing covers the editor.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config RunTourOnOpen="2"/>\n' > "$settings"
for sound in loop_amen ambi_choir; do
    sox "$samples/$sound.flac" -r 48000 -c 1 -b 24 "$HOME/sounds/$sound.wav"
done
for sound in ambi_piano loop_amen; do
    sox "$samples/$sound.flac" -r 48000 -c 1 -b 24 "$HOME/other sounds/$sound.wav"
done
make_amen_input
"$corpus_build" --folder "$HOME/sounds" --name "$restored" --rates 48000 > "$HOME/library.log" 2>&1 \
    || { cat "$HOME/library.log"; fail "the library $restored could not be built"; }
"$corpus_build" --folder "$HOME/other sounds" --name "$other" --rates 48000 >> "$HOME/library.log" 2>&1 \
    || { cat "$HOME/library.log"; fail "the library $other could not be built"; }

"$host" news "$@" --state-library "$restored" --sound-states "1,1" --input "$HOME/input.wav" > "$HOME/news.log" 2>&1 & pid=$!
user_may_act() {
    [ -e "$SONAPLEX_READY_FILE" ] && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$HOME/news.log"; fail "the host ended before the user could act"; }
    return 1
}
wait_until "$run_limit" "the host never let the user act" user_may_act

# Sets told and blocks from the count file: the news so far, and the blocks played since the last.
read_news() {
    read -r told blocks < "$news_file" 2>/dev/null
}

# The news told so far, once the host has played 100 blocks without any: sets news.
news_settled() {
    read_news || return 1
    [ "${blocks:-0}" -ge 100 ] || return 1
    news=$told
}

news_beyond() {
    read_news || return 1
    [ "$told" -gt "$1" ]
}

# Whether news beyond $1 came, or $2 blocks were played without any.
news_or_quiet() {
    read_news || return 1
    [ "$told" -gt "$1" ] || [ "$blocks" -ge "$2" ]
}

failures=
echo "$actions" > "$HOME/actions"
while IFS='|' read -r what where expected; do
    wait_until "$wait_limit" "the news did not settle before $what" news_settled
    before=$news
    read_news
    # The count of quiet blocks goes on from here unless news comes.
    enough=$((blocks + quiet_blocks))
    # The screen changes with each action; the visualiser, shown after BACK, never holds still.
    capture_area "$HOME/before.png" "" || fail "no capture before $what"
    # shellcheck disable=SC2086 # the coordinates are two words
    xdotool mousemove $where click 1
    wait_until "$wait_limit" "$what changed nothing on the screen" screen_differs_from "$HOME/before.png"
    if [ "$expected" = yes ]; then
        deadline=$(($(date +%s) + wait_limit))
        until news_beyond "$before"; do
            [ "$(date +%s)" -lt "$deadline" ] || break
            sleep "$poll_seconds"
        done
        if news_beyond "$before"; then
            echo "news after $what, as it should be"
        else
            echo "NO NEWS after $what, a change the user made"
            failures="$failures; no news after $what"
        fi
    else
        wait_until "$wait_limit" "the host stopped playing after $what" news_or_quiet "$before" "$enough"
        if news_beyond "$before"; then
            echo "NEWS after $what, which changes nothing the user made ($told, was $before)"
            failures="$failures; news after $what"
        else
            echo "no news after $what, as it should be"
        fi
    fi
done < "$HOME/actions"
capture_area "$HOME/last.png" ""

touch "$SONAPLEX_READY_FILE.done"
stopping=$pid
pid=
wait_until "$run_limit" "the host did not end: $(cat "$HOME/news.log")" process_gone "$stopping"
status=0
wait "$stopping" || status=$?
stopping=
cat "$HOME/news.log"
[ -z "$failures" ] || fail "${failures#; }"
[ "$status" -eq 0 ] || fail "the host failed (status $status)"
grep -q "^PASS" "$HOME/news.log" || fail "the host did not pass"
[ "$(error_log_errors)" -eq 0 ] || fail "error lines: $(cat "$error_log")"
echo "looking at the library list and the sounds was no news; each choice was"
