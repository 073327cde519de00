#!/bin/sh
# Checks that the package step signs the Windows packages when
# PELLIX_SIGN_PFX names a certificate (scripts/signing/root/signing.cmake),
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
repo=$(cd "$here/../../.." && pwd)
CHECK=check-signed-packages
. "$here/../../windows/root/windows-check.sh"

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

# package_start ROUND [VARIABLE=VALUE...]: starts cpack with these settings
# in the background, making the packages into $work/ROUND, under strace; its
# output goes to $work/ROUND.out. Most of a round is makensis compressing,
# on one core: rounds that do not need each other run at once, and each
# stage waits for all of its rounds before it looks at any of them.
package_start() {
    _round=$1
    shift
    (
        _status=0
        (cd "$build" && env "$@" strace -f --seccomp-bpf -qq -e trace=execve -e signal=none -s 4096 \
            -o "$work/$_round.trace" cpack --config "$build/CPackConfig.cmake" -B "$work/$_round") \
            >"$work/$_round.out" 2>&1 || _status=$?
        echo "$_status" >"$work/$_round.status"
    ) &
}

# package_result ROUND: cpack's exit status for ROUND, once it has ended.
# Neither password may show in the output, in a file that cpack leaves, or
# on a command line.
package_result() {
    [ -s "$work/$1.trace" ] || fail "$1: strace saw no program started"
    for _secret in "$password" "$wrong"; do
        if grep -rqF -e "$_secret" "$work/$1.out" "$work/$1.trace" "$work/$1"; then
            fail "$1: a password shows in cpack's output or files, or on a command line"
        fi
    done
    return "$(cat "$work/$1.status")"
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

# ---- the first rounds, at once: unsigned, a wrong password, and signed ----
package_start plain
package_start wrong PELLIX_SIGN_PFX="$work/cert/cert.pfx" PELLIX_SIGN_PASSWORD_FILE="$work/cert/wrong"
package_start signed PELLIX_SIGN_PFX="$work/cert/cert.pfx" PELLIX_SIGN_PASSWORD_FILE="$work/cert/password" \
    PELLIX_SIGN_DESCRIPTION="$description"
wait

# Without PELLIX_SIGN_PFX: unsigned, said once.
say "plain: cpack without PELLIX_SIGN_PFX"
package_result plain || fail "cpack failed: $(tail -5 "$work/plain.out")"
said=$(grep -ci 'unsigned' "$work/plain.out" || true)
[ "$said" -eq 1 ] || fail "cpack said $said times that the packages are unsigned: $(cat "$work/plain.out")"
say "  $(grep -i 'unsigned' "$work/plain.out")"
! grep -q 'sign-windows' "$work/plain.out" || fail "something was signed: $(grep 'sign-windows' "$work/plain.out")"
unsigned "the installer" "$work/plain/$base.exe"
unzip_program plain
unsigned "the ZIP's $exe_name" "$program"

# A wrong password: the package step fails, and makes no package.
say "wrong password: cpack with a password that is not the certificate's"
if package_result wrong; then
    fail "cpack succeeded with a wrong password: $(tail -5 "$work/wrong.out")"
fi
made=$(find "$work/wrong" -maxdepth 1 -type f \( -name '*.zip' -o -name '*.exe' \) 2>/dev/null || true)
[ -z "$made" ] || fail "packages made all the same: $made"
grep -q 'wrong password' "$work/wrong.out" || fail "cpack's output does not say why: $(tail -5 "$work/wrong.out")"
say "  $(grep -m1 'wrong password' "$work/wrong.out")"

# Signed.
say "signed: cpack with PELLIX_SIGN_PFX and PELLIX_SIGN_PASSWORD_FILE"
package_result signed || fail "cpack failed: $(tail -5 "$work/signed.out")"
! grep -qi 'unsigned' "$work/signed.out" || fail "cpack says the signed packages are unsigned"
verify "the installer" "$work/signed/$base.exe"
unzip_program signed
verify "the ZIP's $exe_name" "$program"

# ---- the rounds that take the signed round's signatures, at once ----
# The signatures, detached beside the packages, attached to a new unsigned
# build of the same tree give the signed packages byte for byte: what a
# rebuild of a signed release does (scripts/verify-release.sh). A changed
# signature is refused, and so are the right ones checked against
# certificates that do not include the signer's.
sigs=$(find "$work/signed" -maxdepth 1 -name '*.sig' -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')
expected="$base-$exe_name.sig $base-Uninstall.exe.sig $base.exe.sig "
[ "$sigs" = "$expected" ] || fail "the detached signatures are '$sigs', not '$expected'"
cp "$work/signed/$base.exe.sig" "$work/tampered.sig"
printf 'x' | dd of="$work/tampered.sig" bs=1 seek=600 conv=notrunc 2>/dev/null
mkdir "$work/tampered-sigs"
cp "$work/signed/"*.sig "$work/tampered-sigs/"
cp "$work/tampered.sig" "$work/tampered-sigs/$base.exe.sig"
mkdir "$work/stranger"
sh "$here/test-certificate.sh" "$work/stranger" || fail "no second throwaway certificate"
package_start attached PELLIX_SIGNATURES="$work/signed" PELLIX_SIGN_CAFILE="$work/cert/cert.pem"
package_start tampered PELLIX_SIGNATURES="$work/tampered-sigs" PELLIX_SIGN_CAFILE="$work/cert/cert.pem" \
    PELLIX_SIGN_VERDICTS="$work/tampered.verdicts"
package_start untrusted PELLIX_SIGNATURES="$work/signed" PELLIX_SIGN_CAFILE="$work/stranger/cert.pem" \
    PELLIX_SIGN_VERDICTS="$work/untrusted.verdicts"

# Meanwhile: the uninstaller is inside the installer, compressed; the
# installer puts it in place, in a fresh Wine prefix.
new_prefix wineprefix
unset WINEPATH
installed=0
"$wine" "$work/signed/$base.exe" /S 2>"$work/install.log" || installed=$?
wineserver -w
wait

say "attached: cpack with PELLIX_SIGNATURES, the signed round's signatures"
package_result attached || fail "cpack failed: $(tail -5 "$work/attached.out")"
for file in "$base.zip" "$base.exe"; do
    cmp "$work/signed/$file" "$work/attached/$file" ||
        fail "$file with the signatures attached differs from the signed one"
    say "  $file: the same as signed"
done
if package_result tampered; then
    fail "cpack attached a changed signature of the installer"
fi
# The signer names each signature it refused, and why (PELLIX_SIGN_VERDICTS).
refusal=$(head -n 1 "$work/tampered.verdicts" 2>/dev/null || true)
[ -n "$refusal" ] || fail "cpack failed, but no signature was refused: $(tail -5 "$work/tampered.out")"
say "  a changed signature, refused: $refusal"
if package_result untrusted; then
    fail "cpack attached signatures that do not verify against the certificates it was given"
fi
refusal=$(awk -F '\t' '$2 == "unchecked"' "$work/untrusted.verdicts" 2>/dev/null | head -n 1)
[ -n "$refusal" ] || fail "cpack refused the signatures, but not as ones that cannot be checked: $(tail -5 "$work/untrusted.out")"
say "  an untrusted certificate, refused: $refusal"

[ "$installed" -eq 0 ] || fail "the silent installer failed (exit code $installed): $(cat "$work/install.log")"
install_dir="$WINEPREFIX/drive_c/Program Files/$PELLIX_APP_NAME"
[ -f "$install_dir/Uninstall.exe" ] || fail "no Uninstall.exe in $install_dir"
verify "the installed Uninstall.exe" "$install_dir/Uninstall.exe"
verify "the installed $exe_name" "$install_dir/bin/$exe_name"
say PASS
