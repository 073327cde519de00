#!/bin/sh
# The release, made once as a maker makes it, into WORK/files; what it ran
# under goes to WORK/conditions (PELLIX_CONDITIONS), for the reproducibility
# check to show beside the second build's.
#   make-release.sh WORK
set -eu
PROG="make-release"
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/lib/messages.sh
. "$repo/scripts/lib/messages.sh"
[ $# -eq 1 ] || fail "usage: make-release.sh WORK"
mkdir -p "$1"
rm -f "$1/conditions"
PELLIX_CONDITIONS=$1/conditions "$repo/scripts/release.sh" "$1/files"
[ -f "$1/files/SHA256SUMS" ] || fail "release.sh made no SHA256SUMS"
