#!/bin/sh
# Makes sure that the Qt for 64-bit Windows is in the cache, and prints its
# prefix as the last line. That Qt is Debian 13's own qt6-base source package,
# Debian's patches included, cross-built with MinGW-w64 inside the Debian 13
# build root (scripts/buildroot.sh), against the root's Qt host tools of the
# same version (QT_HOST_PATH=/usr). It is built once for each version of the
# source and of the toolchain's packages, set of options and toolchain file,
# and reused after. It never goes
# into the repository. Runs inside the root; scripts/qt-mingw.sh is the same
# from the host.
#
# A prefix is only ever used whole and made under ordinary conditions: one
# that holds files dated in the future (made under a moved clock) is named
# and made anew; the work folder of a build that was stopped is named and
# started over, not built on; with PELLIX_CACHE_READONLY=yes (a build under
# a moved clock, another umask or locale) a missing Qt is an error. The
# build says every two minutes how far it is.
#
# The prefix keeps what it was made from: the source package (src/), the
# configure options, the toolchain file and the unity-build settings
# (pellix/), the licence texts (licenses/) and the SBOM that Qt writes of
# what it bundles (sbom/).
# Progress goes to standard error.
set -eu
PROG=qt-mingw
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../lib/messages.sh
. "$here/../../lib/messages.sh"
[ -f /.pellix-root ] || fail "runs inside the build root: scripts/qt-mingw.sh starts it there"
root=$(cd "$here/../../.." && pwd)
cache=$PELLIX_CACHE
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
# Kept in the prefix under this name, beside the toolchain file.
unity=$here/qt-unity-build.cmake
UNITY_NAME="unity-build.cmake"

# Only what the program and its tests need: Core, Gui, Widgets and Test; the
# windows platform, and offscreen for the tests; the Windows 11 and Vista
# styles; the ICO reader; Qt's own copies of the third-party libraries, so
# that the DLLs need nothing beside them. The +dfsg source has no wintab
# headers (tablet support off). The windows platform does not build with
# OpenGL off unless dynamic OpenGL is off as well. The Direct2D platform,
# which nothing loads, is not built (direct2d1_1 off; direct2d itself the
# fonts need). A unity build compiles the same code in a third of the time;
# qt-unity-build.cmake makes HarfBuzz and Gui unity builds too.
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
-DFEATURE_direct2d1_1=OFF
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
# What else makes the DLLs what they are: an update of any of the
# toolchain's packages makes another Qt.
TOOLCHAIN_PACKAGES=$(sed '/^#/d' "$here/toolchain-packages")
# shellcheck disable=SC2086 # one argument a package
versions=$(dpkg-query -W -f='${Package} ${Version}\n' $TOOLCHAIN_PACKAGES) ||
    fail "the build root lacks one of:" $TOOLCHAIN_PACKAGES
key=$(printf '%s\n%s\n' "$versions" "$QT_OPTIONS" | cat - "$toolchain" "$unity" | sha256sum | cut -c1-12)
prefix="$cache/qt-$upstream-mingw-$key"

# One build at a time: a second caller (the two builds of the
# reproducibility check) waits for the first, then finds the Qt made.
mkdir -p "$cache"
exec 9>"$cache/.qt.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    future=$(find "$prefix" -newermt "@$(($(date +%s) + 60))" -print -quit)
    if [ -z "$future" ]; then
        warn "reusing $prefix"
        echo "$prefix"
        exit 0
    fi
    warn "$prefix holds files dated in the future ($future): made under a moved clock, it is made anew"
    rm -rf "$prefix"
fi
[ "${PELLIX_CACHE_READONLY:-}" != yes ] ||
    fail "the Qt for Windows $prefix is missing, and this run may not make it (PELLIX_CACHE_READONLY=yes): make it first under ordinary conditions (scripts/qt-mingw.sh)"

# A prefix that was never finished is of no use.
for old in "$cache"/qt-*-mingw-*; do
    [ -f "$old/.complete" ] || [ "$old" = "$prefix" ] || rm -rf "$old"
done

# The build tree carries the same key. One that a stopped or failed run
# left is not built on: what a killed compiler wrote half is not to be
# trusted.
work="$cache/qt-work-$key"
for old in "$cache"/qt-work-*; do
    [ -e "$old" ] || continue
    warn "$old was left by a Qt build that did not finish; it goes"
    rm -rf "$old"
done
mkdir -p "$work"
warn "building Qt $version for MinGW-w64 into $prefix"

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
cp "$unity" "$prefix/pellix/$UNITY_NAME"
# shellcheck disable=SC2086 # one line an option
printf '%s\n' $QT_OPTIONS >"$prefix/pellix/configure-options.txt"
# shellcheck disable=SC2086 # one argument an option
cmake -G Ninja -S "$work/qtbase" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/pellix/$(basename "$toolchain")" \
    -DCMAKE_PROJECT_INCLUDE="$prefix/pellix/$UNITY_NAME" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    $QT_OPTIONS >"$work/configure.log" 2>&1 || {
    tail -60 "$work/configure.log" >&2
    fail "configuring failed; the whole log is $work/configure.log"
}
# In the background, so that the build can say how far it is: ninja's
# "[done/all]" lines go to the log, the newest of them here, every two
# minutes.
started=$(date +%s)
cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 &
builder=$!
trap 'kill "$builder" 2>/dev/null || true' EXIT
trap 'exit 1' HUP INT TERM
status=
while [ -z "$status" ]; do
    for _ in $(seq 120); do
        kill -0 "$builder" 2>/dev/null || break
        sleep 1
    done
    if ! kill -0 "$builder" 2>/dev/null; then
        status=0
        wait "$builder" || status=$?
        break
    fi
    step=$(tr '\r' '\n' <"$work/build.log" | sed -n 's/^\[\([0-9]*\/[0-9]*\)\].*/\1/p' | tail -n 1)
    warn "building: step ${step:-?} after $((($(date +%s) - started) / 60)) min"
done
trap - EXIT HUP INT TERM
[ "$status" -eq 0 ] || {
    grep -A30 '^FAILED:' "$work/build.log" | head -80 >&2
    fail "the build failed; the whole log is $work/build.log"
}
cmake --install "$work/build" --strip >/dev/null
# The licence texts of Qt and of what it bundles, which a program that ships
# these DLLs carries beside them.
cp -r "$work/qtbase/LICENSES" "$prefix/licenses"
cp -r "$work/src" "$prefix/src"
printf '%s\n' "$version" >"$prefix/.complete"
rm -rf "$work"
warn "done in $((($(date +%s) - started) / 60)) min"
echo "$prefix"
