#!/bin/sh
# Installs what is missing and builds the release packages:
#   package.sh         the .deb of this machine, with the "package" workflow
#                      preset, in build-release/
#   package.sh arm64   the arm64 .deb, with the "package-arm64" workflow
#                      preset, in build-arm64-release/, cross-built inside
#                      the arm64 build root (scripts/buildroot.sh --root arm64),
#                      which it makes if it is missing; needs root
#
#   package.sh --help   prints this text and does nothing else
set -eu
# shellcheck source=lib/help.sh
. "$(dirname "$0")/lib/help.sh"
# The packages' folders and members take their modes from the umask, as
# dpkg-buildpackage knows: with a strict one, the installed folders would be
# root's alone.
umask 022
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ "${1:-}" = arm64 ]; then
    "$root/scripts/install-deps.sh" roots
    exec "$root/scripts/buildroot.sh" --root arm64 run sh -c 'umask 022 && cmake --workflow --preset package-arm64'
fi
"$root/scripts/install-deps.sh"
cmake --workflow --preset package
