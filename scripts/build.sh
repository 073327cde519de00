#!/bin/sh
# Configures and builds one build tree: build.sh DIR [cmake options...]
# Used by run.sh and test.sh, so both build the same way.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$root/$dir" --parallel "$(nproc)"
