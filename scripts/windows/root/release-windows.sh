#!/bin/sh
# The part of a release that is made inside the Debian 13 build root, run by
# scripts/release.sh after the .debs: the Windows build (preset
# windows-release, in build-windows-release/), its ZIP and installer, the
# archive of the Qt source they carry, the record of what built them, and
# the bill of materials of all the packages, the Windows package
# manager's manifests (winget.py) and the apt repository of the .debs
# (scripts/apt/root/apt-repository.sh); the protections of the programs and DLLs in them are
# checked on the way (check-pe-hardening.sh). SOURCE_DATE_EPOCH and
# PELLIX_COMMIT come from the host, as the root has no git.
set -eu
umask 022
PROG=release
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
# shellcheck source=../../lib/messages.sh
. "$root/scripts/lib/messages.sh"
# shellcheck source=../../lib/conditions.sh
. "$root/scripts/lib/conditions.sh"
[ -f /.pellix-root ] || fail "runs inside the build root: scripts/release.sh starts it there"
: "${SOURCE_DATE_EPOCH:?the time of the commit, in seconds since 1970, from the host part}"
: "${PELLIX_COMMIT:?the commit, from the host part}"
cd "$root"
conditions "in the build root"
PELLIX_QT_MINGW=$(sh "$root/scripts/windows/root/qt-mingw.sh")
export PELLIX_QT_MINGW
build=$root/build-windows-release
say "the Windows build"
rm -rf "$build"
"$root/scripts/build.sh" windows-release
say "the Windows packages"
cpack --preset windows-release
sh "$root/scripts/hardening/root/check-pe-hardening.sh" "$build"

# shellcheck source=/dev/null
. "$build/package-facts.sh"
name=$PELLIX_PACKAGE_NAME-$PELLIX_VERSION-qt-source
grep -qF "$name.tar.xz" "$build/packaging/THIRD-PARTY-NOTICES.txt" ||
    fail "the packages' THIRD-PARTY-NOTICES.txt names another file for Qt's source than $name.tar.xz"
say "Qt's source: $name.tar.xz"
qt=$PELLIX_QT_MINGW
set -- "$qt"/src/*.dsc
{ [ $# -eq 1 ] && [ -f "$1" ]; } || fail "no one Debian source package in $qt/src"
dsc=$(basename "$1")
toolchain=$(basename "$(ls "$qt"/pellix/mingw-w64-*.cmake)")
unity=$(basename "$(ls "$qt"/pellix/unity-*.cmake)")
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
  $unity
  which compiles two more of Qt's libraries as unity builds

They were built on Debian 13, with these of its packages: Qt's build tools
of the same version (qt6-base-dev-tools $(dpkg-query -W -f='${Version}' qt6-base-dev-tools)), MinGW-w64
GCC $(x86_64-w64-mingw32-g++-posix -dumpfullversion) (g++-mingw-w64-x86-64-posix), cmake and ninja-build:

  dpkg-source -x $dsc qtbase
  export SOURCE_DATE_EPOCH=\$(dpkg-parsechangelog -l qtbase/debian/changelog -S Timestamp)
  cmake -G Ninja -S qtbase -B build \\
  -DCMAKE_TOOLCHAIN_FILE=\$PWD/$toolchain \\
  -DCMAKE_PROJECT_INCLUDE=\$PWD/$unity \\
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
amd64_deb=$root/build-release/${PELLIX_PACKAGE_NAME}_${PELLIX_VERSION}_amd64.deb
arm64_deb=$root/build-arm64-release/${PELLIX_PACKAGE_NAME}_${PELLIX_VERSION}_arm64.deb
say "the apt repository of both .debs"
rm -rf "$build/apt"
sh "$root/scripts/apt/root/apt-repository.sh" "$build/apt" "$build/package-facts.sh" "$amd64_deb" "$arm64_deb"
say "the build record: $base.buildinfo"
"$root/scripts/record/build_record.py" write "$build/$base.buildinfo" \
    "$root/build-release/host-environment" "$root/build-arm64-release/arm64-environment" \
    "$PELLIX_QT_MINGW" "$build/package-facts.sh"
say "the Windows package manager's manifests, for the installer as it ships"
rm -rf "$build/winget"
/usr/bin/python3 "$here/winget.py" write "$build/package-facts.sh" "$build/$base-win64.exe" "$build/winget"
say "the bill of materials: $base.spdx and $base.cdx.json"
"$root/scripts/sbom/root/sbom.py" write "$build/$base.spdx" "$build/$base.cdx.json" \
    "$build/package-facts.sh" "$PELLIX_QT_MINGW" \
    "$build/$base-win64.zip" "$build/$base-win64.exe" "$build/$base.buildinfo" \
    "$amd64_deb" "$arm64_deb" "$build"/winget/*.yaml "$build/apt"
