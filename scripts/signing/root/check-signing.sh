#!/bin/sh
# Checks scripts/signing/root/sign-windows.sh on a Windows program, inside the build root:
#   check-signing.sh PE_FILE [--run [ARG...]]
# Makes a throwaway self-signed code-signing certificate with a random
# password, signs a copy of PE_FILE with it, and requires that osslsigncode
# verifies the copy against that certificate, and no longer does once one
# byte under the signature changed. A wrong password and a missing
# certificate must each end in a clear error that leaves the file byte for
# byte as it was, and the password must never show, neither in the script's
# output nor in the argument list of any program it starts (seen by strace).
#
# --run starts the signed copy under Wine (scripts/windows/root/wine.sh, a fresh
# prefix) with the ARGs and requires exit code 0: PE_FILE must then be a
# program that ends by itself. The copy lies in a folder of its own, under its
# own name; the caller's environment passes through, so a program that needs
# DLLs gets them by WINEPATH, and a window program a display by DISPLAY.
# PE_FILE itself is never changed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
sign=$here/sign-windows.sh
CHECK=check-signing
. "$here/../../windows/root/windows-check.sh"

[ $# -ge 1 ] || fail "usage: check-signing.sh PE_FILE [--run [ARG...]]"
pe=$1
shift
run=no
if [ $# -gt 0 ]; then
    [ "$1" = --run ] || fail "unknown argument: $1"
    run=yes
    shift
fi
[ -f "$pe" ] || fail "no such file: $pe"
name=$(basename "$pe")
# No time-stamp server is ever asked, and no name is set in the signature.
unset PELLIX_SIGN_TIMESTAMP_URL PELLIX_SIGN_DESCRIPTION PELLIX_SIGN_URL

open_work

# The certificate, and a password that is not its own.
sh "$here/test-certificate.sh" "$work" || fail "no throwaway certificate"
(umask 077 && echo wrong-"$(openssl rand -hex 16)" >"$work/wrong")
password=$(cat "$work/password")
wrong=$(cat "$work/wrong")

# Runs sign-windows.sh on one file with the environment given before it, and
# returns its exit status; its output goes to $work/out. Neither that output
# nor any program's argument list may hold either password.
run_sign() {
    status=0
    env "$@" strace -f -qq -e trace=execve -e signal=none -s 4096 -o "$work/trace" \
        sh "$sign" "$file" >"$work/out" 2>&1 || status=$?
    [ -s "$work/trace" ] || fail "strace saw no program started"
    for secret in "$password" "$wrong"; do
        if grep -qF -e "$secret" "$work/out" "$work/trace"; then
            fail "a password shows in the output or on a command line"
        fi
    done
    return "$status"
}
good="PELLIX_SIGN_PFX=$work/cert.pfx PELLIX_SIGN_PASSWORD_FILE=$work/password"

# Signed, it verifies against the certificate, as SHA-256.
mkdir "$work/signed"
file=$work/signed/$name
cp "$pe" "$file"
chmod u+w "$file"
# shellcheck disable=SC2086
run_sign $good || fail "sign-windows.sh failed: $(cat "$work/out")"
osslsigncode verify -CAfile "$work/cert.pem" -in "$file" >"$work/verify" 2>&1 ||
    fail "the signed copy does not verify: $(cat "$work/verify")"
grep -E '^(Message digest algorithm  |Signature verification|Number of verified)' "$work/verify"
grep -q '^Signature verification: ok' "$work/verify" || fail "osslsigncode does not say the signature is ok"
grep -q '^Message digest algorithm  : SHA256' "$work/verify" || fail "the signature's hash is not SHA-256"

# One byte changed under the signature, and it no longer verifies. The byte
# lies in the DOS stub, between the 64-byte DOS header and the PE header (at
# e_lfanew, the four bytes at offset 60): the Authenticode hash covers all the
# headers but the checksum and the certificate table's entry, and the
# sections; it leaves out only those two fields and the signature blob at the
# end. A byte of the stub's message is never run by Windows.
at=78
lfanew=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
[ "$lfanew" -gt "$at" ] || fail "$name has no DOS stub to change"
cp "$file" "$work/tampered"
byte=$(od -An -tu1 -j"$at" -N1 "$file" | tr -d ' ')
# shellcheck disable=SC2059
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
    dd of="$work/tampered" bs=1 seek="$at" conv=notrunc 2>/dev/null
! cmp -s "$file" "$work/tampered" || fail "the byte at $at did not change"
if osslsigncode verify -CAfile "$work/cert.pem" -in "$work/tampered" >"$work/verify" 2>&1; then
    fail "a copy with a byte changed at offset $at still verifies"
fi
say "byte $at changed:"
grep -E '^Signature verification|MISMATCH' "$work/verify" || true

# A wrong password and a missing certificate: a one-line error that says
# WHAT went wrong (each WORD), and the file as it was, with no temporary file
# left beside it.
mkdir "$work/failing"
file=$work/failing/$name
cp "$pe" "$file"
must_refuse() {
    what=$1
    setting=$2
    shift 2
    # shellcheck disable=SC2086
    if run_sign $good "$setting"; then
        fail "$what: sign-windows.sh succeeded"
    fi
    cmp -s "$pe" "$file" || fail "$what: $name changed"
    [ "$(ls -A "$work/failing")" = "$name" ] || fail "$what: left behind: $(ls -A "$work/failing")"
    [ "$(wc -l <"$work/out")" -eq 1 ] || fail "$what: not a one-line error: $(cat "$work/out")"
    for word in "$@"; do
        grep -qF -e "$word" "$work/out" || fail "$what: the error does not say $word: $(cat "$work/out")"
    done
    say "$what: $(cat "$work/out")"
}
must_refuse "wrong password" "PELLIX_SIGN_PASSWORD_FILE=$work/wrong" "$file" password
must_refuse "missing certificate" "PELLIX_SIGN_PFX=$work/missing.pfx" "$work/missing.pfx"

# Signed, it still starts.
if [ "$run" = yes ]; then
    say "running the signed $name under Wine"
    status=0
    new_prefix wineprefix
    "$wine" "$work/signed/$name" "$@" || status=$?
    [ "$status" -eq 0 ] || fail "the signed $name ended with exit code $status under Wine"
fi
say PASS
