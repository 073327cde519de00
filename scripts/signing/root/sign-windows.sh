#!/bin/sh
# Signs Windows programs, libraries and installers in place with Authenticode
# (SHA-256), using osslsigncode, or puts a published signature back on them:
#   sign-windows.sh FILE...              signs each FILE
#   sign-windows.sh --detach SIG FILE    signs FILE, and writes its signature,
#                                        detached, to SIG
#   sign-windows.sh --attach SIG FILE    attaches the detached signature SIG
#                                        to FILE, which must be the very file
#                                        that was signed, unsigned
# A detached signature is what makes a signed release checkable: the release
# is built again from its commit, unsigned and byte for byte the same, and
# the published signatures attached give the published files. osslsigncode
# checks an attached signature against FILE's contents and against the
# certificates in PELLIX_SIGN_CAFILE (default: the system's trusted ones),
# so a signature that does not belong to FILE, or was changed, is refused.
# Runs where osslsigncode is, that is inside the build root
# (scripts/buildroot.sh run sh scripts/signing/root/sign-windows.sh FILE...). Signing reads:
#   PELLIX_SIGN_PFX            the code-signing certificate and its key, a
#                              PKCS#12 file (required)
#   PELLIX_SIGN_PASSWORD_FILE  a file whose first line is the PFX's password;
#                              unset for a PFX without one
#   PELLIX_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server; unset: the
#                              signature carries no time stamp
#   PELLIX_SIGN_DESCRIPTION    the name that Windows shows for the signed
#   PELLIX_SIGN_URL            program, and its web address; both optional,
#                              a caller takes them from the build's
#                              package-facts.sh (PELLIX_APP_NAME)
# An attached signature that is refused is named in PELLIX_SIGN_VERDICTS,
# where that names a file, with the reason, as data (verdict, below).
# The password reaches osslsigncode through a pipe, never as an argument, so
# that no process list and no log sees it. Each FILE is signed into a new
# file beside it, which replaces it only once signing succeeded: a FILE that
# could not be signed stays byte for byte as it was.
set -eu
# shellcheck source=../../lib/help.sh
. "$(dirname "$0")/../../lib/help.sh"
PROG=sign-windows
# shellcheck source=../../lib/messages.sh
. "$(dirname "$0")/../../lib/messages.sh"

usage="usage: sign-windows.sh FILE... | --detach SIG FILE | --attach SIG FILE"
mode=sign
sig=
case ${1:-} in
--detach | --attach)
    [ $# -eq 3 ] || fail "$usage"
    mode=${1#--}
    sig=$2
    shift 2
    ;;
esac
[ $# -gt 0 ] || fail "$usage"
command -v osslsigncode >/dev/null || fail "osslsigncode is missing (run inside the build root)"

work=
cleanup() {
    [ -z "$work" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# replace FILE NEW: NEW, made in $work beside FILE, takes FILE's place and mode.
replace() {
    chmod "$(stat -c %a "$1")" "$2"
    mv -f "$2" "$1"
    rm -rf "$work"
    work=
}

# fits FILE: whether the signature that FILE carries was made of FILE's
# contents: the digest it signs is FILE's own, whoever signed it.
fits() {
    osslsigncode verify -in "$1" >"$work/verify" 2>&1 || true
    _signed=$(sed -n 's/^Current message digest *: *//p' "$work/verify")
    _computed=$(sed -n 's/^Calculated message digest *: *//p' "$work/verify")
    [ -n "$_signed" ] && [ "$_signed" = "$_computed" ]
}

# verdict SIG VERDICT: where PELLIX_SIGN_VERDICTS names a file, adds to it
# why SIG was refused, as data: its name and "different" (not made of the
# file it is to sign) or "unchecked" (made of it, but its certificate does
# not verify against those trusted), tab-separated.
verdict() {
    [ -z "${PELLIX_SIGN_VERDICTS:-}" ] || printf '%s\t%s\n' "$(basename "$1")" "$2" >>"$PELLIX_SIGN_VERDICTS"
}

if [ "$mode" = attach ]; then
    file=$1
    [ -f "$sig" ] || fail "no signature at $sig"
    { [ -f "$file" ] && [ -w "$file" ]; } || fail "cannot write $file"
    cafile=${PELLIX_SIGN_CAFILE:-/etc/ssl/certs/ca-certificates.crt}
    [ -f "$cafile" ] || fail "no trusted certificates at $cafile (PELLIX_SIGN_CAFILE)"
    work=$(mktemp -d "$(dirname "$file")/.sign-windows.XXXXXX")
    if ! osslsigncode attach-signature -CAfile "$cafile" -sigin "$sig" -in "$file" -out "$work/signed" \
        >"$work/log" 2>&1 || [ ! -s "$work/signed" ]; then
        # Told apart: a signature made of FILE that does not verify against
        # the trusted certificates (made with another's, or changed since),
        # and one that was not made of FILE.
        rm -f "$work/signed"
        osslsigncode attach-signature -sigin "$sig" -in "$file" -out "$work/signed" >"$work/log" 2>&1 || true
        if [ -s "$work/signed" ] && fits "$work/signed"; then
            verdict "$sig" unchecked
            fail "the signature $sig was made of $file, but cannot be checked: it does not verify against the certificates in $cafile (PELLIX_SIGN_CAFILE names the trusted ones)"
        fi
        verdict "$sig" different
        fail "the signature $sig does not fit $file"
    fi
    replace "$file" "$work/signed"
    echo "sign-windows: attached $sig to $file"
    exit 0
fi

pfx=${PELLIX_SIGN_PFX:-}
[ -n "$pfx" ] || fail "PELLIX_SIGN_PFX names no certificate (a PKCS#12 file)"
[ -f "$pfx" ] || fail "no certificate PFX at $pfx"
[ -r "$pfx" ] || fail "cannot read the certificate PFX $pfx"
passfile=${PELLIX_SIGN_PASSWORD_FILE:-}
if [ -n "$passfile" ]; then
    [ -f "$passfile" ] || fail "no password file at $passfile"
    [ -r "$passfile" ] || fail "cannot read the password file $passfile"
fi
# Every file is checked before the first one changes.
for file in "$@"; do
    [ -f "$file" ] || fail "no such file: $file"
    [ -w "$file" ] || fail "cannot write $file"
    [ -w "$(dirname "$file")" ] || fail "cannot write beside $file"
done

# What osslsigncode says when it fails, as a cause a person acts on.
cause() {
    case $(cat "$1") in
    *'Wrong password'*) echo "wrong password for the certificate PFX $pfx" ;;
    *'PKCS#12'*) echo "the certificate PFX $pfx is not a readable PKCS#12 file" ;;
    *'timestamping failed'*) echo "no time stamp from $PELLIX_SIGN_TIMESTAMP_URL" ;;
    *'Unrecognized file type'* | *'unsupported input file type'*)
        echo "not a Windows PE file that osslsigncode can sign" ;;
    *) echo "osslsigncode: $(grep -v '^Failed$' "$1" | grep . | head -n 1)" ;;
    esac
}

sign() {
    file=$1
    # osslsigncode writes no file that exists already, so it writes into a
    # folder of its own beside FILE: the same file system, so that the final
    # rename replaces FILE at once.
    work=$(mktemp -d "$(dirname "$file")/.sign-windows.XXXXXX")
    signed=$work/signed
    set -- osslsigncode sign -pkcs12 "$pfx" -h sha256
    [ -z "$passfile" ] || set -- "$@" -readpass -
    [ -z "${PELLIX_SIGN_DESCRIPTION:-}" ] || set -- "$@" -n "$PELLIX_SIGN_DESCRIPTION"
    [ -z "${PELLIX_SIGN_URL:-}" ] || set -- "$@" -i "$PELLIX_SIGN_URL"
    [ -z "${PELLIX_SIGN_TIMESTAMP_URL:-}" ] || set -- "$@" -ts "$PELLIX_SIGN_TIMESTAMP_URL"
    set -- "$@" -in "$file" -out "$signed"
    ok=yes
    if [ -n "$passfile" ]; then
        # The first line only; sed is given the file's name, and the
        # password itself travels in the pipe.
        sed -n 1p "$passfile" | "$@" >"$work/log" 2>&1 || ok=no
    else
        "$@" </dev/null >"$work/log" 2>&1 || ok=no
    fi
    [ -s "$signed" ] || ok=no
    [ "$ok" = yes ] || fail "could not sign $file: $(cause "$work/log")"
    if [ -n "$sig" ]; then
        osslsigncode extract-signature -in "$signed" -out "$work/sig" >"$work/log" 2>&1 ||
            fail "could not detach the signature of $file: $(cause "$work/log")"
        cp "$work/sig" "$sig" || fail "cannot write $sig"
    fi
    replace "$file" "$signed"
    echo "sign-windows: signed $file${sig:+, its signature in $sig}"
}

for file in "$@"; do
    sign "$file"
done
