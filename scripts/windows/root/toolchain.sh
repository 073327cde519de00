# shellcheck shell=sh disable=SC2034
# The build root's packages that make the Windows binaries what they are,
# at the exact versions Debian packages them: the compiler and its runtime
# DLLs, binutils, mingw-w64's headers and start-up code, and Qt's host
# tools. Sourced by qt-mingw.sh, whose Qt is keyed by their versions (a
# compiler's version line would not tell a new package build), and by
# scripts/record/build-record.sh, which names them in a release's record.
TOOLCHAIN_PACKAGES="
binutils-mingw-w64-x86-64
g++-mingw-w64-x86-64-posix
gcc-mingw-w64-x86-64-posix
gcc-mingw-w64-x86-64-posix-runtime
mingw-w64-x86-64-dev
qt6-base-dev-tools
"
