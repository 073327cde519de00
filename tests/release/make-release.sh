#!/bin/sh
# The release, made once as a maker makes it, into WORK/files; its output is
# kept in WORK/release.log, from which the reproducibility check reads what
# the first build ran under.
#   make-release.sh WORK
set -eu
PROG="make-release"
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/lib/messages.sh
. "$repo/scripts/lib/messages.sh"
[ $# -eq 1 ] || fail "usage: make-release.sh WORK"
mkdir -p "$1"
# tee would give its own status, not the release's.
{ "$repo/scripts/release.sh" "$1/files" 2>&1 && echo 0 >"$1/release.status" || echo $? >"$1/release.status"; } |
    tee "$1/release.log"
[ "$(cat "$1/release.status")" -eq 0 ] || fail "release.sh failed (above)"
[ -f "$1/files/SHA256SUMS" ] || fail "release.sh made no SHA256SUMS"
