#!/bin/sh
# Retakes the screenshots in docs/ of the real window on a virtual X display.
#
#   screenshots.sh                      the Linux window: docs/window.png,
#                                       run-*.png, menu-help.png, about.png,
#                                       and window-dark.png on a KDE desktop
#                                       in its dark mode
#   screenshots.sh --windows            docs/windows.png and windows11-dark.png:
#                                       the Windows build under Wine after a
#                                       whole simulated run, on Windows 10 in
#                                       the light and Windows 11 in the dark
#                                       theme; inside the Debian 13 build
#                                       root (scripts/windows/root/screenshots-windows.sh)
#
# docs/window-wayland.png, the installed program on a Wayland desktop, is
# the release check's (scripts/packages/root/check-wayland.sh keeps it in
# build-release-check/work/wayland/ there).
#
# The window shows the firmware's path, so the shots flash a copy of
# examples/app-64k.hex laid out where a user keeps firmware: on Linux
# /home/alex/Firmware, in a /home of the shots' own (a mount namespace, as
# root) that goes when they are done, so nothing is left on this machine.
#
#   screenshots.sh --help   prints this text and does nothing else
set -eu
# shellcheck source=lib/help.sh
. "$(dirname "$0")/lib/help.sh"
PROG=screenshots
# shellcheck source=lib/messages.sh
. "$(dirname "$0")/lib/messages.sh"
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = --windows ]; then
    "$root/scripts/install-deps.sh" windows
    exec "$root/scripts/buildroot.sh" run sh "$root/scripts/windows/root/screenshots-windows.sh"
fi

[ "$(id -u)" -eq 0 ] || fail "run as root: the shots' firmware lies in a /home of their own"
FIRMWARE=/home/alex/Firmware/app-64k.hex

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" dev
cmake --build "$root/build" --target screenshots

# with_firmware CMD...: runs CMD in a mount namespace of its own whose /home
# is an empty tmpfs holding only FIRMWARE, a copy of the sample. The mount
# is private to the namespace and goes with its last process.
with_firmware() {
    # shellcheck disable=SC2016 # expanded by the namespace's shell
    unshare --mount --propagation private sh -euc '
        mount -t tmpfs -o mode=0755 screenshots-home /home
        install -D -m 644 "$1" "$2"
        shift 2
        exec "$@"' sh "$root/examples/app-64k.hex" "$FIRMWARE" "$@" ||
        fail "the shots in a /home of their own failed (see above)"
}

with_firmware env QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24' \
    "$root/build/tools/screenshots/screenshots" "$FIRMWARE" "$root/docs"

# A dark desktop as Qt finds one on KDE Plasma: the session's variables, and
# Breeze Dark's colour scheme in kdeglobals
# (tools/screenshots/kdeglobals-dark), in a configuration folder of its own.
# Qt's warning that there is no session bus to hear of changes on is left
# out.
kde=$(mktemp -d)
trap 'rm -rf "$kde"' EXIT
cp "$root/tools/screenshots/kdeglobals-dark" "$kde/kdeglobals"
with_firmware env XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 XDG_CONFIG_HOME="$kde" \
    QT_LOGGING_RULES='qt.qpa.theme.dbus=false' QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s '-screen 0 1280x1024x24' \
    "$root/build/tools/screenshots/screenshots" --dark "$FIRMWARE" "$root/docs"
