#!/bin/sh
# The release's arm64 .deb on a fresh emulated arm64 SYSTEM, with the arm64
# simulator and package facts of the arm64 tests' build
# (scripts/arm64/check-arm64.sh):
#   arm64-deb.sh FILES SYSTEM
set -eu
PROG="arm64-deb"
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/lib/messages.sh
. "$repo/scripts/lib/messages.sh"
[ $# -eq 2 ] || fail "usage: arm64-deb.sh FILES SYSTEM"
deb=$(find "$1" -name '*_arm64.deb')
[ -f "$deb" ] || fail "no arm64 .deb in $1"
exec sh "$repo/scripts/arm64/check-arm64.sh" "$deb" "$repo/build-arm64/package-facts.sh" \
    "$repo/build-arm64/bin/pellix_flash" "$2"
