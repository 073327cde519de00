#!/bin/sh
# A build root made from the release's build record, in a cache of its own
# so that the roots the other checks use stay as they are:
#   root-from-record.sh WORK root   it holds exactly the recorded versions;
#                                   exits 77 (skipped) where the cache's
#                                   root is older than the mirror, which
#                                   then lacks some of them
#   root-from-record.sh WORK gone   a record with a version that no mirror
#                                   has is refused before anything is
#                                   installed
set -eu
PROG="root-from-record"
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/lib/messages.sh
. "$repo/scripts/lib/messages.sh"
[ $# -eq 2 ] || fail "usage: root-from-record.sh WORK root|gone"
record=$(find "$1/files" -name '*.buildinfo')
[ -f "$record" ] || fail "the release has no build record"
cache=$(mktemp -d /var/tmp/pellix-record.XXXXXX)
trap 'rm -rf "$cache"' EXIT
trap 'exit 1' HUP INT TERM
# buildroot.sh's exit code when the mirror lacks versions of the record.
LACKING=3
case $2 in
root)
    status=0
    PELLIX_CACHE=$cache/cache PELLIX_BUILD_RECORD=$record "$repo/scripts/buildroot.sh" run \
        "$repo/scripts/record/build_record.py" environment build-root >"$cache/made" || status=$?
    if [ "$status" -eq "$LACKING" ]; then
        warn "this cache's build root is older than the mirror's packages: no root made from its record here"
        exit 77
    fi
    [ "$status" -eq 0 ] || fail "no build root made from the record"
    "$repo/scripts/record/build_record.py" compare "$record" build-root "$cache/made" ||
        fail "the root made from the record differs from it (above)"
    say "a root made from the record: $(grep -c '^ ' "$cache/made") packages, each at the version of the record"
    ;;
gone)
    # strace: a package of the root that nothing else depends on.
    sed "/^Environment: build-root\$/,/^\$/ s/^ strace:\([^ ]*\) (= [^)]*)/ strace:\1 (= 0.0-gone)/" "$record" >"$cache/gone.buildinfo"
    ! cmp -s "$record" "$cache/gone.buildinfo" || fail "the record lists no strace in the build root"
    status=0
    PELLIX_CACHE=$cache/cache PELLIX_BUILD_RECORD=$cache/gone.buildinfo "$repo/scripts/buildroot.sh" path || status=$?
    [ "$status" -eq "$LACKING" ] || fail "a version that no mirror has was not refused as lacking (exit $status)"
    [ ! -d "$cache/cache" ] || [ -z "$(find "$cache/cache" -maxdepth 1 -name 'debian13-root-*' ! -name '*.partial')" ] ||
        fail "a root was made all the same"
    say "a version that no mirror has is refused before anything is installed"
    ;;
*) fail "usage: root-from-record.sh WORK root|gone" ;;
esac
