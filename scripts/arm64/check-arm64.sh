#!/bin/sh
# Checks the arm64 .deb on fresh arm64 Debian systems, emulated on this
# machine: each one made with debootstrap for arm64 (kept bare in the cache,
# and seen through a throwaway copy), the .deb installed with apt-get,
# started from its menu entry on a virtual display, a whole simulated run
# made in it with the arm64 simulator, closed, and removed and purged
# (scripts/packages/root/check-fresh-deb.sh, scripts/packages/root/check-deb.sh):
#   check-arm64.sh DEB FACTS SIMULATOR [SYSTEM...]
# SYSTEM is debian12 or debian13 (default: both, one after the other); FACTS
# the package-facts.sh of a build of the .deb's commit; SIMULATOR
# pellix_flash built for arm64 (preset arm64). DEB, FACTS and SIMULATOR lie
# in this repository or the cache, which the systems see. Needs root.
set -eu
# shellcheck source=../lib/help.sh
. "$(dirname "$0")/../lib/help.sh"
PROG=check-arm64
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../lib/messages.sh
. "$root/scripts/lib/messages.sh"
[ $# -ge 3 ] || fail "usage: check-arm64.sh DEB FACTS SIMULATOR [SYSTEM...]"
deb=$(realpath -m "$1")
facts=$(realpath -m "$2")
simulator=$(realpath -m "$3")
shift 3
[ $# -gt 0 ] || set -- debian12 debian13
for system; do
    case $system in
    debian12 | debian13) ;;
    *) fail "no arm64 system $system: debian12 or debian13" ;;
    esac
    started=$(date +%s)
    "$root/scripts/buildroot.sh" --root "$system-arm64" fresh \
        sh "$root/scripts/packages/root/check-fresh-deb.sh" --no-recommends "$deb" "$facts" "$simulator" ||
        fail "the arm64 .deb failed its checks on $system (above)"
    say "$system arm64: PASS in $(($(date +%s) - started)) s"
done
