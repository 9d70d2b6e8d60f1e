#!/bin/sh
# Whether an Ardour run that outlived its bound hung on Ardour's own, judged from gdb's frames of
# every thread (its "thread apply all bt", stopped at the bound): prints why or why not, for the
# log, and exits 0 only when it did. It did when the threads that make the wait match a hang in
# ArdourOwnHangs.txt beside this script, one Ardour was seen to hang on without the plug-in, and
# none of them has a frame of the plug-in (its binary, or a source below SOURCE_ROOT). The plug-in's
# own threads, alive elsewhere in the process, say nothing either way; one of them blocked on a
# lock is told all the same, for whoever reads the log.
#
# usage: ArdourHangVerdict.sh THREADS_FILE SOURCE_ROOT
set -eu

threads=$1
source_root=$2
known_hangs="$(cd "$(dirname "$0")" && pwd)/ArdourOwnHangs.txt"

grep -v -e '^#' -e '^$' "$known_hangs" | awk -v threads="$threads" -v root="$source_root/" '
    function plugins(frame) { return index(frame, "Sonaplex Pro.so") || index(frame, root) }
    function on_a_lock(frame) { return frame ~ /__lll_lock_wait|pthread_mutex_lock|pthread_rwlock_[a-z]*lock|g_mutex_lock|g_rec_mutex_lock/ }
    # The thread a listed field names: "script", the one that runs main() (the Lua script), or the
    # first other one that runs through that frame (a core keeps no thread names for gdb).
    function thread_named(name,    t) {
        if (name == "script") return script
        for (t = 1; t <= count; t++) if (t != script && index(frames[t], name)) return t
        return 0
    }
    BEGIN {
        while ((getline line < threads) > 0) {
            if (line ~ /^Thread [0-9]+ \(.*\):$/) {
                count++
                heads[count] = line
                sub(/ \(.*$/, "", heads[count])
                if (line ~ /"\):$/) {
                    name = line
                    sub(/^[^"]*"/, "", name)
                    sub(/"\):$/, "", name)
                    heads[count] = heads[count] " \"" name "\""
                }
            } else if (count && line ~ /^#[0-9]/) {
                frames[count] = frames[count] line "\n"
                if (line ~ / in main \(\)/) script = count
            }
        }
        FS = " [|] "
    }
    !script { next }
    {
        # Each field is "THREAD: FRAME": that thread passes through that frame.
        matched = 1
        waiting = ""
        for (f = 1; f <= NF; f++) {
            name = substr($f, 1, index($f, ": ") - 1)
            frame = substr($f, index($f, ": ") + 2)
            t = thread_named(name)
            if (!t || !index(frames[t], frame)) { matched = 0; break }
            if (!(t in making)) making[t] = 0
            waiting = waiting " " t
        }
        if (!matched) { for (t in making) delete making[t]; next }
        hang = $0
        exit
    }
    END {
        if (!script) {
            print "gdb read no frame of the thread that ran the script"
            exit 1
        }
        making[script] = 1
        # Threads of the plug-in blocked on a lock, away from the wait: told, never judged on.
        for (t = 1; t <= count; t++) {
            if (t in making) continue
            n = split(frames[t], lines, "\n")
            theirs = 0; locked = 0
            for (i = 1; i <= n; i++) { if (plugins(lines[i])) theirs = 1; if (i <= 4 && on_a_lock(lines[i])) locked = 1 }
            if (theirs && locked) told = told "; the plug-in'"'"'s " heads[t] " is itself blocked on a lock"
        }
        if (hang == "") {
            n = split(frames[script], lines, "\n")
            for (i = 1; i <= n; i++) if (plugins(lines[i])) {
                print "the script'"'"'s thread waits through the plug-in, on a path Ardour was never seen to hang on without it: " lines[i] told
                exit 1
            }
            top = frames[script]
            gsub(/ at [^\n]*/, "", top)
            gsub(/ 0x[0-9a-f]+ in /, " ", top)
            gsub(/\n/, " ", top)
            print "it hung on a path Ardour was never seen to hang on without the plug-in: the script'"'"'s thread in " substr(top, 1, 300) told
            exit 1
        }
        for (t in making) {
            n = split(frames[t], lines, "\n")
            for (i = 1; i <= n; i++) if (plugins(lines[i])) {
                print "a thread that makes the wait (" heads[t] ") runs through the plug-in: " lines[i] told
                exit 1
            }
        }
        print "it hung in Ardour'"'"'s own wait (" hang "), as Ardour does without the plug-in, with no frame of the plug-in in the threads that make the wait" told
        exit 0
    }'
