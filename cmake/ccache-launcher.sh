#!/bin/sh
# Runs one compile under ccache (the first argument).
#
# ccache caches a unit built with a precompiled header only when told to take the header's defines
# and the time macros as they are, so such units alone are told so, on top of whatever the user's
# ccache settings say; every other unit, one that reads __DATE__ or __TIME__ among them, is cached
# or compiled anew as before. Reading a precompiled header of a few hundred megabytes for every
# unit that uses it cost ccache about as much as the header saved the compiler, so ccache reads the
# checksum written beside the header when it was made instead, and takes a unit's headers from the
# compiler's dependency file rather than running the preprocessor over the text the header stands
# for.
ccache=$1
shift

made_header=
previous=
for argument in "$@"; do
    if [ "$previous" = "-o" ]; then
        case "$argument" in
            *.gch) made_header=$argument ;;
        esac
    fi
    previous=$argument
done

case " $* " in
    *cmake_pch.hxx*)
        sloppiness=$("$ccache" -k sloppiness 2>/dev/null) || sloppiness=
        CCACHE_SLOPPINESS="${sloppiness:+$sloppiness,}pch_defines,time_macros"
        CCACHE_PCH_EXTSUM=1
        CCACHE_DEPEND=1
        export CCACHE_SLOPPINESS CCACHE_PCH_EXTSUM CCACHE_DEPEND
        ;;
esac

if [ -z "$made_header" ]; then
    exec "$ccache" "$@"
fi

# The checksum goes away first, so that no unit hashes an old one beside a new header.
rm -f "$made_header.sum"
"$ccache" "$@" || exit
"$ccache" --checksum-file "$made_header" > "$made_header.sum.tmp" && mv -f "$made_header.sum.tmp" "$made_header.sum"
