#!/bin/sh
# Signs an apt repository's suite with the maker's OpenPGP key:
#   sign-apt.sh SUITE_DIR PUBLIC_KEY
#   sign-apt.sh --check SUITE_DIR PUBLIC_KEY
# writes SUITE_DIR/InRelease (the Release, clear-signed) and
# SUITE_DIR/Release.gpg (its detached signature), and the key's public part
# to PUBLIC_KEY (binary OpenPGP, as apt's Signed-By takes it). The key is
# PELLIX_APT_KEY, a file with the secret key (gpg --export-secret-keys,
# armoured or not) and PELLIX_APT_KEY_PASSWORD_FILE, where the key has a
# passphrase, a file whose first line is it: gpg reads it from the file,
# and it never shows on a command line. gpg works in a keyring of its own,
# in memory (/dev/shm), gone when this ends; its agent ends with it.
#
# The signatures are checked as Debian 13's apt checks them (sqv, under
# apt's own policy), so that a key or a digest that it refuses (SHA-1, weak
# keys) fails the release here rather than on the stations. --check does
# that alone, for signatures that a release had and that are attached to
# its rebuild: the InRelease must hold this very Release (but for the
# last line's end, which a clear signature does not sign).
set -eu
PROG=sign-apt
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../lib/messages.sh
. "$here/../../lib/messages.sh"
check_only=
if [ "${1:-}" = --check ]; then
    check_only=yes
    shift
fi
[ $# -eq 2 ] || fail "usage: sign-apt.sh [--check] SUITE_DIR PUBLIC_KEY"
suite=$1
public=$2
[ -f "$suite/Release" ] || fail "no $suite/Release"

# verify: the suite's signatures by PUBLIC_KEY, as Debian 13's apt takes them.
verify() {
    _policy=/usr/share/apt/default-sequoia.config
    [ -f "$_policy" ] || fail "no $_policy: this is not Debian 13's apt"
    _log=$(mktemp)
    _status=0
    if ! SEQUOIA_CRYPTO_POLICY=$_policy sqv --keyring "$public" --cleartext --output "$_log.text" \
        "$suite/InRelease" >/dev/null 2>"$_log"; then
        _status=1
    elif [ "$(cat "$_log.text")" != "$(cat "$suite/Release")" ]; then
        echo "InRelease holds another Release" >"$_log"
        _status=1
    elif ! SEQUOIA_CRYPTO_POLICY=$_policy sqv --keyring "$public" --signature-file "$suite/Release.gpg" \
        "$suite/Release" >/dev/null 2>"$_log"; then
        _status=1
    fi
    [ "$_status" -eq 0 ] || {
        cat "$_log" >&2
        warn "Debian 13's apt would refuse the signatures of $suite/Release by $public (above)"
    }
    rm -f "$_log" "$_log.text"
    return "$_status"
}
if [ -n "$check_only" ]; then
    verify
    exit
fi
: "${PELLIX_APT_KEY:?names the OpenPGP secret key to sign with}"
[ -r "$PELLIX_APT_KEY" ] || fail "cannot read the OpenPGP key $PELLIX_APT_KEY"
passphrase=
if [ -n "${PELLIX_APT_KEY_PASSWORD_FILE:-}" ]; then
    [ -r "$PELLIX_APT_KEY_PASSWORD_FILE" ] || fail "cannot read $PELLIX_APT_KEY_PASSWORD_FILE"
    passphrase=$PELLIX_APT_KEY_PASSWORD_FILE
fi

GNUPGHOME=$(mktemp -d /dev/shm/pellix-gpg.XXXXXX)
export GNUPGHOME
cleanup() {
    gpgconf --kill all 2>/dev/null || true
    rm -rf "$GNUPGHOME"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
gpg --batch --quiet --import "$PELLIX_APT_KEY" 2>"$GNUPGHOME/import.log" || {
    cat "$GNUPGHOME/import.log" >&2
    fail "gpg cannot import $PELLIX_APT_KEY"
}
# shellcheck disable=SC2016 # awk's fields
fingerprint=$(gpg --batch --quiet --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
[ -n "$fingerprint" ] || fail "$PELLIX_APT_KEY holds no secret key"
# sign MODE OUT: Release signed into OUT.
sign() {
    rm -f "$2"
    gpg --batch --yes --pinentry-mode loopback ${passphrase:+--passphrase-file "$passphrase"} \
        --local-user "$fingerprint" --digest-algo SHA512 "$1" --output "$2" "$suite/Release" \
        2>"$GNUPGHOME/sign.log" || {
        cat "$GNUPGHOME/sign.log" >&2
        fail "gpg could not sign with $fingerprint (a wrong passphrase?)"
    }
}
sign --clearsign "$suite/InRelease"
sign --detach-sign "$suite/Release.gpg"
gpg --batch --export "$fingerprint" >"$public.new"
mv "$public.new" "$public"
verify || {
    rm -f "$suite/InRelease" "$suite/Release.gpg" "$public"
    fail "the key $fingerprint or its signatures are not ones that Debian 13's apt accepts"
}
