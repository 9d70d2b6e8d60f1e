#!/bin/sh
# Runs one compile under ccache (the first argument). ccache caches a unit built with a precompiled
# header only when told to take the header's defines and the time macros as they are, so such units
# alone are told so, on top of whatever the user's ccache settings say; every other unit, one that
# reads __DATE__ or __TIME__ among them, is cached or compiled anew as before.
ccache=$1
shift
case " $* " in
    *cmake_pch.hxx*)
        sloppiness=$("$ccache" -k sloppiness 2>/dev/null) || sloppiness=
        CCACHE_SLOPPINESS="${sloppiness:+$sloppiness,}pch_defines,time_macros"
        export CCACHE_SLOPPINESS
        ;;
esac
exec "$ccache" "$@"
