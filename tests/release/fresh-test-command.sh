#!/bin/sh
# The README's test command, from a fresh clone on a fresh Debian 13 machine
# (a throwaway copy of the bare root):
#   fresh-test-command.sh WORK
set -eu
PROG="fresh-test-command"
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/lib/messages.sh
. "$repo/scripts/lib/messages.sh"
[ $# -eq 1 ] || fail "usage: fresh-test-command.sh WORK"
fresh=$1/debian13
rm -rf "$fresh"
git clone -q "$repo" "$fresh/pellix-flasher"
(cd "$fresh/pellix-flasher" && ./scripts/buildroot.sh fresh ./scripts/test.sh) ||
    fail "the test command failed on Debian 13 (above)"
rm -rf "$fresh"
