#!/bin/sh
# The release check, on a Debian 12 machine as root, from a clean clone:
# makes the release once, as a maker does (scripts/release.sh), and checks
# those very files. In order:
#
#   1. what the builds share, made once under ordinary conditions before
#      anything varies them: the Debian 13 build root, then the bare root
#      that fresh steps start from beside the Qt for Windows
#      (scripts/qt-mingw.sh)
#   2. the build root's steps leave no mount and no process behind
#      (scripts/lib/check-buildroot.sh)
#   then, in two lanes that share the two cores:
#   3. the release, made once into build-test-release/files/; the Windows
#      build of the program, the simulator and every test, and the tests
#      under Wine (scripts/root/test-windows.sh); the signing script on the
#      simulator (scripts/lib/check-signing.sh); the release made again from
#      a clone of its own under other conditions, the same byte for byte
#      (scripts/lib/check-reproducible.sh); the signing rounds on the
#      release's Windows build (scripts/lib/check-signed-packages.sh), under
#      a description with a blank and a wildcard that crosses into the build
#      root as it is
#   4. beside it: the README's test command, from a fresh clone on a fresh
#      Debian 13 machine (scripts/buildroot.sh fresh); once the release is
#      made, every package check on its files (scripts/check-release.sh),
#      and a copy with one changed byte refused, naming the file
#
# Ends with the time each part took and the Windows tests' summary line.
# The roots and the Qt stay in the cache (PELLIX_CACHE, else
# ~/.cache/pellix-flasher) for the runs after.
set -eu
PROG=test-release
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/messages.sh
. "$root/scripts/lib/messages.sh"
cd "$root"
[ "$(id -u)" -eq 0 ] || fail "needs root, for the build root and to install the .deb"

work=$root/build-test-release
started=$(date +%s)
part_started=$started
# part NAME: starts timing the part NAME; the previous one ends.
part=
part() {
    _now=$(date +%s)
    [ -z "$part" ] || printf '%6s s  %s\n' "$((_now - part_started))" "$part" >>"$work/times"
    part=$1
    part_started=$_now
    [ -z "$part" ] || say "---- $part"
}

# logged LOG CMD...: runs CMD with its output shown and kept in LOG; fails
# as CMD fails (a pipe into tee would give tee's status).
logged() {
    _log=$1
    shift
    { "$@" 2>&1 && echo 0 >"$_log.status" || echo $? >"$_log.status"; } | tee "$_log"
    [ "$(cat "$_log.status")" -eq 0 ] || fail "$* failed (above)"
}

# lane: the second lane (below), run as a process group of its own by
# "test-release.sh --lane", so that an interrupted run ends all of it.
lane() {
    set -e
    lane_part() {
        printf '%s %s\n' "$(date +%s)" "$1" >>"$work/lane.times"
        say "---- $1"
    }
    lane_part "the README's test command, from a fresh clone on a fresh Debian 13 machine"
    fresh=$work/debian13
    git clone -q "$root" "$fresh/pellix-flasher"
    (cd "$fresh/pellix-flasher" && ./scripts/buildroot.sh fresh ./scripts/test.sh) >"$fresh/log" 2>&1 || {
        tail -60 "$fresh/log" >&2
        fail "the test command failed on Debian 13"
    }
    grep -E '^(100% tests passed|check-deb|test-package)' "$fresh/log"
    rm -rf "$fresh"

    lane_part "waiting for the release"
    until [ -f "$work/released" ]; do sleep 2; done

    lane_part "every package check on the release's files"
    "$root/scripts/check-release.sh" "$work/files"

    lane_part "a release with a changed file is refused"
    mkdir "$work/changed"
    cp "$work/files"/* "$work/changed/"
    zip=$(cd "$work/changed" && find . -name '*-win64.zip' -printf '%f\n')
    printf 'x' | dd of="$work/changed/$zip" bs=1 seek=1000 conv=notrunc 2>/dev/null
    if "$root/scripts/check-release.sh" "$work/changed" >"$work/changed.log" 2>&1; then
        cat "$work/changed.log"
        fail "check-release.sh passed a release whose $zip was changed"
    fi
    grep -qF "FAIL: $zip: its SHA-256 is not the one in SHA256SUMS" "$work/changed.log" || {
        cat "$work/changed.log"
        fail "check-release.sh refused the changed release without naming $zip"
    }
    say "refused, naming it: $(grep -F "FAIL: $zip" "$work/changed.log" | head -n 1)"

    lane_part "done"
}
if [ "${1:-}" = --lane ]; then
    lane
    exit 0
fi
rm -rf "$work"
mkdir -p "$work"
: >"$work/times"

part "the packages this machine needs"
"$root/scripts/install-deps.sh" windows

part "the build roots and the Qt for Windows"
"$root/scripts/buildroot.sh" path >/dev/null
# The bare root beside the Qt: debootstrap waits mostly on the mirror and the
# disk, the Qt build on the two cores. A process group of its own, so that
# an interrupted run ends debootstrap too.
setsid "$root/scripts/buildroot.sh" fresh true >"$work/bare.log" 2>&1 &
bare=$!
trap 'kill -TERM -- "-$bare" 2>/dev/null || true' EXIT
trap 'exit 1' HUP INT TERM
"$root/scripts/qt-mingw.sh" >/dev/null
bare_status=0
wait "$bare" || bare_status=$?
trap - EXIT HUP INT TERM
cat "$work/bare.log"
[ "$bare_status" -eq 0 ] || fail "making the bare root failed (above)"

part "the build root's steps leave no mount and no process behind"
sh "$root/scripts/lib/check-buildroot.sh"

# From here two lanes share the two cores, each about as long as the other:
# this one makes the release, builds and runs the Windows tests, makes the
# release again and signs; the other builds and tests on Debian 13, then
# mostly waits on Wine and on windows (the package checks of the release's
# files). Its output is shown when it is done. It starts only now, since the
# check before tells its own steps from those that ran before it began.
part "in a lane of its own: Debian 13, and the release's files checked"
setsid sh "$root/scripts/test-release.sh" --lane >"$work/lane.log" 2>&1 &
lane=$!
trap 'kill -TERM -- "-$lane" 2>/dev/null || true' EXIT
trap 'exit 1' HUP INT TERM

part "the release, made once"
logged "$work/release.log" "$root/scripts/release.sh" "$work/files"
[ -f "$work/files/SHA256SUMS" ] || fail "release.sh made no release"
: >"$work/released"

part "the Windows build and its tests under Wine"
logged "$work/wine-tests.log" "$root/scripts/buildroot.sh" run sh "$root/scripts/root/test-windows.sh"
summary=$(tail -n 1 "$work/wine-tests.log")

part "the signing script signs a program, which still runs"
# The simulator ends by itself; it needs only the compiler's runtime.
# shellcheck disable=SC2016 # expanded in the root
"$root/scripts/buildroot.sh" run sh -c '
    runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
    pthreads=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
    WINEPATH="Z:$runtime;Z:$pthreads" sh "$1/scripts/lib/check-signing.sh" \
        "$1/build-windows/bin/pellix_flash.exe" --run --version' sh "$root"

part "the release, made again under other conditions, is the same byte for byte"
sh "$root/scripts/lib/check-reproducible.sh" "$work/files" "$work/release.log"

part "signing: the package step signs with a throwaway certificate"
# Beside the other lane's package checks: cpack reads the build, and each
# writes its packages into a folder of its own.
PELLIX_SIGN_DESCRIPTION="$(sed -n "s/^PELLIX_APP_NAME='\(.*\)'$/\1/p" "$root/build-windows-release/package-facts.sh") *" \
    "$root/scripts/buildroot.sh" run sh "$root/scripts/lib/check-signed-packages.sh" "$root/build-windows-release"

part "waiting for the other lane"
lane_status=0
wait "$lane" || lane_status=$?
trap - EXIT
cat "$work/lane.log"
[ "$lane_status" -eq 0 ] || fail "the lane of Debian 13 and the release's checks failed (above)"
# The lane's parts, timed from the times it noted.
prev=
while read -r at name; do
    [ -z "$prev" ] || printf '%6s s  (lane) %s\n' "$((at - prev))" "$prev_name" >>"$work/times"
    prev=$at
    prev_name=$name
done <"$work/lane.times"

part ""
say "what each part took:"
cat "$work/times"
say "in all: $(($(date +%s) - started)) s"
echo "$summary"
