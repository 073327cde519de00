#!/bin/sh
# Installs what is missing and builds the release packages with the "package"
# workflow preset: a .deb on Linux, in build-release/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cd "$root"
cmake --workflow --preset package
