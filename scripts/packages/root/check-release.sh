#!/bin/sh
# The part of scripts/check-release.sh that runs inside the Debian 13 build
# root:
#   check-release.sh FILES FACTS FAILED
# FILES is a folder with the release's files, FACTS the package-facts.sh of
# the release's commit; each file that fails a check is added to FAILED as
# "NAME: why", and the checks go on. Runs the Windows packages' checks on
# one virtual display, the SBOM, the Qt source and,
# when the release is signed, its signatures.
set -eu
PROG=check-release
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
# shellcheck source=../../lib/messages.sh
. "$root/scripts/lib/messages.sh"
# shellcheck source=../../lib/window.sh
. "$root/scripts/lib/window.sh"
[ -f /.pellix-root ] || fail "runs inside the build root: scripts/check-release.sh starts it there"
[ $# -eq 3 ] || fail "usage: check-release.sh FILES FACTS FAILED"
files=$1
facts=$2
failures=$3
# shellcheck source=/dev/null # written by CMake
. "$facts"
base=$PELLIX_PACKAGE_NAME-$PELLIX_VERSION
deb=$files/${PELLIX_PACKAGE_NAME}_${PELLIX_VERSION}_amd64.deb
arm64_deb=$files/${PELLIX_PACKAGE_NAME}_${PELLIX_VERSION}_arm64.deb
zip=$files/$base-win64.zip
installer=$files/$base-win64.exe
qt_source=$files/$base-qt-source.tar.xz
spdx=$files/$base.spdx
cyclonedx=$files/$base.cdx.json
record=$files/$base.buildinfo

# failed FILE WHY: notes that FILE failed, and why.
failed() {
    printf '%s: %s\n' "$(basename "$1")" "$2" >>"$failures"
    warn "FAIL: $(basename "$1"): $2"
}

PELLIX_QT_MINGW=$(sh "$here/../../windows/root/qt-mingw.sh")
export PELLIX_QT_MINGW

# The installer of the version before, for the upgrade cases, comes from a
# windows-release build of this commit: release.sh's, where it made one.
build=$root/build-windows-release
if ! grep -qxF "PELLIX_VERSION='$PELLIX_VERSION'" "$build/package-facts.sh" 2>/dev/null ||
    [ ! -f "$build/CPackConfig.cmake" ]; then
    say "building the windows-release preset, for the installer of the version before"
    "$root/scripts/build.sh" windows-release >"$build.log" 2>&1 || {
        tail -30 "$build.log" >&2
        fail "the windows-release build failed"
    }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM

# ---- the Windows packages, as users meet them ----
# The winget manifests, in a folder of their own.
mkdir "$work/winget"
set -- "$files"/*.yaml
if [ $# -eq 3 ] && [ -f "$1" ]; then
    cp "$@" "$work/winget/"
else
    failed "$installer" "the release does not carry its three winget manifests: $*"
fi
# One virtual display for all of them; each check says what failed.
# shellcheck disable=SC2016 # expanded by the shell that xvfb-run starts
xvfb-run -n "$(free_display)" -s '-screen 0 1280x1024x24' sh -c '
    windows=$1 failures=$2 facts=$3 zip=$4 installer=$5 build=$6 manifests=$7
    sh "$windows/check-windows-packages.sh" "$facts" "$zip" "$installer" ||
        echo "$(basename "$zip") and $(basename "$installer"): a package check failed (above)" >>"$failures"
    sh "$windows/check-windows-upgrades.sh" "$build" "$installer" "$zip" "$manifests" ||
        echo "$(basename "$installer") and its winget manifests: an upgrade or winget case failed (above)" >>"$failures"
' sh "$root/scripts/windows/root" "$failures" "$facts" "$zip" "$installer" "$build" "$work/winget"

# ---- the SBOM ----
say "the SBOM, against the packages and their notices"
unzip -q -j "$zip" '*/THIRD-PARTY-NOTICES.txt' -d "$work" ||
    failed "$zip" "holds no THIRD-PARTY-NOTICES.txt"
sbom=$root/scripts/sbom/root/sbom.py
"$sbom" check "$spdx" "$zip" "$work/THIRD-PARTY-NOTICES.txt" "$record" "$deb" "$arm64_deb" "$work"/winget/*.yaml ||
    failed "$spdx" "does not describe the packages (above)"
# Its CycloneDX form says the same: valid CycloneDX 1.6, and the document
# that the SPDX one gives.
"$sbom" check-cyclonedx "$cyclonedx" "$spdx" ||
    failed "$cyclonedx" "is not the CycloneDX form of $(basename "$spdx") (above)"

# ---- the Qt source ----
# A whole Debian source package (dpkg-source checks every part against the
# .dsc), of the version that the packages' notices name.
say "the Qt source: $(basename "$qt_source")"
mkdir "$work/qt"
if ! tar -xJf "$qt_source" -C "$work/qt"; then
    failed "$qt_source" "is not a readable .tar.xz"
else
    set -- "$work"/qt/*/*.dsc
    if [ $# -ne 1 ] || [ ! -f "$1" ]; then
        failed "$qt_source" "holds not one Debian source package (.dsc)"
    elif ! dpkg-source -x "$1" "$work/qt/qtbase" >"$work/qt.log" 2>&1; then
        cat "$work/qt.log" >&2
        failed "$qt_source" "its source package does not unpack whole (above)"
    else
        version=$(sed -n 's/^Version: //p' "$1")
        if grep -qF "$version" "$work/THIRD-PARTY-NOTICES.txt" 2>/dev/null; then
            say "  qt6-base $version, as the notices name it"
        else
            failed "$qt_source" "holds qt6-base $version, which the packages' notices do not name"
        fi
    fi
fi

# ---- the signatures ----
sigs=$(find "$files" -maxdepth 1 -name '*.sig' -printf '%f\n' | LC_ALL=C sort)
if [ -z "$sigs" ]; then
    say "the signatures: none; the release is unsigned"
else
    cafile=${PELLIX_SIGN_CAFILE:-/etc/ssl/certs/ca-certificates.crt}
    say "the signatures, against $cafile"
    mkdir "$work/zip"
    unzip -q "$zip" -d "$work/zip"
    program=$(find "$work/zip" -path "*/bin/$PELLIX_EXECUTABLE_NAME.exe")
    # signed NAME FILE SIG: FILE verifies, and carries the signature SIG.
    signed() {
        if ! osslsigncode verify -CAfile "$cafile" -in "$2" >"$work/verify" 2>&1; then
            if grep -q 'No signature found' "$work/verify"; then
                failed "$1" "carries no signature, though the release has $(basename "$3")"
            else
                failed "$1" "its signature cannot be checked against $cafile: $(grep -iE 'error|fail' "$work/verify" | head -n 2 | tr '\n' ' ')"
            fi
            return 0
        fi
        rm -f "$work/extracted.sig"
        if ! osslsigncode extract-signature -in "$2" -out "$work/extracted.sig" >/dev/null 2>&1 ||
            ! cmp -s "$work/extracted.sig" "$3"; then
            failed "$3" "is not the signature that $1 carries"
        fi
        say "  $1: $(grep '^Signature verification' "$work/verify")"
    }
    signed "$(basename "$installer")" "$installer" "$files/$base-win64.exe.sig"
    signed "$PELLIX_EXECUTABLE_NAME.exe in the ZIP" "$program" "$files/$base-win64-$PELLIX_EXECUTABLE_NAME.exe.sig"
fi
