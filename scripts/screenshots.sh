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
#                                       root (scripts/root/screenshots-windows.sh)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = --windows ]; then
    "$root/scripts/install-deps.sh" windows
    exec "$root/scripts/buildroot.sh" run sh "$root/scripts/root/screenshots-windows.sh"
fi

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" dev
cmake --build "$root/build" --target screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24' \
    "$root/build/tools/screenshots/screenshots" "$root/docs"

# A dark desktop as Qt finds one on KDE Plasma: the session's variables, and
# Breeze Dark's colour scheme in kdeglobals, in a configuration folder of its
# own. Qt's warning that there is no session bus to hear of changes on is
# left out.
kde=$(mktemp -d)
trap 'rm -rf "$kde"' EXIT
cat >"$kde/kdeglobals" <<'COLOURS'
[General]
ColorScheme=BreezeDark

[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=239,240,241

[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241

[Colors:View]
BackgroundNormal=35,38,41
BackgroundAlternate=49,54,59
ForegroundNormal=239,240,241
ForegroundLink=29,153,243
ForegroundVisited=155,89,182

[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
COLOURS
XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 XDG_CONFIG_HOME="$kde" \
    QT_LOGGING_RULES='qt.qpa.theme.dbus=false' QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s '-screen 0 1280x1024x24' \
    "$root/build/tools/screenshots/screenshots" --dark "$root/docs"
