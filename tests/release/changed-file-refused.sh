#!/bin/sh
# A release with one changed byte in its ZIP is refused by the package
# checks, which name that file and no other:
#   changed-file-refused.sh WORK
set -eu
PROG="changed-file-refused"
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/lib/messages.sh
. "$repo/scripts/lib/messages.sh"
[ $# -eq 1 ] || fail "usage: changed-file-refused.sh WORK"
changed=$1/changed
rm -rf "$changed"
mkdir -p "$changed/files"
cp -R "$1/files"/* "$changed/files/"
zip=$(cd "$changed/files" && find . -name '*-win64.zip' -printf '%f\n')
[ -n "$zip" ] || fail "the release has no ZIP"
printf 'x' | dd of="$changed/files/$zip" bs=1 seek=1000 conv=notrunc 2>/dev/null
if "$repo/scripts/check-release.sh" --failed "$changed/failed" "$changed/files"; then
    fail "a release whose $zip was changed passed"
fi
[ "$(cat "$changed/failed")" = "$zip" ] ||
    fail "refused, but it named $(tr '\n' ' ' <"$changed/failed") rather than $zip alone"
say "refused, naming $zip alone"
rm -rf "$changed"
