#!/bin/sh
# Installs what is missing and builds the release packages with the "package"
# workflow preset: a .deb on Linux, in build-release/.
set -eu
# The packages' folders and members take their modes from the umask, as
# dpkg-buildpackage knows: with a strict one, the installed folders would be
# root's alone.
umask 022
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cd "$root"
cmake --workflow --preset package
