#!/bin/sh
# Retakes the screenshots in docs/ of the real window on a virtual X display.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" dev
cmake --build "$root/build" --target screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24' \
    "$root/build/tools/screenshots/screenshots" "$root/docs"
