#!/bin/sh
# The apt repository's signing (scripts/signing/root/sign-apt.sh), in the
# Debian 13 build root, with throwaway keys: an Ed25519 key with its
# passphrase from a file signs, and its signatures pass the check that a
# rebuild's attached ones must pass; that check refuses them once the
# Release has changed; a wrong passphrase and a key that Debian 13's apt
# refuses (RSA of 1024 bits) each fail the signing, leaving no signature.
set -eu
PROG=apt-signing
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/lib/messages.sh
. "$repo/scripts/lib/messages.sh"
sign=$repo/scripts/signing/root/sign-apt.sh
work=$(mktemp -d)
GNUPGHOME=$work/gnupg
export GNUPGHOME
mkdir -m 700 "$GNUPGHOME"
trap 'gpgconf --kill all 2>/dev/null || true; rm -rf "$work"' EXIT

# key NAME ALGORITHM [PASSPHRASE]: a secret key in $work/NAME.key.
key() {
    gpg --batch --quiet --pinentry-mode loopback --passphrase "${3:-}" \
        --quick-generate-key "$1 <$1@check.invalid>" "$2" sign never 2>/dev/null
    gpg --batch --quiet --pinentry-mode loopback --passphrase "${3:-}" \
        --export-secret-keys "$1@check.invalid" >"$work/$1.key"
}
# suite NAME: a suite folder with a Release.
suite() {
    mkdir -p "$work/$1"
    printf 'Origin: Kelvora\nSuite: stable\nDate: Sat, 02 Jan 2027 08:00:00 +0000\n' >"$work/$1/Release"
}
key good ed25519 "a passphrase"
key weak rsa1024
printf 'a passphrase\n' >"$work/right"
printf 'another\n' >"$work/wrong"

suite signed
PELLIX_APT_KEY=$work/good.key PELLIX_APT_KEY_PASSWORD_FILE=$work/right sh "$sign" "$work/signed" "$work/good.pgp" ||
    fail "an Ed25519 key with its passphrase did not sign"
sh "$sign" --check "$work/signed" "$work/good.pgp" || fail "the signatures just made do not pass the check"
say "an Ed25519 key signs, and its signatures pass the check"
printf 'Label: changed\n' >>"$work/signed/Release"
! sh "$sign" --check "$work/signed" "$work/good.pgp" 2>/dev/null || fail "the check passed a Release changed after signing"
say "a Release changed after signing is refused"

for case in wrong-passphrase weak-key; do
    suite "$case"
    if [ "$case" = weak-key ]; then
        set -- PELLIX_APT_KEY="$work/weak.key"
    else
        set -- PELLIX_APT_KEY="$work/good.key" PELLIX_APT_KEY_PASSWORD_FILE="$work/wrong"
    fi
    ! env "$@" sh "$sign" "$work/$case" "$work/$case.pgp" 2>"$work/$case.log" || fail "$case: signed all the same"
    for left in "$work/$case/InRelease" "$work/$case/Release.gpg" "$work/$case.pgp"; do
        [ ! -e "$left" ] || fail "$case: refused, but left $(basename "$left") behind"
    done
    say "$case: refused, and no signature left ($(tail -n 1 "$work/$case.log"))"
done
say PASS
