#!/bin/sh
# The part of scripts/screenshots.sh --windows that runs inside the Debian 13
# build root: builds the windows preset (build-windows/) and retakes
# docs/windows.png and docs/windows11-dark.png of it under Wine, on a virtual
# X display (tools/screenshots/windows.sh).
set -eu
PROG=screenshots-windows
root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../../lib/messages.sh
. "$root/scripts/lib/messages.sh"
# shellcheck source=../../lib/window.sh
. "$root/scripts/lib/window.sh"
[ -f /.pellix-root ] || fail "runs inside the build root: scripts/screenshots.sh --windows starts it there"
# What makes the Qt for Windows and prints its prefix, from inside the root.
qt_mingw=$root/scripts/windows/root/qt-mingw.sh

PELLIX_QT_MINGW=$(sh "$qt_mingw")
export PELLIX_QT_MINGW
"$root/scripts/build.sh" windows
exec xvfb-run -n "$(free_display)" -s '-screen 0 1280x1024x24' sh "$root/tools/screenshots/windows.sh" \
    "$root/build-windows" "$root/examples/app-64k.hex" "$root/docs"
