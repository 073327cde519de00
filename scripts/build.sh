#!/bin/sh
# Configures and builds the tree of one preset of CMakePresets.json:
#   build.sh PRESET      (dev: build/, asan: build-asan/, release: build-release/,
#                         bench: build-bench/, windows: build-windows/)
# Used by the run, test, benchmark and screenshot scripts, so all of them
# build the same way.
#
#   build.sh --help   prints this text and does nothing else
set -eu
# shellcheck source=lib/help.sh
. "$(dirname "$0")/lib/help.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset "$1" >/dev/null
cmake --build --preset "$1" --parallel "$(nproc)"
