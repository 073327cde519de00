#!/bin/sh
# The release's arm64 .deb on a fresh emulated arm64 SYSTEM, with the arm64
# simulator and package facts of the arm64 tests' build: on debian13 from
# the release's apt repository (scripts/apt/check-apt.sh), on debian12 as a
# file
# (scripts/arm64/check-arm64.sh):
#   arm64-deb.sh FILES SYSTEM
set -eu
PROG="arm64-deb"
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/lib/messages.sh
. "$repo/scripts/lib/messages.sh"
[ $# -eq 2 ] || fail "usage: arm64-deb.sh FILES SYSTEM"
deb=$(find "$1" -maxdepth 1 -name '*_arm64.deb')
[ -f "$deb" ] || fail "no arm64 .deb in $1"
# On Debian 13, from the release's apt repository, as a station installs
# and upgrades it; on Debian 12, the .deb itself.
if [ "$2" = debian13 ]; then
    exec "$repo/scripts/apt/check-apt.sh" "$1" "$repo/build-arm64/package-facts.sh" \
        "$repo/build-arm64/bin/pellix_flash" debian13-arm64
fi
exec sh "$repo/scripts/arm64/check-arm64.sh" "$deb" "$repo/build-arm64/package-facts.sh" \
    "$repo/build-arm64/bin/pellix_flash" "$2"
