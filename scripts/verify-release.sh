#!/bin/sh
# Checks a published release against the commit it was made from:
#   verify-release.sh [--environment] [--differences FILE] DIR
# DIR holds the release's files as scripts/release.sh made them. Run from a
# clean clone at the release's commit, on a Debian 12 machine as root, like
# release.sh. It first compares this machine and its build roots (the
# debian13 one and the arm64 one) with the release's build record, and names each package whose version differs from
# the record's, or that only one of them has: a rebuild with other packages
# may differ for that reason alone (PELLIX_BUILD_RECORD naming the record
# makes the build root from it: scripts/buildroot.sh); --environment stops
# there, and exits 0 only if nothing differs; --differences writes those
# packages to FILE, a line each: SYSTEM PACKAGE RECORDED HERE, with - for a
# version that one side lacks. Then it builds the release again into a folder of its own, attaching
# DIR's detached signatures (*.sig) where DIR has them, and compares every
# file by name. Each is reported identical or different (with the first byte
# that differs and the start of diffoscope's report); a file that only one of
# the two has is reported too. Exits 0 only if every file is identical.
#
# An attached signature is checked against the rebuilt file and against the
# certificates in PELLIX_SIGN_CAFILE (default: the trusted ones of Debian's
# ca-certificates, in the build root; a PEM file of the maker's certificate
# chain for a certificate that is not among them): one that does not fit is
# named, and so is one that fits but whose certificate cannot be checked
# against those, each at the end of the output. Needs the build root and the
# Qt for Windows of the release check, which it makes if they are
# missing. To check the files themselves as their users meet them, use
# scripts/check-release.sh.
#
#   verify-release.sh --help   prints this text and does nothing else
set -eu
# shellcheck source=lib/help.sh
. "$(dirname "$0")/lib/help.sh"
PROG=verify-release
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/messages.sh
. "$root/scripts/lib/messages.sh"

usage="usage: verify-release.sh [--environment] [--differences FILE] DIR"
environment_only=
differences=
while [ $# -gt 1 ]; do
    case $1 in
    --environment)
        environment_only=yes
        shift
        ;;
    --differences)
        [ $# -ge 3 ] || fail "$usage"
        differences=$(realpath -m "$2")
        shift 2
        ;;
    *) fail "$usage" ;;
    esac
done
[ $# -eq 1 ] || fail "$usage"
[ -d "$1" ] || fail "no folder $1"
dir=$(cd "$1" && pwd)
[ "$(id -u)" -eq 0 ] || fail "needs root, like scripts/release.sh"
[ -z "$(git -C "$root" status --porcelain)" ] || fail "the clone has changes that are not committed"
[ -n "$(find "$dir" -mindepth 1 -print -quit)" ] || fail "$dir is empty"

# The release's bill of materials names the commit it was made from.
commit=$(git -C "$root" rev-parse HEAD)
set -- "$dir"/*.spdx
if [ -f "$1" ] && ! grep -qF "$commit" "$1"; then
    fail "$(basename "$1") does not name the commit $commit of this clone: check out the release's commit"
fi

tmp=$(mktemp -d /var/tmp/verify-release.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM

# What built the release, against what would build it again.
set -- "$dir"/*.buildinfo
if [ -f "$1" ]; then
    record=$1
    record_tool=$root/scripts/record/build_record.py
    product=$("$record_tool" field "$record" Source)
    "$record_tool" environment host "$product" >"$tmp/host"
    "$root/scripts/buildroot.sh" run "$record_tool" environment build-root >"$tmp/build-root"
    "$root/scripts/buildroot.sh" --root arm64 run "$record_tool" environment arm64-root >"$tmp/arm64-root"
    differ=0
    for system in host build-root arm64-root; do
        "$record_tool" compare "$record" "$system" "$tmp/$system" >"$tmp/$system.words" || differ=1
        sed 's/^/verify-release: /' "$tmp/$system.words"
    done
    [ -z "$differences" ] || cat "$tmp"/*.differences >"$differences"
    if [ "$differ" -eq 0 ]; then
        say "this machine and its build roots have every package at the version of $(basename "$record")"
    else
        say "WARNING: $(cat "$tmp"/*.differences | wc -l) packages differ from $(basename "$record") (above); files that differ may differ for that reason"
    fi
else
    [ -z "$environment_only" ] || fail "$dir holds no build record (*.buildinfo)"
    say "WARNING: $dir holds no build record (*.buildinfo): what built it is not known"
fi
if [ -n "$environment_only" ]; then
    [ "$differ" -eq 0 ] || fail "packages differ from the build record (above)"
    exit 0
fi

if ls "$dir"/*.sig >/dev/null 2>&1; then
    PELLIX_SIGNATURES=$dir
    export PELLIX_SIGNATURES
    say "rebuilding $(git -C "$root" rev-parse --short HEAD), with the signatures in $dir"
else
    say "rebuilding $(git -C "$root" rev-parse --short HEAD), unsigned"
fi
unset PELLIX_SIGN_PFX
# The signer names a signature that it refuses, and why, in a file that the
# build root sees.
verdicts=$root/build-verify-release/verdicts
rm -rf "${verdicts%/*}"
mkdir -p "${verdicts%/*}"
if ! PELLIX_SIGN_VERDICTS=$verdicts "$root/scripts/release.sh" "$tmp/rebuilt" >"$tmp/release.log" 2>&1; then
    # A signature that does not fit its rebuilt file, or cannot be checked,
    # is the one to name, last, where it is seen.
    tail -30 "$tmp/release.log" >&2
    if [ -s "$verdicts" ]; then
        sed 's/\t/: /' "$verdicts" >&2
        if grep -q "$(printf '\t')unchecked\$" "$verdicts"; then
            fail "UNCHECKED: a signature fits its rebuilt file, but its certificate cannot be checked against the trusted ones (PELLIX_SIGN_CAFILE names others)"
        fi
        fail "DIFFERENT: a signature does not fit the rebuilt file that it signs"
    fi
    fail "the rebuild failed; its log is above"
fi

differ=0
"$root/scripts/record/compare_release.py" "$dir" "$tmp/rebuilt" >"$tmp/compare" || differ=1
sed 's/^/verify-release: /' "$tmp/compare"
[ "$differ" -eq 0 ] || fail "files of $dir differ from the rebuild of $commit"
say "every file of $dir is identical to the rebuild of $commit"
