#!/bin/sh
# Checks that a step in the build root sees what it needs, and that it leaves
# nothing behind however it ends: no mount under the cache in the machine's
# view or in that of any process of the check's steps, and no such process
# running in a root there; steps that others start meanwhile are not its. The ends tried: done, failed,
# interrupted (SIGINT, SIGTERM) and killed (SIGKILL), for steps in the root
# (buildroot.sh run) and in a throwaway copy of the bare root (buildroot.sh
# fresh), which must also forget what a step changed in it. A project
# setting with blanks, quotes and wildcards must reach a step as it is.
# Run on the host by the release check (tests/release):
#   check-buildroot.sh              the debian13 root and its bare root
#   check-buildroot.sh --emulated   the emulated steps instead: in the arm64
#                                   root (--emulate) and in the bare arm64
#                                   Debian 13, whose arm64 programs run,
#                                   with an emulator that the machine's own
#                                   binfmt_misc never sees
set -eu
PROG=check-buildroot
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/messages.sh
. "$here/../lib/messages.sh"
repo=$(cd "$here/../.." && pwd)
buildroot="$repo/scripts/buildroot.sh"
ROOT=$("$buildroot" path)
cache=$(dirname "$ROOT")
# The options of each kind of step.
run_options=
fresh_options=
emulated=
if [ "${1:-}" = --emulated ]; then
    emulated=yes
    run_options="--root arm64 --emulate"
    fresh_options="--root debian13-arm64"
fi

# Every step that this check starts carries a mark in its environment
# (buildroot.sh hands the project's settings on), by which its processes are
# told apart from those of the steps that other checks of a run start
# meanwhile.
PELLIX_CHECK_MARK=check-buildroot-$$-$(date +%s)
export PELLIX_CHECK_MARK

# left_behind: what of the roots is still mounted where the machine sees it,
# or mounted or running in a process of this check's steps.
left_behind() {
    mounts_of_cache /proc/self/mountinfo | sed 's/^/the machine: mount /' | head -1
    for p in /proc/[0-9]*; do
        { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qxF "PELLIX_CHECK_MARK=$PELLIX_CHECK_MARK" || continue
        mounts_of_cache "$p/mountinfo" 2>/dev/null | sed "s|^|${p#/proc/}: mount |" | head -1
        case "$(readlink "$p/root" 2>/dev/null)" in "$cache"/*) echo "${p#/proc/}: runs in a root" ;; esac
    done
    true
}

# mounts_of_cache MOUNTINFO: the mounts of MOUNTINFO that are of the cache or
# of what lies in it, by their source or their place.
mounts_of_cache() {
    awk -v c="$cache" '{ for (i = 4; i <= 5; i++) if ($i == c || index($i, c "/") == 1) { print; next } }' "$1"
}

# poll TRIES DELAY COMMAND...: runs COMMAND until it succeeds, at most TRIES
# times, DELAY seconds apart; fails if it never does.
poll() {
    _tries=$1
    _delay=$2
    shift 2
    until "$@"; do
        _tries=$((_tries - 1))
        [ "$_tries" -gt 0 ] || return 1
        sleep "$_delay"
    done
}

nothing_seen() {
    [ -z "$(left_behind)" ]
}

# nothing_left WHEN: waits up to 10 s for the step's namespace to go.
nothing_left() {
    poll 50 0.2 nothing_seen || fail "after $1, left behind: $(left_behind | head -5)"
}


if [ -n "$emulated" ]; then
    # The machine's own registrations, before and after: an emulated step's
    # lies in its user namespace alone.
    registered() {
        find /proc/sys/fs/binfmt_misc -mindepth 1 -maxdepth 1 -printf '%f\n' 2>/dev/null | LC_ALL=C sort | tr '\n' ' '
    }
    own=$(registered)
    # shellcheck disable=SC2016,SC2086 # expanded in the root; one option a word
    "$buildroot" $run_options run sh -c '[ -r /proc/self/status ] && [ -c /dev/null ] && [ -f "$1/CMakeLists.txt" ] &&
        [ -f /.pellix-root ] && /lib/ld-linux-aarch64.so.1 --version >/dev/null' sh "$repo" ||
        fail "an emulated step in the arm64 root does not see its files, or runs no arm64 program"
    nothing_left "an emulated step that succeeded"
    # shellcheck disable=SC2016,SC2086
    "$buildroot" $fresh_options fresh sh -c '[ "$(uname -m)" = aarch64 ] && [ "$(dpkg --print-architecture)" = arm64 ] &&
        [ -f "$1/CMakeLists.txt" ] && [ -f /.pellix-bare ] && echo changed >/etc/pellix-fresh' sh "$repo" ||
        fail "a fresh emulated step is no arm64 system that sees the repository"
    nothing_left "a fresh emulated step that succeeded"
    # shellcheck disable=SC2086
    "$buildroot" $fresh_options fresh sh -c '[ ! -e /etc/pellix-fresh ]' ||
        fail "a fresh emulated step saw what the one before it changed"
    [ "$(registered)" = "$own" ] || fail "the machine's binfmt_misc changed: $own, now $(registered)"
    say "emulated steps run arm64 programs; the machine's binfmt_misc is as it was: ${own:-(not mounted)}"
fi

if [ -z "$emulated" ]; then
# What a step sees: /proc, /dev, this repository, the cache.
# shellcheck disable=SC2016 # expanded in the root
"$buildroot" run sh -c '[ -r /proc/self/status ] && [ -c /dev/null ] && [ -f "$1/CMakeLists.txt" ] &&
    [ -d "$PELLIX_CACHE" ] && [ -f /.pellix-root ]' sh "$repo" ||
    fail "a step does not see /proc, /dev, the repository and the cache"
nothing_left "a step that succeeded"

# What a signing description, a path or a password file's name may hold
# reaches the step as it is: not split at blanks, no wildcard expanded.
# shellcheck disable=SC2016 # a dollar sign that nothing may expand
value='Pellix Flasher * "quoted" $HOME  two  blanks'
# shellcheck disable=SC2016 # compared in the root
PELLIX_SIGN_DESCRIPTION=$value "$buildroot" run sh -c '[ "$PELLIX_SIGN_DESCRIPTION" = "$1" ]' sh "$value" ||
    fail "a setting with blanks and wildcards did not reach the step as it is: $value"
say "a setting with blanks, quotes and wildcards reaches a step as it is"

# A fresh step sees the same, in a bare system, and what it changes there is
# gone for the next one.
# shellcheck disable=SC2016 # expanded in the root
sees_bare='[ -r /proc/self/status ] && [ -c /dev/null ] && [ -f "$1/CMakeLists.txt" ] &&
    [ -d "$PELLIX_CACHE" ] && [ -f /.pellix-bare ] && [ ! -e /.pellix-root ]'
"$buildroot" fresh sh -c "$sees_bare"' && echo changed >/etc/pellix-fresh && rm /etc/os-release' sh "$repo" ||
    fail "a fresh step does not see /proc, /dev, the repository and the cache in a bare system"
nothing_left "a fresh step that succeeded"
"$buildroot" fresh sh -c '[ ! -e /etc/pellix-fresh ] && [ -f /etc/os-release ]' ||
    fail "a fresh step saw what the one before it changed"
for scratch in "$cache"/fresh.*; do
    [ ! -e "$scratch" ] || kill -0 "${scratch##*.}" 2>/dev/null ||
        fail "a fresh step left its changes in the cache: $scratch"
done

# The cache's guards, in a cache of the check's own: a run that may not add
# to the cache (PELLIX_CACHE_READONLY) refuses to make a root or a Qt that is
# missing; a root or a Qt dated in the future, made under a moved clock, is
# named and not used; a root that a stopped run left half-made is named and
# removed.
guarded=$(mktemp -d "$repo/.check-buildroot-cache.XXXXXX")
trap 'rm -rf "$guarded"' EXIT
# must_refuse WHAT PATTERN CMD...: CMD fails, saying PATTERN.
must_refuse() {
    _what=$1
    _pattern=$2
    shift 2
    if "$@" >"$guarded.out" 2>&1; then
        fail "$_what: it succeeded: $(cat "$guarded.out")"
    fi
    grep -qE "$_pattern" "$guarded.out" || fail "$_what: not refused for that reason: $(cat "$guarded.out")"
}
root_path() {
    PELLIX_CACHE=$guarded PELLIX_CACHE_READONLY=yes "$buildroot" path
}
must_refuse "a missing root, read-only" "the build root .* is missing, and this run may not make it" root_path
# Roots are named by their key and their packages: KEY-PACKAGES.
prefix=$(sed -n 's/.*the build root \([^ ]*\)-\* is missing.*/\1/p' "$guarded.out")
[ -n "$prefix" ] || fail "the missing root was not named: $(cat "$guarded.out")"
fake=$prefix-0123456789ab
mkdir -p "$fake" "$prefix.partial"
touch "$fake/.pellix-root"
touch -d '+2 days' "$fake/from-the-future"
must_refuse "a root dated in the future" "dated in the future .*from-the-future" root_path
grep -q "$prefix.partial was left half-made" "$guarded.out" || fail "a half-made root was not named: $(cat "$guarded.out")"
{ [ ! -e "$fake" ] && [ ! -e "$prefix.partial" ]; } || fail "the future or half-made root is still there"
qt_path() {
    "$buildroot" run env PELLIX_CACHE="$guarded" PELLIX_CACHE_READONLY=yes sh "$repo/scripts/windows/root/qt-mingw.sh"
}
must_refuse "a missing Qt, read-only" "the Qt for Windows .* is missing, and this run may not make it" qt_path
prefix=$(sed -n 's/.*the Qt for Windows \([^ ]*\) is missing.*/\1/p' "$guarded.out")
mkdir -p "$prefix/lib"
echo made >"$prefix/.complete"
touch -d '+2 days' "$prefix/lib/from-the-future"
must_refuse "a Qt dated in the future" "dated in the future .*from-the-future" qt_path
[ ! -e "$prefix" ] || fail "the Qt dated in the future is still there"
rm -rf "$guarded" "$guarded.out"
trap - EXIT
say "the cache: nothing made where it may not be, nothing from the future or half-made used"

status=0
"$buildroot" run sh -c 'exit 7' || status=$?
[ "$status" -eq 7 ] || fail "a failed step gave exit status $status, not its own 7"
nothing_left "a step that failed"

fi

marker=$(mktemp -d "$repo/.check-buildroot.XXXXXX")
trap 'rm -rf "$marker"' EXIT
for mode in run fresh; do
    for signal in INT TERM KILL; do
        rm -f "$marker/running"
        # A step that holds its own mounts busy, with a process of its own. (A
        # command put in the background by a script ignores SIGINT, unless told.)
        # env becomes the buildroot.sh whose process names a fresh step's changes.
        if [ "$mode" = run ]; then options=$run_options; else options=$fresh_options; fi
        # shellcheck disable=SC2016,SC2086 # expanded in the root; one option a word
        env --default-signal=INT "$buildroot" $options "$mode" sh -c 'cd "$1" && sleep 600 & touch "$2/running"; wait' sh "$repo" "$marker" &
        pid=$!
        poll 300 0.1 test -f "$marker/running" || fail "the $mode step to interrupt did not start"
        [ -n "$(left_behind)" ] || fail "a running $mode step is not seen, so nothing left behind would be"
        kill -"$signal" "$pid"
        wait "$pid" 2>/dev/null || true
        nothing_left "a $mode step ended by SIG$signal"
        killed=$pid
        say "a $mode step ended by SIG$signal left nothing behind"
    done
done
# A fresh step killed outright cannot remove its changes: the next one does.
# A fresh step that another check starts meanwhile may have been that next
# one; then a folder as the killed step leaves it stands in for its changes.
if [ ! -d "$cache/fresh.$killed" ]; then
    say "the killed fresh step's changes were removed by a fresh step started meanwhile"
    mkdir "$cache/fresh.$killed"
fi
# shellcheck disable=SC2086 # one option a word
"$buildroot" $fresh_options fresh true
[ ! -e "$cache/fresh.$killed" ] || fail "the changes of a killed fresh step stay in the cache"

say PASS
