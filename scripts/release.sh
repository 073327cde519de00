#!/bin/sh
# Makes the files of a release in one folder, on a Debian 12 machine as root,
# from a clean clone at the release's tag:
#   release.sh [OUT_DIR]      (default: release/ in the repository)
#
#   NAME_VERSION_amd64.deb          the Linux package, made here (scripts/package.sh)
#   NAME_VERSION_arm64.deb          the same for 64-bit ARM, cross-built in the
#                                   arm64 build root against the same Qt
#                                   (scripts/arm64/root/release-arm64.sh)
#   NAME-VERSION-win64.zip          the Windows ZIP and installer, made in the
#   NAME-VERSION-win64.exe          Debian 13 build root (scripts/buildroot.sh)
#   NAME-VERSION-qt-source.tar.xz   the source of the Qt that the Windows
#                                   packages carry, and how it was built, as
#                                   their THIRD-PARTY-NOTICES.txt promises
#   NAME-VERSION.spdx               the bill of materials of the packages
#                                   (SPDX 2.3, scripts/sbom/root/sbom.py)
#   NAME-VERSION.cdx.json           the same as CycloneDX 1.6 JSON
#   NAME-VERSION.buildinfo          what built them: the host's and the build
#                                   roots' packages, each at its version, the
#                                   Qt source, the toolchain, the commit
#                                   (scripts/record/build_record.py)
#   ID.yaml, ID.installer.yaml,     the manifests by which the Windows package
#   ID.locale.en-US.yaml            manager (winget) installs the installer, ID
#                                   its package identifier (PELLIX_WINGET_ID;
#                                   the installer's address, PELLIX_WINGET_URL)
#                                   (scripts/windows/root/winget.py)
#   NAME-VERSION-win64*.sig         when signed: the signatures of the program,
#                                   the uninstaller and the installer, detached
#   apt/                            the apt repository of both .debs, to publish
#                                   as it is at PELLIX_APT_URL, with its
#                                   NAME.sources; when PELLIX_APT_KEY names the
#                                   maker's OpenPGP key, signed, with the
#                                   public key NAME.pgp
#                                   (scripts/apt/root/apt-repository.sh)
#   SHA256SUMS                      their checksums, for sha256sum -c
#
# The same commit gives the same files, byte for byte, wherever, whenever
# and by whomever it is built (scripts/record/check-reproducible.sh checks it):
# the times in them are the commit's (SOURCE_DATE_EPOCH), the builds start
# from empty build folders, and the modes come from a umask of 022.
#
# OUT_DIR must be empty or missing, so that no file of another release gets
# published with these. The name and the version come from the build's
# package-facts.sh. The Windows program, its uninstaller and the installer
# are signed when PELLIX_SIGN_PFX names a code-signing certificate, with
# PELLIX_SIGN_PASSWORD_FILE and PELLIX_SIGN_TIMESTAMP_URL as
# scripts/signing/root/sign-windows.sh reads them; the build root sees only copies of the
# certificate and the password file, kept in memory (/dev/shm) while the run
# lasts. PELLIX_SIGNATURES, a folder with a release's detached signatures,
# has them attached instead (scripts/verify-release.sh). The apt repository
# is signed when PELLIX_APT_KEY names an OpenPGP secret key, with
# PELLIX_APT_KEY_PASSWORD_FILE, copied the same way; a release's apt
# signatures in PELLIX_SIGNATURES/apt are attached.
#
# A tree with changes that are not committed is refused, since its packages
# would not be those of any commit (PELLIX_RELEASE_DIRTY=yes makes a trial
# run all the same); a commit without the tag vVERSION gets a warning. The
# tests are not run here: scripts/test.sh and the release check do
# that, the latter on the files that this makes (tests/release).
#
# The log says what the build ran under, here and in the root (umask, time
# zone, locale, clock, folder, home, user), before and after this script
# normalises what must not reach the files.
#
#   release.sh --help   prints this text and does nothing else
set -eu
# shellcheck source=lib/help.sh
. "$(dirname "$0")/lib/help.sh"
PROG=release
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/messages.sh
. "$root/scripts/lib/messages.sh"
# shellcheck source=lib/conditions.sh
. "$root/scripts/lib/conditions.sh"
conditions "as called"
umask 022

# ---- on the host ----
[ "$(id -u)" -eq 0 ] || fail "needs root, for the build root (scripts/buildroot.sh)"
command -v git >/dev/null || fail "git is missing"
changes=$(git -C "$root" status --porcelain)
if [ -n "$changes" ]; then
    if [ "${PELLIX_RELEASE_DIRTY:-}" = yes ]; then
        say "WARNING: a trial run; these changes are not committed:"
        echo "$changes"
    else
        echo "$changes" >&2
        fail "these changes are not committed; a release is made from a clean clone at its tag"
    fi
fi
out=${1:-$root/release}
mkdir -p "$out"
out=$(cd "$out" && pwd)
[ -z "$(find "$out" -mindepth 1 -print -quit)" ] ||
    fail "$out is not empty: $(find "$out" -mindepth 1 -maxdepth 1 -printf '%f ')"

# The build root sees this repository, the cache and /dev, not the folders
# of the signing keys: copies go into a folder of this run's own in
# /dev/shm, in memory, readable by root alone, gone when the run ends.
secrets=
cleanup() {
    [ -z "$secrets" ] || rm -rf "$secrets"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
# keep_secret VARIABLE NAME: the file that VARIABLE names, copied to NAME in
# that folder; VARIABLE then names the copy, and is exported.
keep_secret() {
    [ -n "$secrets" ] || secrets=$(mktemp -d /dev/shm/pellix-sign.XXXXXX)
    eval "_file=\$$1"
    # shellcheck disable=SC2154 # set by the eval above
    (umask 077 && cp "$_file" "$secrets/$2") || fail "cannot copy $_file"
    eval "$1=\$secrets/\$2"
    export "${1?}"
}

if [ -n "${PELLIX_SIGNATURES:-}" ]; then
    [ -z "${PELLIX_SIGN_PFX:-}" ] || fail "PELLIX_SIGN_PFX signs and PELLIX_SIGNATURES attaches: not both"
    # The build root sees this repository and the cache: the signatures go
    # into the repository's build folder.
    [ -d "$PELLIX_SIGNATURES" ] || fail "PELLIX_SIGNATURES names no folder: $PELLIX_SIGNATURES"
    signatures=$root/build-signatures
    rm -rf "$signatures"
    mkdir "$signatures"
    find "$PELLIX_SIGNATURES" -maxdepth 1 -type f -name '*.sig' -exec cp {} "$signatures/" \;
    # The apt repository's, at their places below apt/.
    if [ -d "$PELLIX_SIGNATURES/apt" ]; then
        (cd "$PELLIX_SIGNATURES" && find apt \( -name InRelease -o -name Release.gpg -o -name '*.pgp' \) -type f \
            -exec cp --parents {} "$signatures/" \;)
    fi
    PELLIX_SIGNATURES=$signatures
    export PELLIX_SIGNATURES
    if [ -n "${PELLIX_SIGN_CAFILE:-}" ]; then
        cp "$PELLIX_SIGN_CAFILE" "$signatures/trusted.pem" || fail "cannot read $PELLIX_SIGN_CAFILE"
        PELLIX_SIGN_CAFILE=$signatures/trusted.pem
        export PELLIX_SIGN_CAFILE
    fi
    say "the Windows packages will carry the signatures of $(find "$signatures" -mindepth 1 -maxdepth 1 -printf '%f ')"
elif [ -n "${PELLIX_SIGN_PFX:-}" ]; then
    { [ -f "$PELLIX_SIGN_PFX" ] && [ -r "$PELLIX_SIGN_PFX" ]; } || fail "cannot read the certificate PFX $PELLIX_SIGN_PFX"
    keep_secret PELLIX_SIGN_PFX certificate.pfx
    if [ -n "${PELLIX_SIGN_PASSWORD_FILE:-}" ]; then
        keep_secret PELLIX_SIGN_PASSWORD_FILE password
        # A wrong password fails now rather than after the builds. Older
        # PFX files use ciphers that OpenSSL 3 keeps in its legacy provider.
        pass="file:$PELLIX_SIGN_PASSWORD_FILE"
        if command -v openssl >/dev/null &&
            ! openssl pkcs12 -in "$PELLIX_SIGN_PFX" -noout -passin "$pass" 2>/dev/null &&
            ! openssl pkcs12 -legacy -in "$PELLIX_SIGN_PFX" -noout -passin "$pass" 2>/dev/null; then
            fail "the password file does not open the certificate PFX (a wrong password?)"
        fi
    fi
    say "the Windows packages will be signed"
fi
if [ -n "${PELLIX_APT_KEY:-}" ]; then
    [ -z "${PELLIX_SIGNATURES:-}" ] || fail "PELLIX_APT_KEY signs and PELLIX_SIGNATURES attaches: not both"
    [ -r "$PELLIX_APT_KEY" ] || fail "cannot read the OpenPGP key $PELLIX_APT_KEY"
    keep_secret PELLIX_APT_KEY apt-key
    [ -z "${PELLIX_APT_KEY_PASSWORD_FILE:-}" ] || keep_secret PELLIX_APT_KEY_PASSWORD_FILE apt-password
    say "the apt repository will be signed"
fi

# Paths given relative to the caller's folder are resolved by now.
cd "$root"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
PELLIX_COMMIT=$(git rev-parse HEAD)
export SOURCE_DATE_EPOCH PELLIX_COMMIT
say "the Linux package, on $(. /etc/os-release && echo "$PRETTY_NAME")"
"$root/scripts/install-deps.sh" windows
rm -rf "$root/build-release"
"$root/scripts/package.sh"
# shellcheck source=/dev/null
. "$root/build-release/package-facts.sh"
set -- "$root/build-release/${PELLIX_PACKAGE_NAME}_${PELLIX_VERSION}_"*.deb
{ [ $# -eq 1 ] && [ -f "$1" ]; } || fail "not one .deb of version $PELLIX_VERSION in build-release/: $*"
deb=$1
# What the host had installed as it built, but what the build makes.
"$root/scripts/record/build_record.py" environment host "$PELLIX_PACKAGE_NAME" >"$root/build-release/host-environment"

say "the arm64 package, cross-built in the arm64 build root"
"$root/scripts/buildroot.sh" --root arm64 run sh "$root/scripts/arm64/root/release-arm64.sh"
arm64_deb=$root/build-arm64-release/${PELLIX_PACKAGE_NAME}_${PELLIX_VERSION}_arm64.deb

say "the Windows packages and Qt's source, in the Debian 13 build root"
conditions "on the host"
"$root/scripts/buildroot.sh" run sh "$root/scripts/windows/root/release-windows.sh"

windows=$root/build-windows-release/$PELLIX_PACKAGE_NAME-$PELLIX_VERSION
set -- "$deb" "$arm64_deb" "$windows-win64.zip" "$windows-win64.exe" "$windows-qt-source.tar.xz" \
    "$root/build-windows-release/$PELLIX_PACKAGE_NAME-$PELLIX_VERSION.spdx" \
    "$root/build-windows-release/$PELLIX_PACKAGE_NAME-$PELLIX_VERSION.cdx.json" \
    "$root/build-windows-release/$PELLIX_PACKAGE_NAME-$PELLIX_VERSION.buildinfo" \
    "$root"/build-windows-release/winget/*.yaml
# The detached signatures: those that signing wrote beside the packages, or
# those that were attached.
if [ -n "${PELLIX_SIGN_PFX:-}" ]; then
    set -- "$@" "$windows"-win64*.sig
elif [ -n "${PELLIX_SIGNATURES:-}" ]; then
    set -- "$@" "$PELLIX_SIGNATURES/$PELLIX_PACKAGE_NAME-$PELLIX_VERSION"-win64*.sig
fi
[ $# -eq 11 ] || [ $# -eq 14 ] || fail "not the three winget manifests and the three detached signatures: $*"
for file in "$@"; do
    [ -f "$file" ] || fail "$file is missing"
    cp "$file" "$out/"
done
[ -f "$root/build-windows-release/apt/dists/$PELLIX_APT_SUITE/Release" ] || fail "no apt repository was made"
cp -R "$root/build-windows-release/apt" "$out/apt"
# Read before SHA256SUMS exists, so that it does not list itself; the apt
# repository's files by their paths in it.
sums=$(cd "$out" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum --)
printf '%s\n' "$sums" >"$out/SHA256SUMS"

if ! git tag --points-at HEAD | grep -qxF "v$PELLIX_VERSION"; then
    say "WARNING: the commit $(git rev-parse --short HEAD) carries no tag v$PELLIX_VERSION"
fi
[ -z "$changes" ] || say "WARNING: made from a tree with changes that are not committed"
say "done; $out holds:"
(cd "$out" && LC_ALL=C stat -c '%12s  %n' -- *)
