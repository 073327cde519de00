#!/bin/sh
# Installs the Debian 12 packages that building, running and testing need.
# Packages already present are left alone, so a second run costs almost nothing.
set -eu

PACKAGES="
cmake
g++
make
ninja-build
qt6-base-dev
qt6-base-dev-tools
qt6-qpa-plugins
libgl-dev
xvfb
xauth
fonts-dejavu-core
binutils
binutils-mingw-w64-x86-64
strace
dpkg-dev
file
desktop-file-utils
appstream
xdotool
x11-utils
nsis
xdg-utils
"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
