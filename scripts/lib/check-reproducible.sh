#!/bin/sh
# Checks that a release is reproducible: the commit that this repository has
# checked out, released twice by scripts/release.sh from two clones, must
# give the same files byte for byte, although the second build differs from
# the first in everything that may not matter:
#
#   what              first build            second build
#   build path        WORK/a/pellix-flasher  WORK/b/other/place/src, deeper
#   directory order   the file system's      shuffled (disorderfs)
#   clock             the real one           36 hours ahead (faketime)
#   umask             022                    077
#   locale            C.UTF-8                REPRO_LOCALE of buildroot.sh
#   time zone         UTC                    UTC-14, as in Kiribati
#   home folder       the caller's           an empty one of its own
#   user name         the caller's           another one
#
# Run on the host as root, like release.sh (the Windows part of both builds
# runs in the build root; both use the caller's cache, and so its Qt):
#   check-reproducible.sh
# For each file that differs it prints the start of diffoscope's report, and
# fails. Only committed work is released: the clones are of HEAD.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

fail() {
    echo "check-reproducible: FAIL: $*" >&2
    exit 1
}
say() {
    echo "check-reproducible: $*"
}

[ "$(id -u)" -eq 0 ] || fail "needs root, like scripts/release.sh"
for tool in disorderfs faketime diffoscope localedef; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh windows)"
done
locale=$(sed -n 's/^REPRO_LOCALE=//p' "$repo/scripts/buildroot.sh")
[ -n "$locale" ] || fail "buildroot.sh names no REPRO_LOCALE"

# The second build's clock must really be moved, or the check proves less
# than it says.
ahead=$(($(faketime -f +36h date +%s) - $(date +%s)))
[ "$ahead" -ge 86400 ] || fail "faketime moved the clock by $ahead s, not by a day or more"
# Both builds use the caller's cache, whatever their home folder.
PELLIX_CACHE=${PELLIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pellix-flasher}
export PELLIX_CACHE

tmp=$(mktemp -d /var/tmp/check-reproducible.XXXXXX)
shuffled=$tmp/b/other/place/src
cleanup() {
    if mountpoint -q "$shuffled" 2>/dev/null; then
        umount "$shuffled" 2>/dev/null || umount -l "$shuffled" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

commit=$(git -C "$repo" rev-parse HEAD)
say "releasing $(git -C "$repo" rev-parse --short HEAD) twice"
git clone -q --no-hardlinks "$repo" "$tmp/a/pellix-flasher"
mkdir -p "$tmp/b/store" "$shuffled" "$tmp/b/home" "$tmp/b/locale"
git clone -q --no-hardlinks "$repo" "$tmp/b/store/clone"
for clone in "$tmp/a/pellix-flasher" "$tmp/b/store/clone"; do
    [ "$(git -C "$clone" rev-parse HEAD)" = "$commit" ] || fail "a clone is not at $commit"
done
disorderfs --shuffle-dirents=yes "$tmp/b/store/clone" "$shuffled" >/dev/null ||
    fail "disorderfs could not mount the second clone"
# The host has only C locales by default; the second build brings its own.
localedef -i "${locale%%.*}" -f "${locale#*.}" "$tmp/b/locale/$locale" ||
    fail "could not make the locale $locale"

# Both at once: each is mostly one process long, and there are two cores.
say "first build: $tmp/a/pellix-flasher"
(cd "$tmp/a/pellix-flasher" && umask 022 &&
    env TZ=UTC LC_ALL=C.UTF-8 ./scripts/release.sh "$tmp/a/out") >"$tmp/a.log" 2>&1 &
first=$!
say "second build: $shuffled"
(cd "$shuffled" && umask 077 &&
    env TZ=KIT-14 LC_ALL="$locale" LOCPATH="$tmp/b/locale" HOME="$tmp/b/home" \
        USER=rebuilder LOGNAME=rebuilder \
        faketime -f +36h ./scripts/release.sh "$tmp/b/out") >"$tmp/b.log" 2>&1 &
second=$!
status=0
wait "$first" || status=$?
[ "$status" -eq 0 ] || fail "the first build failed: $(tail -20 "$tmp/a.log")"
wait "$second" || status=$?
[ "$status" -eq 0 ] || fail "the second build failed: $(tail -20 "$tmp/b.log")"

differ=0
sh "$here/compare-release.sh" "$tmp/a/out" "$tmp/b/out" >"$tmp/compare" || differ=1
sed 's/^/check-reproducible: /' "$tmp/compare"
say "SHA256SUMS of the first build:"
cat "$tmp/a/out/SHA256SUMS"
[ "$differ" -eq 0 ] || fail "the release's files differ between the two builds"
say PASS
