#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need. Idempotent.
set -euo pipefail

packages=(
    # toolchain and test tools
    build-essential cmake ninja-build ccache pkg-config git
    libgtest-dev libgmock-dev libbenchmark-dev clang
    # JUCE 7 from Debian and the libraries its modules use on Linux
    juce-modules-source juce-tools
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
    libxrandr-dev libxrender-dev libgl1-mesa-dev libglu1-mesa-dev mesa-common-dev
    libcurl4-openssl-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    lv2-dev
    # the opener of documents, folders and pages (Show in Files, MENU > Manual)
    xdg-utils
    # signal processing and storage
    libfftw3-dev libsoxr-dev libsqlite3-dev libsqlitecpp-dev sqlite3
    # fonts embedded at build time
    fonts-roboto-unhinted fonts-dejavu-core fonts-font-awesome
    # the machine's fonts the embedded faces fall back on for the scripts they lack: Chinese,
    # Japanese and Korean; Hebrew, Arabic, Devanagari, Thai, Armenian and the rest of Noto
    fonts-noto-cjk fonts-noto-core
    # verification: audio, LV2 hosts, X server, memory checks
    sox libsox-fmt-all lilv-utils jalv jackd2 xvfb xauth x11-apps xdotool imagemagick valgrind
    # tracing what a host process starts: a plug-in starts no process in its host
    strace
    # the frames of a test program's core dump (whose abort it was)
    gdb
    # a DAW that opens saved sessions and exports them, headless (ardour7-lua), and what its
    # scripts wait on a file's change with
    ardour inotify-tools
    # locale definitions, compiled by the tests that run under a user's locale (localedef)
    locales
    # profiling the benchmarks
    linux-perf
    # real sounds for tests and demos
    sonic-pi-samples sound-theme-freedesktop
    # speech for the voice engine's offline render tests
    espeak-ng
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
