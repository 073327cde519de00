#!/bin/sh
# Checks that a release is reproducible: the commit that this repository has
# checked out, released again by scripts/release.sh from a clone of its own,
# must give the same files byte for byte as FIRST, the release made of it
# under ordinary conditions, although the second build differs from the
# first in everything that may not matter:
#
#   what              first build            second build
#   build path        the repository's       WORK/b/other/place/src, deeper
#   directory order   the file system's      shuffled (disorderfs)
#   clock             the real one           36 hours ahead (faketime)
#   umask             022                    077
#   locale            C.UTF-8                REPRO_LOCALE (reproducibility.sh)
#   time zone         UTC                    UTC-14, as in Kiribati
#   home folder       the caller's           an empty one of its own
#   user name         the caller's           another one
#
# Run on the host as root, like release.sh, after it:
#   check-reproducible.sh FIRST [FIRST_CONDITIONS]
# FIRST_CONDITIONS, the file that the first build wrote its conditions to
# (PELLIX_CONDITIONS, scripts/lib/conditions.sh), gives what it ran under.
# The log shows, from inside each build, what it ran under: as called, on
# the host once release.sh has normalised it, and in the build root; the
# check fails unless the second build was called under the varied
# conditions. The second build may not
# add to the cache (PELLIX_CACHE_READONLY): the roots and the Qt come from
# the first. For each file that differs it prints the start of
# diffoscope's report, and fails. Interrupted, it ends the second build
# with it.
set -eu
PROG=check-reproducible
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
# shellcheck source=../lib/messages.sh
. "$here/../lib/messages.sh"

{ [ $# -ge 1 ] && [ $# -le 2 ]; } || fail "usage: check-reproducible.sh FIRST [FIRST_CONDITIONS]"
[ -d "$1" ] || fail "no release folder $1"
first=$(cd "$1" && pwd)
first_conditions=${2:-}
[ "$(id -u)" -eq 0 ] || fail "needs root, like scripts/release.sh"
for tool in disorderfs faketime diffoscope localedef setsid; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh windows)"
done
# shellcheck source=reproducibility.sh
. "$here/reproducibility.sh"
locale=$REPRO_LOCALE

# The second build's clock must really be moved, or the check proves less
# than it says.
# faketime leaves its semaphore and shared memory behind in /dev/shm, named
# by its process ID: on a machine whose IDs wrap, a later faketime given
# the ID of one that left them refuses to start. Those whose process is
# gone are removed.
for object in /dev/shm/sem.faketime_sem_* /dev/shm/faketime_shm_*; do
    [ -e "$object" ] || continue
    kill -0 "${object##*_}" 2>/dev/null || rm -f "$object"
done
ahead=$(($(faketime -f +36h date +%s) - $(date +%s)))
[ "$ahead" -ge 86400 ] || fail "faketime moved the clock by $ahead s, not by a day or more"
# The second build uses the caller's cache, whatever its home folder.
PELLIX_CACHE=${PELLIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pellix-flasher}
export PELLIX_CACHE

tmp=$(mktemp -d /var/tmp/check-reproducible.XXXXXX)
shuffled=$tmp/b/other/place/src
builder=
cleanup() {
    if [ -n "$builder" ]; then
        # The build is a process group of its own: all of it ends.
        kill -TERM "-$builder" 2>/dev/null || true
        wait "$builder" 2>/dev/null || true
    fi
    if mountpoint -q "$shuffled" 2>/dev/null; then
        umount "$shuffled" 2>/dev/null || umount -l "$shuffled" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

commit=$(git -C "$repo" rev-parse HEAD)
say "releasing $(git -C "$repo" rev-parse --short HEAD) again, under other conditions"
mkdir -p "$tmp/b/store" "$shuffled" "$tmp/b/home" "$tmp/b/locale"
git clone -q --no-hardlinks "$repo" "$tmp/b/store/clone"
[ "$(git -C "$tmp/b/store/clone" rev-parse HEAD)" = "$commit" ] || fail "the clone is not at $commit"
disorderfs --shuffle-dirents=yes "$tmp/b/store/clone" "$shuffled" >/dev/null ||
    fail "disorderfs could not mount the clone"
# The host has only C locales by default; the second build brings its own.
localedef -i "${locale%%.*}" -f "${locale#*.}" "$tmp/b/locale/$locale" ||
    fail "could not make the locale $locale"

say "second build: $shuffled"
# Where the build says what it ran under: in its own build folder, which the
# build root sees and git ignores.
mkdir "$shuffled/build-conditions"
second_conditions=$shuffled/build-conditions/second
(cd "$shuffled" && umask 077 &&
    exec setsid env TZ=KIT-14 LC_ALL="$locale" LOCPATH="$tmp/b/locale" HOME="$tmp/b/home" \
        USER=rebuilder LOGNAME=rebuilder PELLIX_CACHE_READONLY=yes PELLIX_CONDITIONS="$second_conditions" \
        faketime -f +36h ./scripts/release.sh "$tmp/b/out") >"$tmp/b.log" 2>&1 &
builder=$!
status=0
wait "$builder" || status=$?
builder=
[ "$status" -eq 0 ] || fail "the second build failed: $(tail -20 "$tmp/b.log")"

# What each build ran under, as it wrote it down itself.
# shown BUILD FILE: the conditions in FILE, a line each.
shown() {
    say "the $1 build ran under:"
    awk -F '\t' '{ printf "    %s: umask %s, TZ=%s, LC_ALL=%s, LANG=%s, clock @%s, folder %s, HOME=%s, user %s (USER=%s)\n", $1, $2, $3, $4, $5, $6, $7, $8, $9, $10 }' "$2"
}
[ -z "$first_conditions" ] || shown first "$first_conditions"
[ -s "$second_conditions" ] || fail "the second build did not say what it ran under"
shown second "$second_conditions"
# The varied conditions must have reached it as called: each field of the
# "as called" line that the check varied, and a clock a day ahead or more.
unvaried=$(awk -F '\t' -v umask=0077 -v tz=KIT-14 -v locale="$locale" -v folder="$shuffled" \
    -v home="$tmp/b/home" -v user=rebuilder -v now="$(date +%s)" '
    $1 == "as called" {
        seen = 1
        if ($2 != umask) print "umask " $2
        if ($3 != tz) print "TZ=" $3
        if ($4 != locale) print "LC_ALL=" $4
        if ($7 != folder) print "folder " $7
        if ($8 != home) print "HOME=" $8
        if ($10 != user) print "USER=" $10
        if ($6 - now < 86400) print "a clock not moved: @" $6
    }
    END { if (!seen) print "no conditions as called" }' "$second_conditions")
[ -z "$unvaried" ] || fail "the second build was not called under the varied conditions: $(echo "$unvaried" | tr '\n' ';')"

differ=0
"$here/compare_release.py" "$first" "$tmp/b/out" >"$tmp/compare" || differ=1
sed "s/^/$PROG: /" "$tmp/compare"
[ "$differ" -eq 0 ] || fail "the release's files differ between the two builds"
say PASS
