#!/bin/sh
# Retakes the screenshots in docs/ of the real window on a virtual X display.
#
#   screenshots.sh                      the Linux window: docs/window.png,
#                                       run-*.png, menu-help.png, about.png
#   screenshots.sh --windows [BUILD]    docs/windows.png: the Windows build
#                                       under Wine after a whole simulated run.
#                                       BUILD is a configured tree of the
#                                       windows preset; by default build-windows/,
#                                       built with build.sh windows.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = --windows ]; then
    "$root/scripts/install-deps.sh" windows
    PELLIX_QT_MINGW=$("$root/scripts/qt-mingw.sh")
    export PELLIX_QT_MINGW
    if [ -n "${2:-}" ]; then
        build=$(cd "$2" && pwd)
        cmake --build "$build" --parallel "$(nproc)" --target pellix_flasher pellix_flash
    else
        build="$root/build-windows"
        "$root/scripts/build.sh" windows
    fi
    exec sh "$root/tools/screenshots/windows.sh" "$build" "$root/examples/app-64k.hex" \
        "$root/docs/windows.png"
fi

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" dev
cmake --build "$root/build" --target screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24' \
    "$root/build/tools/screenshots/screenshots" "$root/docs"
