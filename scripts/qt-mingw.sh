#!/bin/sh
# Makes sure that a Qt for 64-bit Windows, cross-built with MinGW-w64 from
# Debian's own qt6-base source package, is in the cache, and prints its
# prefix as the last line. The Qt is the same version as the Linux build's and
# is built once per version and configuration (about 20 minutes on two
# cores), then reused. It never goes into the repository.
#
# The cache folder is PELLIX_CACHE, else $XDG_CACHE_HOME/pellix-flasher, else
# ~/.cache/pellix-flasher. Progress goes to standard error.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${PELLIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pellix-flasher}
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"

# The same Qt as the Linux build links, and only what the program and its tests
# need: Core, Gui, Widgets, Test, the windows and offscreen platforms and the
# Windows styles. The +dfsg source has no wintab headers (tablet support off);
# Qt 6.4's qwindows.dll does not link without Direct2D, which only needs the
# older interface, and does not build without OpenGL unless dynamic OpenGL is
# off as well.
QT_OPTIONS="
-DCMAKE_BUILD_TYPE=Release
-DBUILD_SHARED_LIBS=ON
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
-DFEATURE_direct2d=ON
-DFEATURE_direct2d1_1=OFF
-DFEATURE_freetype=ON
-DFEATURE_fontconfig=OFF
-DFEATURE_system_zlib=OFF
-DFEATURE_system_pcre2=OFF
-DFEATURE_system_freetype=OFF
-DFEATURE_system_harfbuzz=OFF
-DFEATURE_system_libpng=OFF
-DFEATURE_system_libjpeg=OFF
-DFEATURE_system_doubleconversion=OFF
-DFEATURE_jpeg=OFF
-DFEATURE_gif=OFF
-DFEATURE_style_windowsvista=ON
"

version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null) || {
    echo "qt-mingw: qt6-base-dev is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
}
upstream=${version%%+*}
compiler=$(x86_64-w64-mingw32-g++-posix --version | head -1)
key=$(printf '%s\n%s\n%s\n' "$version" "$compiler" "$QT_OPTIONS" | cat - "$toolchain" | sha256sum | cut -c1-12)
prefix="$cache/qt-$upstream-mingw-$key"

if [ -f "$prefix/.complete" ]; then
    echo "qt-mingw: reusing $prefix" >&2
    echo "$prefix"
    exit 0
fi

echo "qt-mingw: building Qt $version for MinGW-w64 into $prefix (about 20 minutes)" >&2
# The source and the build tree stay in the cache until the build succeeds, so
# that a build that was stopped, failed or reconfigured goes on from there.
work="$cache/work"
mkdir -p "$work"
rm -rf "$prefix"

if [ ! -f "$work/qtbase/.extracted" ]; then
    # The source comes through a private apt configuration that knows Debian
    # 12's source archive, so the machine's own package sources stay as they are.
    rm -rf "$work/apt" "$work/src" "$work/qtbase"
    mkdir -p "$work/apt/lists/partial" "$work/src"
    cat >"$work/apt/sources.list" <<LIST
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST
    apt_private() {
        apt-get -q -o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null \
            -o Dir::State::Lists="$work/apt/lists" "$@"
    }
    apt_private update >&2
    (cd "$work/src" && apt_private source --download-only "qt6-base=$version") >&2
    dpkg-source -x "$work"/src/qt6-base_*.dsc "$work/qtbase" >&2
    touch "$work/qtbase/.extracted"
fi

# The toolchain stays in the cache, where Qt's own toolchain file loads it.
cp "$toolchain" "$cache/mingw-w64-x86_64.cmake"
# shellcheck disable=SC2086
cmake -G Ninja -S "$work/qtbase" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$cache/mingw-w64-x86_64.cmake" \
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
# What a program that ships these DLLs must carry beside them: the LGPL and,
# since the LGPL v3 builds on it, the GPL v3.
mkdir -p "$prefix/licenses"
cp "$work/qtbase/LICENSES/LGPL-3.0-only.txt" "$work/qtbase/LICENSES/GPL-3.0-only.txt" "$prefix/licenses/"
printf '%s\n' "$version" >"$prefix/.complete"
rm -rf "$work"
echo "qt-mingw: done" >&2
echo "$prefix"
