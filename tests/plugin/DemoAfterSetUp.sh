#!/bin/sh
# The set-up command's demonstration step on this build, in a fresh home of its own, then the
# check CI runs once the set-up command has returned: every sound the demo library names is on
# disk and a new host process restoring the library renders sound.
#
# usage: DemoAfterSetUp.sh SOURCE_DIR BUILD_DIR VST3_BUNDLE
set -eu

source_dir=$1
build_dir=$2
bundle=$3

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"

"$source_dir/tools/make-demo.sh" "$build_dir" "$bundle" "$home/demo"
"$source_dir/tools/check-demo.sh" "$build_dir/tools/plugin_host/sonaplex_plugin_host" "$bundle"
