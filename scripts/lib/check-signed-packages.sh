#!/bin/sh
# Checks that the package step signs the Windows packages when
# PELLIX_SIGN_PFX names a certificate (packaging/windows/signing.cmake),
# inside the build root:
#   check-signed-packages.sh BUILD_DIR
# BUILD_DIR is the built tree of the windows preset; cpack makes each round's
# packages from it into a folder of the check's own, so that BUILD_DIR's own
# packages stay as they are. With a throwaway certificate
# (test-certificate.sh), osslsigncode must verify against that certificate
# the installer, the program in the ZIP, and, once the installer ran
# silently under Wine in a fresh prefix, the uninstaller that it put in place
# and the installed program; the signatures carry the program's name. The
# password must show neither in cpack's output and files nor in the argument
# list of any program it starts (seen by strace). A wrong password must fail
# the package step, with no package made. Without PELLIX_SIGN_PFX the
# packages are made unsigned, and cpack says so in one line. The signing
# round's detached signatures, attached to an unsigned round
# (PELLIX_SIGNATURES), must give the signed ZIP and installer byte for byte,
# and a changed signature must be refused. No time-stamp server is ever
# asked. The names come from the build's package-facts.sh. The name in the
# signatures is PELLIX_SIGN_DESCRIPTION where the caller gives one (as it
# must reach this check, blanks and wildcards included), else the program's.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
CHECK=check-signed-packages
. "$here/windows-check.sh"

[ $# -eq 1 ] || fail "usage: check-signed-packages.sh BUILD_DIR"
read_build "$1"
[ -f "$build/CPackConfig.cmake" ] || fail "no CPackConfig.cmake in $build"
description=${PELLIX_SIGN_DESCRIPTION:-$PELLIX_APP_NAME}
unset PELLIX_SIGN_PFX PELLIX_SIGN_PASSWORD_FILE PELLIX_SIGN_TIMESTAMP_URL \
    PELLIX_SIGN_DESCRIPTION PELLIX_SIGN_URL PELLIX_SIGNATURES PELLIX_SIGN_CAFILE
# Packages are the same bytes only when their times are fixed.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(date -d 2026-01-01 +%s)}
export SOURCE_DATE_EPOCH

open_work

mkdir "$work/cert"
sh "$here/test-certificate.sh" "$work/cert" || fail "no throwaway certificate"
password=$(cat "$work/cert/password")
(umask 077 && echo wrong-"$(openssl rand -hex 16)" >"$work/cert/wrong")
wrong=$(cat "$work/cert/wrong")

# package ROUND [VARIABLE=VALUE...]: cpack with these settings makes the
# packages into $work/ROUND, under strace; its output goes to $work/ROUND.out.
# Returns cpack's exit status. Neither password may show in the output, in
# a file that cpack leaves, or on a command line.
package() {
    _round=$1
    shift
    _status=0
    (cd "$build" && env "$@" strace -f -qq -e trace=execve -e signal=none -s 4096 \
        -o "$work/$_round.trace" cpack --config "$build/CPackConfig.cmake" -B "$work/$_round") \
        >"$work/$_round.out" 2>&1 || _status=$?
    [ -s "$work/$_round.trace" ] || fail "$_round: strace saw no program started"
    for _secret in "$password" "$wrong"; do
        if grep -rqF -e "$_secret" "$work/$_round.out" "$work/$_round.trace" "$work/$_round"; then
            fail "$_round: a password shows in cpack's output or files, or on a command line"
        fi
    done
    return "$_status"
}

# verify WHAT FILE: FILE carries a SHA-256 signature that verifies against
# the throwaway certificate and names the program.
verify() {
    osslsigncode verify -CAfile "$work/cert/cert.pem" -in "$2" >"$work/verify" 2>&1 ||
        fail "$1 does not verify: $(grep -E 'verification|Error|error|No signature' "$work/verify" | head -5)"
    grep -q '^Signature verification: ok' "$work/verify" || fail "$1: osslsigncode does not say the signature is ok"
    grep -q '^Message digest algorithm  : SHA256' "$work/verify" || fail "$1: the signature's hash is not SHA-256"
    grep -q '^Number of verified signatures: 1$' "$work/verify" || fail "$1: not one signature"
    grep -qF "Subject: /CN=Pellix signing check" "$work/verify" || fail "$1: signed by someone else"
    _name=$(sed -n 's/^[[:space:]]*Text description: //p' "$work/verify")
    [ "$_name" = "$description" ] || fail "$1: the signature names '$_name', not '$description'"
    say "  $1: $(grep -E '^Signature verification' "$work/verify")"
}

# unsigned WHAT FILE: FILE carries no signature.
unsigned() {
    if osslsigncode verify -CAfile "$work/cert/cert.pem" -in "$2" >"$work/verify" 2>&1; then
        fail "$1 verifies, but nothing was to sign it"
    fi
    grep -q 'No signature found' "$work/verify" || fail "$1: $(head -3 "$work/verify")"
    say "  $1: no signature"
}

# unzip_program ROUND: unpacks the round's ZIP; program is the program in it.
unzip_program() {
    mkdir "$work/$1-zip"
    unzip -q "$work/$1/$base.zip" -d "$work/$1-zip" || fail "$1: cannot unpack $base.zip"
    program=$work/$1-zip/$base/bin/$exe_name
    [ -f "$program" ] || fail "$1: no bin/$exe_name in $base.zip"
}

# ---- without PELLIX_SIGN_PFX: unsigned, said once ----
say "plain: cpack without PELLIX_SIGN_PFX"
package plain || fail "cpack failed: $(tail -5 "$work/plain.out")"
said=$(grep -ci 'unsigned' "$work/plain.out" || true)
[ "$said" -eq 1 ] || fail "cpack said $said times that the packages are unsigned: $(cat "$work/plain.out")"
say "  $(grep -i 'unsigned' "$work/plain.out")"
! grep -q 'sign-windows' "$work/plain.out" || fail "something was signed: $(grep 'sign-windows' "$work/plain.out")"
unsigned "the installer" "$work/plain/$base.exe"
unzip_program plain
unsigned "the ZIP's $exe_name" "$program"

# ---- a wrong password: the package step fails, and makes no package ----
say "wrong password: cpack with a password that is not the certificate's"
if package wrong PELLIX_SIGN_PFX="$work/cert/cert.pfx" PELLIX_SIGN_PASSWORD_FILE="$work/cert/wrong"; then
    fail "cpack succeeded with a wrong password: $(tail -5 "$work/wrong.out")"
fi
made=$(find "$work/wrong" -maxdepth 1 -type f \( -name '*.zip' -o -name '*.exe' \) 2>/dev/null || true)
[ -z "$made" ] || fail "packages made all the same: $made"
grep -q 'wrong password' "$work/wrong.out" || fail "cpack's output does not say why: $(tail -5 "$work/wrong.out")"
say "  $(grep -m1 'wrong password' "$work/wrong.out")"

# ---- signed ----
say "signed: cpack with PELLIX_SIGN_PFX and PELLIX_SIGN_PASSWORD_FILE"
package signed PELLIX_SIGN_PFX="$work/cert/cert.pfx" PELLIX_SIGN_PASSWORD_FILE="$work/cert/password" \
    PELLIX_SIGN_DESCRIPTION="$description" ||
    fail "cpack failed: $(tail -5 "$work/signed.out")"
! grep -qi 'unsigned' "$work/signed.out" || fail "cpack says the signed packages are unsigned"
verify "the installer" "$work/signed/$base.exe"
unzip_program signed
verify "the ZIP's $exe_name" "$program"

# The signatures, detached beside the packages, attached to a new unsigned
# build of the same tree give the signed packages byte for byte: what a
# rebuild of a signed release does (scripts/verify-release.sh).
sigs=$(find "$work/signed" -maxdepth 1 -name '*.sig' -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')
expected="$base-$exe_name.sig $base-Uninstall.exe.sig $base.exe.sig "
[ "$sigs" = "$expected" ] || fail "the detached signatures are '$sigs', not '$expected'"
say "attached: cpack with PELLIX_SIGNATURES, the signed round's signatures"
package attached PELLIX_SIGNATURES="$work/signed" PELLIX_SIGN_CAFILE="$work/cert/cert.pem" ||
    fail "cpack failed: $(tail -5 "$work/attached.out")"
for file in "$base.zip" "$base.exe"; do
    cmp "$work/signed/$file" "$work/attached/$file" ||
        fail "$file with the signatures attached differs from the signed one"
    say "  $file: the same as signed"
done
cp "$work/signed/$base.exe.sig" "$work/tampered.sig"
printf 'x' | dd of="$work/tampered.sig" bs=1 seek=600 conv=notrunc 2>/dev/null
mkdir "$work/tampered-sigs"
cp "$work/signed/"*.sig "$work/tampered-sigs/"
cp "$work/tampered.sig" "$work/tampered-sigs/$base.exe.sig"
if package tampered PELLIX_SIGNATURES="$work/tampered-sigs" PELLIX_SIGN_CAFILE="$work/cert/cert.pem"; then
    fail "cpack attached a changed signature of the installer"
fi
# makensis, which attaches the installer's signature, logs into its own file.
refusal=$(grep -rhE 'does not fit|cannot be checked' "$work/tampered.out" "$work/tampered" 2>/dev/null | head -n 1)
[ -n "$refusal" ] || fail "cpack failed, but not for the changed signature: $(tail -5 "$work/tampered.out")"
say "  a changed signature: $(echo "$refusal" | sed 's|/[^ ]*/||g')"
# The right signatures, checked against certificates that do not include
# the signer's: refused, and named as a signature that cannot be checked.
mkdir "$work/stranger"
sh "$here/test-certificate.sh" "$work/stranger" || fail "no second throwaway certificate"
if package untrusted PELLIX_SIGNATURES="$work/signed" PELLIX_SIGN_CAFILE="$work/stranger/cert.pem"; then
    fail "cpack attached signatures that do not verify against the certificates it was given"
fi
refusal=$(grep -rh 'cannot be checked' "$work/untrusted.out" "$work/untrusted" 2>/dev/null | head -n 1)
[ -n "$refusal" ] || fail "cpack refused the signatures, but not as ones that cannot be checked: $(tail -5 "$work/untrusted.out")"
say "  an untrusted certificate: $(echo "$refusal" | sed 's|/[^ ]*/||g')"

# The uninstaller is inside the installer, compressed: the installer puts it
# in place, in a fresh Wine prefix.
new_prefix wineprefix
unset WINEPATH
"$wine" "$work/signed/$base.exe" /S 2>"$work/install.log" ||
    fail "the silent installer failed (exit code $?): $(cat "$work/install.log")"
wineserver -w
install_dir="$WINEPREFIX/drive_c/Program Files/$PELLIX_APP_NAME"
[ -f "$install_dir/Uninstall.exe" ] || fail "no Uninstall.exe in $install_dir"
verify "the installed Uninstall.exe" "$install_dir/Uninstall.exe"
verify "the installed $exe_name" "$install_dir/bin/$exe_name"
say PASS
