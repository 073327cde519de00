#!/bin/sh
# Installs the Debian packages that building, running and testing need, on
# Debian 12 or 13 (the names are the same in both).
# Packages already present are left alone, so a second run costs almost nothing.
#
#   install-deps.sh           what the Linux build, its tests and the .deb need
#   install-deps.sh roots     what makes and enters the build roots
#                             (scripts/buildroot.sh): mmdebstrap,
#                             debootstrap (for arm64), bubblewrap and
#                             python3-debian; all else is
#                             installed in them
#   install-deps.sh windows   also what makes and enters the Debian 13 build
#                             root that the Windows work runs in, and what the
#                             reproducibility check builds the release under
#                             and compares it with (faketime, disorderfs,
#                             diffoscope, and bsdtar for diffoscope to look
#                             into the ZIP), and lintian, which checks the
#                             .debs; everything else it needs is
#                             installed into that root (scripts/buildroot.sh),
#                             not here
#
#   install-deps.sh --help   prints this text and does nothing else
set -eu
# shellcheck source=lib/help.sh
. "$(dirname "$0")/lib/help.sh"
. "$(dirname "$0")/lib/apt.sh"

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
xdg-utils
shellcheck
devscripts
python3-debian
"

if [ "${1:-}" = roots ]; then
    PACKAGES="bubblewrap debootstrap mmdebstrap python3-debian"
elif [ "${1:-}" = windows ]; then
    PACKAGES="$PACKAGES
bubblewrap
debootstrap
mmdebstrap
diffoscope-minimal
libarchive-tools
disorderfs
faketime
locales
lintian
"
fi

missing=""
for p in $PACKAGES; do
    is_installed "$p" || missing="$missing $p"
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
