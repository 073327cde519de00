#!/bin/sh
# Makes the files of a release in one folder, on a Debian 12 machine as root,
# from a clean clone at the release's tag:
#   release.sh [OUT_DIR]      (default: release/ in the repository)
#
#   NAME_VERSION_amd64.deb          the Linux package, made here (scripts/package.sh)
#   NAME-VERSION-win64.zip          the Windows ZIP and installer, made in the
#   NAME-VERSION-win64.exe          Debian 13 build root (scripts/buildroot.sh)
#   NAME-VERSION-qt-source.tar.xz   the source of the Qt that the Windows
#                                   packages carry, and how it was built, as
#                                   their THIRD-PARTY-NOTICES.txt promises
#   NAME-VERSION.spdx               the bill of materials of the three packages
#                                   (SPDX 2.3, packaging/sbom.sh)
#   NAME-VERSION-win64*.sig         when signed: the signatures of the program,
#                                   the uninstaller and the installer, detached
#   SHA256SUMS                      their checksums, for sha256sum -c
#
# The same commit gives the same files, byte for byte, wherever, whenever
# and by whomever it is built (scripts/lib/check-reproducible.sh checks it):
# the times in them are the commit's (SOURCE_DATE_EPOCH), the builds start
# from empty build folders, and the modes come from a umask of 022.
#
# OUT_DIR must be empty or missing, so that no file of another release gets
# published with these. The name and the version come from the build's
# package-facts.sh. The Windows program, its uninstaller and the installer
# are signed when PELLIX_SIGN_PFX names a code-signing certificate, with
# PELLIX_SIGN_PASSWORD_FILE and PELLIX_SIGN_TIMESTAMP_URL as
# scripts/sign-windows.sh reads them; the build root sees only copies of the
# certificate and the password file, kept in memory (/dev/shm) while the run
# lasts. PELLIX_SIGNATURES, a folder with a release's detached signatures,
# has them attached instead (scripts/verify-release.sh).
#
# A tree with changes that are not committed is refused, since its packages
# would not be those of any commit (PELLIX_RELEASE_DIRTY=yes makes a trial
# run all the same); a commit without the tag vVERSION gets a warning. The
# tests are not run here: scripts/test.sh and scripts/test-windows.sh do that.
set -eu
umask 022
root=$(cd "$(dirname "$0")/.." && pwd)

say() {
    printf 'release: %s\n' "$*"
}
fail() {
    echo "release: $*" >&2
    exit 1
}

# ---- inside the Debian 13 build root: the Windows packages and Qt's source ----
if [ -f /.pellix-root ]; then
    : "${SOURCE_DATE_EPOCH:?the time of the commit, in seconds since 1970, from the host part}"
    : "${PELLIX_COMMIT:?the commit, from the host part}"
    cd "$root"
    PELLIX_QT_MINGW=$(sh "$root/scripts/qt-mingw.sh")
    export PELLIX_QT_MINGW
    build=$root/build-windows-release
    say "the Windows build"
    rm -rf "$build"
    "$root/scripts/build.sh" windows-release
    say "the Windows packages"
    cpack --preset windows-release

    # shellcheck source=/dev/null
    . "$build/package-facts.sh"
    name=$PELLIX_PACKAGE_NAME-$PELLIX_VERSION-qt-source
    grep -qF "$name.tar.xz" "$build/packaging/THIRD-PARTY-NOTICES.txt" ||
        fail "the packages' THIRD-PARTY-NOTICES.txt names another file for Qt's source than $name.tar.xz"
    say "Qt's source: $name.tar.xz"
    qt=$PELLIX_QT_MINGW
    set -- "$qt"/src/*.dsc
    [ $# -eq 1 ] && [ -f "$1" ] || fail "no one Debian source package in $qt/src"
    dsc=$(basename "$1")
    toolchain=$(basename "$(ls "$qt"/pellix/*.cmake)")
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    trap 'exit 1' HUP INT TERM
    mkdir "$work/$name"
    cp "$qt"/src/* "$qt"/pellix/* "$work/$name/"
    cat >"$work/$name/README.txt" <<TEXT
The source of the Qt in Pellix Flasher $PELLIX_VERSION for Windows

The Windows packages of Pellix Flasher $PELLIX_VERSION ($PELLIX_PACKAGE_NAME-$PELLIX_VERSION-win64.zip
and $PELLIX_PACKAGE_NAME-$PELLIX_VERSION-win64.exe) carry Qt's libraries and plugins as
DLLs, which their THIRD-PARTY-NOTICES.txt names. This archive holds the
source they were built from, and says how they were built:

$(cd "$qt/src" && for file in *; do echo "  $file"; done)
      Debian's source package qt6-base, version $(cat "$qt/.complete"),
      as Debian 13 publishes it: Qt's source and Debian's patches
  configure-options.txt
      the options that Qt's build was configured with
  $toolchain
      the CMake toolchain file: MinGW-w64 GCC for 64-bit Windows, POSIX threads

They were built on Debian 13, with these of its packages: Qt's build tools
of the same version (qt6-base-dev-tools $(dpkg-query -W -f='${Version}' qt6-base-dev-tools)), MinGW-w64
GCC $(x86_64-w64-mingw32-g++-posix -dumpfullversion) (g++-mingw-w64-x86-64-posix), cmake and ninja-build:

  dpkg-source -x $dsc qtbase
  export SOURCE_DATE_EPOCH=\$(dpkg-parsechangelog -l qtbase/debian/changelog -S Timestamp)
  cmake -G Ninja -S qtbase -B build \\
      -DCMAKE_TOOLCHAIN_FILE=\$PWD/$toolchain \\
      -DCMAKE_INSTALL_PREFIX=\$PWD/qt \\
      -DQT_HOST_PATH=/usr \\
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \\
      \$(cat configure-options.txt)
  cmake --build build
  cmake --install build --strip

The DLLs are then in qt/bin, the plugins in qt/plugins, the same byte for
byte as those in the packages, wherever and whenever they are built: the
toolchain file leaves out link times and build paths, and the times that
the build writes are those of the changelog's newest entry. The packages'
THIRD-PARTY-NOTICES.txt says how to put a build of your own in their place.
TEXT
    # The same files give the same archive: names sorted, the commit's time,
    # owner 0, fixed modes. Its large files are compressed already.
    tar -C "$work" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
        --numeric-owner --mode='u=rwX,go=rX' --format=gnu -cf "$work/$name.tar" "$name"
    xz -0 -T1 "$work/$name.tar"
    mv "$work/$name.tar.xz" "$build/$name.tar.xz"

    base=$PELLIX_PACKAGE_NAME-$PELLIX_VERSION
    say "the bill of materials: $base.spdx"
    set -- "$root/build-release/${PELLIX_PACKAGE_NAME}_${PELLIX_VERSION}_"*.deb
    sh "$root/packaging/sbom.sh" "$build/$base.spdx" "$build/package-facts.sh" "$PELLIX_QT_MINGW" \
        "$1" "$build/$base-win64.zip" "$build/$base-win64.exe"
    exit 0
fi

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
[ -z "$(ls -A "$out")" ] || fail "$out is not empty: $(ls -A "$out" | tr '\n' ' ')"

secrets=
cleanup() {
    [ -z "$secrets" ] || rm -rf "$secrets"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

if [ -n "${PELLIX_SIGNATURES:-}" ]; then
    [ -z "${PELLIX_SIGN_PFX:-}" ] || fail "PELLIX_SIGN_PFX signs and PELLIX_SIGNATURES attaches: not both"
    # The build root sees this repository and the cache: the signatures go
    # into the repository's build folder.
    [ -d "$PELLIX_SIGNATURES" ] || fail "PELLIX_SIGNATURES names no folder: $PELLIX_SIGNATURES"
    signatures=$root/build-signatures
    rm -rf "$signatures"
    mkdir "$signatures"
    find "$PELLIX_SIGNATURES" -maxdepth 1 -type f -name '*.sig' -exec cp {} "$signatures/" \;
    PELLIX_SIGNATURES=$signatures
    export PELLIX_SIGNATURES
    if [ -n "${PELLIX_SIGN_CAFILE:-}" ]; then
        cp "$PELLIX_SIGN_CAFILE" "$signatures/trusted.pem" || fail "cannot read $PELLIX_SIGN_CAFILE"
        PELLIX_SIGN_CAFILE=$signatures/trusted.pem
        export PELLIX_SIGN_CAFILE
    fi
    say "the Windows packages will carry the signatures of $(ls "$signatures" | tr '\n' ' ')"
elif [ -n "${PELLIX_SIGN_PFX:-}" ]; then
    # The build root sees this repository, the cache and /dev, not the
    # certificate's folder: copies go into a folder of this run's own in
    # /dev/shm, in memory, readable by root alone, gone when the run ends.
    [ -f "$PELLIX_SIGN_PFX" ] && [ -r "$PELLIX_SIGN_PFX" ] || fail "cannot read the certificate PFX $PELLIX_SIGN_PFX"
    secrets=$(mktemp -d /dev/shm/pellix-sign.XXXXXX)
    (umask 077 && cp "$PELLIX_SIGN_PFX" "$secrets/certificate.pfx") || fail "cannot copy $PELLIX_SIGN_PFX"
    PELLIX_SIGN_PFX=$secrets/certificate.pfx
    if [ -n "${PELLIX_SIGN_PASSWORD_FILE:-}" ]; then
        (umask 077 && cp "$PELLIX_SIGN_PASSWORD_FILE" "$secrets/password") ||
            fail "cannot copy the password file $PELLIX_SIGN_PASSWORD_FILE"
        PELLIX_SIGN_PASSWORD_FILE=$secrets/password
        export PELLIX_SIGN_PASSWORD_FILE
        # A wrong password fails now rather than after the builds. Older
        # PFX files use ciphers that OpenSSL 3 keeps in its legacy provider.
        pass="file:$PELLIX_SIGN_PASSWORD_FILE"
        if command -v openssl >/dev/null &&
            ! openssl pkcs12 -in "$PELLIX_SIGN_PFX" -noout -passin "$pass" 2>/dev/null &&
            ! openssl pkcs12 -legacy -in "$PELLIX_SIGN_PFX" -noout -passin "$pass" 2>/dev/null; then
            fail "the password file does not open the certificate PFX (a wrong password?)"
        fi
    fi
    export PELLIX_SIGN_PFX
    say "the Windows packages will be signed"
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
[ $# -eq 1 ] && [ -f "$1" ] || fail "not one .deb of version $PELLIX_VERSION in build-release/: $*"
deb=$1

say "the Windows packages and Qt's source, in the Debian 13 build root"
"$root/scripts/buildroot.sh" run sh "$root/scripts/release.sh"

windows=$root/build-windows-release/$PELLIX_PACKAGE_NAME-$PELLIX_VERSION
set -- "$deb" "$windows-win64.zip" "$windows-win64.exe" "$windows-qt-source.tar.xz" \
    "$root/build-windows-release/$PELLIX_PACKAGE_NAME-$PELLIX_VERSION.spdx"
# The detached signatures: those that signing wrote beside the packages, or
# those that were attached.
if [ -n "${PELLIX_SIGN_PFX:-}" ]; then
    set -- "$@" "$windows"-win64*.sig
elif [ -n "${PELLIX_SIGNATURES:-}" ]; then
    set -- "$@" "$PELLIX_SIGNATURES/$PELLIX_PACKAGE_NAME-$PELLIX_VERSION"-win64*.sig
fi
[ $# -eq 5 ] || [ $# -eq 8 ] || fail "not the three detached signatures: $*"
for file in "$@"; do
    [ -f "$file" ] || fail "$file is missing"
    cp "$file" "$out/"
done
# Read before SHA256SUMS exists, so that it does not list itself.
sums=$(cd "$out" && LC_ALL=C ls | xargs sha256sum --)
printf '%s\n' "$sums" >"$out/SHA256SUMS"

if ! git tag --points-at HEAD | grep -qxF "v$PELLIX_VERSION"; then
    say "WARNING: the commit $(git rev-parse --short HEAD) carries no tag v$PELLIX_VERSION"
fi
[ -z "$changes" ] || say "WARNING: made from a tree with changes that are not committed"
say "done; $out holds:"
(cd "$out" && LC_ALL=C stat -c '%12s  %n' -- *)
