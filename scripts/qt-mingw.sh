#!/bin/sh
# Makes sure that the Qt for 64-bit Windows is in the cache, and prints its
# prefix as the last line. That Qt is Debian 13's own qt6-base source package,
# Debian's patches included, cross-built with MinGW-w64 inside the Debian 13
# build root (scripts/buildroot.sh), against the root's Qt host tools of the
# same version (QT_HOST_PATH=/usr). It is built once for each source version,
# compiler, set of options and toolchain file, and reused after. It never goes
# into the repository. Run from the host, it runs itself inside the root.
#
# The prefix keeps what it was made from: the source package (src/), the
# configure options and the toolchain file (pellix/), the licence texts
# (licenses/) and the SBOM that Qt writes of what it bundles (sbom/).
# Progress goes to standard error.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ -f /.pellix-root ] || exec "$here/buildroot.sh" run sh "$here/qt-mingw.sh" "$@"
root=$(cd "$here/.." && pwd)
cache=$PELLIX_CACHE
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"

# Only what the program and its tests need: Core, Gui, Widgets and Test; the
# windows platform, and offscreen for the tests; the Windows 11 and Vista
# styles; the ICO reader; Qt's own copies of the third-party libraries, so
# that the DLLs need nothing beside them. The +dfsg source has no wintab
# headers (tablet support off). The windows platform does not build with
# OpenGL off unless dynamic OpenGL is off as well. A unity build compiles the
# same code in a third of the time.
QT_OPTIONS="
-DCMAKE_BUILD_TYPE=Release
-DBUILD_SHARED_LIBS=ON
-DQT_UNITY_BUILD=ON
-DQT_GENERATE_SBOM=ON
-DQT_BUILD_EXAMPLES=OFF
-DQT_BUILD_TESTS=OFF
-DQT_BUILD_BENCHMARKS=OFF
-DFEATURE_network=OFF
-DFEATURE_sql=OFF
-DFEATURE_xml=OFF
-DFEATURE_dbus=OFF
-DFEATURE_concurrent=OFF
-DFEATURE_printsupport=OFF
-DFEATURE_opengl=OFF
-DFEATURE_dynamicgl=OFF
-DFEATURE_vulkan=OFF
-DFEATURE_icu=OFF
-DFEATURE_tabletevent=OFF
-DFEATURE_freetype=ON
-DFEATURE_fontconfig=OFF
-DFEATURE_system_zlib=OFF
-DFEATURE_system_pcre2=OFF
-DFEATURE_system_freetype=OFF
-DFEATURE_system_harfbuzz=OFF
-DFEATURE_system_png=OFF
-DFEATURE_system_jpeg=OFF
-DFEATURE_system_doubleconversion=OFF
-DFEATURE_jpeg=OFF
-DFEATURE_gif=OFF
-DFEATURE_style_windows11=ON
-DFEATURE_style_windowsvista=ON
"

# The source is the one that the root's host tools were built from.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
upstream=${version%%+*}
compiler=$(x86_64-w64-mingw32-g++-posix --version | head -1)
key=$(printf '%s\n%s\n%s\n' "$version" "$compiler" "$QT_OPTIONS" | cat - "$toolchain" | sha256sum | cut -c1-12)
prefix="$cache/qt-$upstream-mingw-$key"

# One build at a time: a second caller (the two builds of the
# reproducibility check) waits for the first, then finds the Qt made.
mkdir -p "$cache"
exec 9>"$cache/.qt.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "qt-mingw: reusing $prefix" >&2
    echo "$prefix"
    exit 0
fi

# A prefix that was never finished is of no use.
for old in "$cache"/qt-*-mingw-*; do
    [ -f "$old/.complete" ] || [ "$old" = "$prefix" ] || rm -rf "$old"
done

# The build tree carries the same key, so a build that was stopped or failed
# goes on from where it was, and never with another source or other options.
work="$cache/qt-work-$key"
for old in "$cache"/qt-work-*; do
    [ "$old" = "$work" ] || rm -rf "$old"
done
mkdir -p "$work"
echo "qt-mingw: building Qt $version for MinGW-w64 into $prefix" >&2

if [ ! -f "$work/qtbase/.extracted" ]; then
    rm -rf "$work/src" "$work/qtbase"
    mkdir -p "$work/src"
    (cd "$work/src" && apt-get -q source --download-only "qt6-base=$version") >&2
    dpkg-source -x "$work"/src/qt6-base_*.dsc "$work/qtbase" >&2
    touch "$work/qtbase/.extracted"
fi

# The times that the build writes (the dates in rcc's resources, strip's PE
# header) are those of the source package's newest changelog entry, as in
# Debian's own builds: the same source gives the same DLLs.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$work/qtbase/debian/changelog" -S Timestamp)
export SOURCE_DATE_EPOCH

rm -rf "$prefix"
mkdir -p "$prefix/pellix"
cp "$toolchain" "$prefix/pellix/"
printf '%s\n' $QT_OPTIONS >"$prefix/pellix/configure-options.txt"
# shellcheck disable=SC2086
cmake -G Ninja -S "$work/qtbase" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/pellix/$(basename "$toolchain")" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    $QT_OPTIONS >"$work/configure.log" 2>&1 || {
    tail -60 "$work/configure.log" >&2
    echo "qt-mingw: configuring failed; the whole log is $work/configure.log" >&2
    exit 1
}
# -k 0: one failure does not stop the rest, which a rerun then need not build.
cmake --build "$work/build" --parallel "$(nproc)" -- -k 0 >"$work/build.log" 2>&1 || {
    grep -A30 '^FAILED:' "$work/build.log" | head -80 >&2
    echo "qt-mingw: the build failed; the whole log is $work/build.log" >&2
    exit 1
}
cmake --install "$work/build" --strip >/dev/null
# The licence texts of Qt and of what it bundles, which a program that ships
# these DLLs carries beside them.
cp -r "$work/qtbase/LICENSES" "$prefix/licenses"
cp -r "$work/src" "$prefix/src"
printf '%s\n' "$version" >"$prefix/.complete"
rm -rf "$work"
echo "qt-mingw: done" >&2
echo "$prefix"
