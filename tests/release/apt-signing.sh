#!/bin/sh
# The apt repository's signing (scripts/signing/root/sign-apt.sh), in the
# Debian 13 build root, with throwaway keys: an Ed25519 key with its
# passphrase from a file signs, and its signatures pass the check that a
# rebuild's attached ones must pass; that check refuses them once the
# Release has changed; a wrong passphrase and a key that Debian 13's apt
# refuses (RSA of 1024 bits) each fail the signing, leaving no signature.
# A repository's signatures attached to its rebuild (PELLIX_SIGNATURES, as
# scripts/verify-release.sh attaches a release's) give the signed
# repository byte for byte, and are refused on a rebuild of another .deb.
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
# ---- attached to a rebuild ----
# A small package and the facts that the repository takes from a build.
# deb VERSION: a package of that version in $work/debs/VERSION.
deb() {
    mkdir -p "$work/pkg/DEBIAN" "$work/debs/$1"
    printf 'Package: pellix-flasher\nVersion: %s\nArchitecture: amd64\nMaintainer: Check <check@check.invalid>\nDescription: check\n' \
        "$1" >"$work/pkg/DEBIAN/control"
    dpkg-deb --root-owner-group -b "$work/pkg" "$work/debs/$1/pellix-flasher_$1_amd64.deb" >/dev/null
}
deb 1.0
deb 1.1
cat >"$work/facts.sh" <<'FACTS'
PELLIX_PACKAGE_NAME='pellix-flasher'
PELLIX_APP_NAME='Pellix Flasher'
PELLIX_VENDOR_COMPANY='Kelvora Devices Ltd.'
PELLIX_VENDOR_HOST='www.kelvora.example'
PELLIX_APT_SUITE='stable'
PELLIX_APT_ORIGIN='Kelvora'
PELLIX_APT_LABEL='Pellix Flasher'
PELLIX_APT_KEYRING='/etc/apt/keyrings/pellix-flasher.pgp'
FACTS
repository=$repo/scripts/apt/root/apt-repository.sh
export SOURCE_DATE_EPOCH=1798790400
mkdir "$work/published"
PELLIX_APT_KEY=$work/good.key PELLIX_APT_KEY_PASSWORD_FILE=$work/right \
    sh "$repository" "$work/published/apt" "$work/facts.sh" "$work/debs/1.0"/*.deb >/dev/null
PELLIX_SIGNATURES=$work/published sh "$repository" "$work/rebuilt" "$work/facts.sh" "$work/debs/1.0"/*.deb >/dev/null ||
    fail "the published signatures were not attached to the rebuild"
diff -r "$work/published/apt" "$work/rebuilt" || fail "the rebuild with the signatures attached is not the published repository"
say "the published signatures, attached to a rebuild, give the published repository"
! PELLIX_SIGNATURES=$work/published sh "$repository" "$work/other" "$work/facts.sh" "$work/debs/1.1"/*.deb >/dev/null 2>&1 ||
    fail "the published signatures were attached to a repository of another .deb"
say "attached to a repository of another .deb, they are refused"
say PASS
