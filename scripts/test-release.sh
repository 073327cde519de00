#!/bin/sh
# The release check, on a Debian 12 machine as root, from a clean clone:
# makes the release once, as a maker does (scripts/release.sh), and checks
# those very files. In order:
#
#   1. what the builds share, made once under ordinary conditions before
#      anything varies them: the Debian 13 build root, with the bare root
#      that fresh steps start from beside it
#   2. the build root's steps leave no mount and no process behind
#      (scripts/lib/check-buildroot.sh)
#   3. the Qt for Windows (scripts/qt-mingw.sh), built once and then taken
#      from the cache
#   4. the release, made once into build-test-release/files/; the Windows
#      build of the program, the simulator and every test, and the tests
#      under Wine (scripts/root/test-windows.sh); the signing script on the
#      simulator (scripts/lib/check-signing.sh); the release made again from
#      a clone of its own under other conditions, the same byte for byte
#      (scripts/lib/check-reproducible.sh); the signing rounds on the
#      release's Windows build (scripts/lib/check-signed-packages.sh), under
#      a description with a blank and a wildcard that crosses into the build
#      root as it is
#   from 3 on, beside them, each in a lane of its own:
#   5. the README's test command, from a fresh clone on a fresh Debian 13
#      machine (scripts/buildroot.sh fresh), which needs neither the Qt nor
#      the release, and so shares the cores with the Qt build in a run
#      that makes it
#   6. once the release is made, every package check on its files
#      (scripts/check-release.sh), and a copy with one changed byte refused,
#      naming the file; this machine and its build root compared with the
#      release's build record (scripts/verify-release.sh --environment), and
#      a package of another version named; a build root made from the
#      record, in a cache of its own, holding exactly the recorded versions,
#      and a version that the mirror lacks named
#   7. arm64: the arm64 build root and the bare arm64 Debian 12 and 13
#      systems; their emulated steps leave nothing behind either; the arm64
#      build of the program, the simulator and the tests, and the tests
#      under emulation (scripts/root/test-arm64.sh); beside them, fresh
#      emulated Debian 12 and Debian 13 systems get a virtual display, and
#      once the release is made, its arm64 .deb is installed in each,
#      started from its menu entry and run to the end with the arm64
#      simulator (scripts/check-arm64.sh)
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
# part NAME: the part NAME of this lane starts, and the one before ends:
# each lane notes its parts' start times in a file of its own
# ($work/times.LANE), which the end turns into the table of times.
lane_name=main
part() {
    printf '%s %s\n' "$(date +%s)" "$1" >>"$work/times.$lane_name"
    [ -z "$1" ] || say "---- $1"
}

# logged LOG CMD...: runs CMD with its output shown and kept in LOG; fails
# as CMD fails (a pipe into tee would give tee's status).
logged() {
    _log=$1
    shift
    { "$@" 2>&1 && echo 0 >"$_log.status" || echo $? >"$_log.status"; } | tee "$_log"
    [ "$(cat "$_log.status")" -eq 0 ] || fail "$* failed (above)"
}

# refused LOG PATTERN WHAT CMD...: CMD must fail, and say in its output,
# kept in LOG, a line that PATTERN (grep -E) matches; WHAT names the case.
refused() {
    _log=$1
    _pattern=$2
    _what=$3
    shift 3
    if "$@" >"$_log" 2>&1; then
        cat "$_log"
        fail "$_what: it passed"
    fi
    grep -qE "$_pattern" "$_log" || {
        cat "$_log"
        fail "$_what: refused without naming it"
    }
}

# The lanes beside the main one, each run by "test-release.sh --lane NAME".

# debian13: the README's test command on a fresh Debian 13 machine. It
# needs only the bare root, so in a run with an empty cache it shares the
# cores with the Qt build.
lane_debian13() {
    part "the README's test command, from a fresh clone on a fresh Debian 13 machine"
    fresh=$work/debian13
    git clone -q "$root" "$fresh/pellix-flasher"
    (cd "$fresh/pellix-flasher" && ./scripts/buildroot.sh fresh ./scripts/test.sh) >"$fresh/log" 2>&1 || {
        tail -60 "$fresh/log" >&2
        fail "the test command failed on Debian 13"
    }
    grep -E '^(100% tests passed|check-deb|test-package)' "$fresh/log"
    rm -rf "$fresh"
}

# arm64: the arm64 work, most of it beside the Qt build, which it does not
# need. Its build root is the one the release cross-builds in too; whoever
# comes first makes it, the other waits for it.
lane_arm64() {
    part "the arm64 build root, and the bare arm64 Debian 12 and 13 beside it"
    "$root/scripts/buildroot.sh" --root debian12-arm64 fresh true >"$work/bare-debian12.log" 2>&1 &
    bare12=$!
    "$root/scripts/buildroot.sh" --root debian13-arm64 fresh true >"$work/bare-debian13.log" 2>&1 &
    bare13=$!
    "$root/scripts/buildroot.sh" --root arm64 path >/dev/null
    wait "$bare12" || { cat "$work/bare-debian12.log"; fail "no bare arm64 Debian 12"; }
    wait "$bare13" || { cat "$work/bare-debian13.log"; fail "no bare arm64 Debian 13"; }

    part "the emulated steps leave no mount and no process behind"
    sh "$root/scripts/lib/check-buildroot.sh" --emulated

    part "the arm64 build and its tests under emulation, fresh arm64 Debian 12 and 13 getting ready beside"
    # Installing under emulation takes most of the systems' time: they get
    # ready now, and check the .deb once the release has made it. (A failed
    # lane leaves them waiting until the run ends them with the rest.)
    for system in debian12 debian13; do
        sh "$root/scripts/check-arm64.sh" --wait "$work/arm64.deb" "$root/build-arm64/package-facts.sh" \
            "$root/build-arm64/bin/pellix_flash" "$system" >"$work/arm64-$system.log" 2>&1 &
        echo $! >"$work/arm64-$system.pid"
    done
    logged "$work/arm64-tests.log" "$root/scripts/buildroot.sh" --root arm64 --emulate run sh "$root/scripts/root/test-arm64.sh"

    part "waiting for the release"
    until [ -f "$work/released" ]; do sleep 2; done
    ln -s "$(find "$work/files" -name '*_arm64.deb')" "$work/arm64.deb"

    part "the arm64 .deb on the fresh emulated Debian 12 and Debian 13"
    failed=
    for system in debian12 debian13; do
        if wait "$(cat "$work/arm64-$system.pid")"; then
            grep -E '^check-arm64: |a whole simulated run' "$work/arm64-$system.log"
        else
            cat "$work/arm64-$system.log"
            failed="$failed $system"
        fi
    done
    [ -z "$failed" ] || fail "the arm64 .deb failed on:$failed (above)"
    tail -n 1 "$work/arm64-tests.log"
}

# checks: every package check on the release's files, as soon as the main
# lane has made them. Most of it waits on Wine and on windows.
lane_checks() {
    part "waiting for the release"
    until [ -f "$work/released" ]; do sleep 2; done

    part "every package check on the release's files"
    "$root/scripts/check-release.sh" "$work/files"

    part "a release with a changed file is refused"
    mkdir "$work/changed"
    cp "$work/files"/* "$work/changed/"
    zip=$(cd "$work/changed" && find . -name '*-win64.zip' -printf '%f\n')
    printf 'x' | dd of="$work/changed/$zip" bs=1 seek=1000 conv=notrunc 2>/dev/null
    refused "$work/changed.log" "FAIL: $zip: its SHA-256 is not the one in SHA256SUMS" \
        "check-release.sh on a release whose $zip was changed" "$root/scripts/check-release.sh" "$work/changed"
    say "refused, naming it: $(grep -F "FAIL: $zip" "$work/changed.log" | head -n 1)"

    part "the build record: this machine compared with it, and a root made from it"
    record=$(find "$work/files" -name '*.buildinfo')
    "$root/scripts/verify-release.sh" --environment "$work/files"
    # A record whose host had another version of one package.
    mkdir "$work/recorded"
    cp "$work/files"/* "$work/recorded/"
    sh "$root/scripts/lib/build-record.sh" packages "$record" host | grep -q '^base-files=' ||
        fail "the record lists no base-files of the host"
    sed -i "/^Environment: host\$/,/^\$/ s/^ base-files:\([^ ]*\) (= .*)\$/ base-files:\1 (= 0.0-recorded)/" "$work/recorded/${record##*/}"
    refused "$work/recorded.log" '^verify-release: host: base-files 0.0-recorded in the record, .* here$' \
        "verify-release.sh with a record of another base-files" \
        "$root/scripts/verify-release.sh" --environment "$work/recorded"
    say "named: $(grep 'host: base-files' "$work/recorded.log")"
    # Roots made from the record, in a cache of their own, so that the roots
    # that the other lanes use stay as they are.
    records=$(mktemp -d /var/tmp/pellix-record.XXXXXX)
    trap 'rm -rf "$records"' EXIT
    # Beside it, a record with a version that no mirror has, which must be
    # named before anything is installed.
    sed "/^Environment: build-root\$/,/^\$/ s/^ jq:\([^ ]*\) (= .*)\$/ jq:\1 (= 0.0-gone)/" "$record" >"$records/gone.buildinfo"
    (refused "$records/gone.log" '^  jq 0\.0-gone$' "a root from a record with a version that no mirror has" \
        env PELLIX_CACHE="$records/gone" PELLIX_BUILD_RECORD="$records/gone.buildinfo" "$root/scripts/buildroot.sh" path) &
    gone_step=$!
    if ! PELLIX_CACHE=$records/cache PELLIX_BUILD_RECORD=$record "$root/scripts/buildroot.sh" run \
        sh "$root/scripts/lib/build-record.sh" environment build-root >"$records/made" 2>"$records/log"; then
        cat "$records/log"
        # The cache's root may be older than the archive: then the mirror
        # lacks some of its versions, and must say which.
        grep -q "the mirror .* lacks these versions of the record" "$records/log" ||
            fail "no build root made from the record"
        warn "this cache's build root is older than the mirror's packages: no root made from its record here"
    else
        sh "$root/scripts/lib/build-record.sh" compare "$record" build-root "$records/made" ||
            fail "the root made from the record differs from it (above)"
        say "a root made from the record: $(grep -c '^ ' "$records/made") packages, each at the version of the record"
    fi
    wait "$gone_step" || fail "a version that the mirror lacks was not named (above)"
    say "a version that the mirror lacks is named: $(grep -F 'lacks these versions' "$records/gone.log" | sed 's/.*FAIL: //' | cut -c1-60)..."
    rm -rf "$records"
    trap - EXIT
}

if [ "${1:-}" = --lane ]; then
    lane_name=$2
    "lane_$lane_name"
    part ""
    exit 0
fi

# in_background NAME CMD...: starts CMD as a process group of its own, so
# that an interrupted run ends all of it; its output goes to $work/NAME.log,
# shown when join_background has waited for it.
jobs_started=
in_background() {
    _name=$1
    shift
    setsid "$@" >"$work/$_name.log" 2>&1 &
    jobs_started="$jobs_started $_name:$!"
}
stop_background() {
    for _job in $jobs_started; do
        kill -TERM "-${_job#*:}" 2>/dev/null || true
    done
}
# join_background: waits for all that in_background started, shows what
# each said, and fails if one failed.
join_background() {
    _failed=
    for _job in $jobs_started; do
        _status=0
        wait "${_job#*:}" || _status=$?
        say "---- ${_job%%:*}, as it ran beside:"
        cat "$work/${_job%%:*}.log"
        [ "$_status" -eq 0 ] || _failed="$_failed ${_job%%:*}"
    done
    jobs_started=
    [ -z "$_failed" ] || fail "these failed (above):$_failed"
}
trap 'stop_background' EXIT
trap 'exit 1' HUP INT TERM

rm -rf "$work"
mkdir -p "$work"

part "the packages this machine needs"
"$root/scripts/install-deps.sh" windows

part "the build root, and the bare root beside it"
# debootstrap waits mostly on the mirror and the disk.
in_background bare "$root/scripts/buildroot.sh" fresh true
"$root/scripts/buildroot.sh" path >/dev/null
join_background

part "the build root's steps leave no mount and no process behind"
sh "$root/scripts/lib/check-buildroot.sh"

# From here three lanes share the cores with this one: none needs the Qt,
# and the checks and the arm64 packages' wait for the release.
in_background debian13 sh "$root/scripts/test-release.sh" --lane debian13
in_background checks sh "$root/scripts/test-release.sh" --lane checks
in_background arm64 sh "$root/scripts/test-release.sh" --lane arm64

part "the Qt for Windows"
"$root/scripts/qt-mingw.sh" >/dev/null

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
# Beside the package checks: cpack reads the build, and each round writes
# its packages into a folder of its own.
PELLIX_SIGN_DESCRIPTION="$(sed -n "s/^PELLIX_APP_NAME='\(.*\)'$/\1/p" "$root/build-windows-release/package-facts.sh") *" \
    "$root/scripts/buildroot.sh" run sh "$root/scripts/lib/check-signed-packages.sh" "$root/build-windows-release"

part "waiting for the other lanes"
join_background
part ""

# The table: for each lane, each part's time, from the start times noted.
say "what each part took:"
for file in "$work/times.main" "$work/times.debian13" "$work/times.checks" "$work/times.arm64"; do
    lane=${file##*.}
    prev=
    while read -r at name; do
        if [ -n "$prev" ]; then
            if [ "$lane" = main ]; then
                printf '%6s s  %s\n' "$((at - prev))" "$prev_name"
            else
                printf '%6s s  (%s) %s\n' "$((at - prev))" "$lane" "$prev_name"
            fi
        fi
        prev=$at
        prev_name=$name
    done <"$file"
done
say "in all: $(($(date +%s) - started)) s"
echo "$summary"
