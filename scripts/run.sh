#!/bin/sh
# Installs what is missing, builds, and starts Pellix Flasher with the bundled
# device simulator beside it. The file dialog opens in examples/, where the
# sample firmware files are.
#
#   run.sh --help   prints this text and does nothing else
set -eu
# shellcheck source=lib/help.sh
. "$(dirname "$0")/lib/help.sh"
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" dev

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: Pellix Flasher is a desktop program and needs one." >&2
    echo "On a machine without a screen, run it on a virtual display:" >&2
    echo "    xvfb-run -a -s '-screen 0 1280x1024x24' scripts/run.sh" >&2
    exit 1
fi

cd "$root/examples"
exec "$root/build/bin/PellixFlasher" "$@"
