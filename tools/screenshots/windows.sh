#!/bin/sh
# Takes the screenshot of the Windows build: windows.sh BUILD HEX_FILE OUT_PNG
# BUILD is a built tree of the windows preset. Its installation (what the
# packages hold) gets the simulator beside the program, and runs in a fresh
# Wine prefix on a virtual X display, on Qt's windows platform. The window is
# driven as a user drives it: the HEX file's path typed into its field, the
# Flash button pressed from the keyboard. Once the run is done, the screen is
# saved, cut to the window. Run by scripts/screenshots.sh --windows.
set -eu
self=$(cd "$(dirname "$0")" && pwd)/windows.sh
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/wine-window.sh"

# A whole run at PACE 0 takes well under a second; a window that shows no
# finished run within this time is stuck.
RUN_TIMEOUT_S=60
# The colour of the full progress bar at the end of a run that succeeded
# (COLOR_SUCCESS of the window), and how many of its pixels make a full bar.
DONE_COLOR='#2ECC71'
DONE_PIXELS=5000

fail() {
    echo "windows screenshot: $*" >&2
    exit 1
}

# done_pixels PNG: how many pixels of PNG have the colour of a finished run.
done_pixels() {
    convert "$1" -format %c histogram:info:- |
        awk -v c="$DONE_COLOR" 'toupper($0) ~ c { sub(":", "", $1); n += $1 } END { print n + 0 }'
}

# On the virtual display: shoot STAGE HEX_FILE OUT_PNG
shoot() {
    stage=$1
    hex=$2
    out=$3
    shot=$(mktemp --suffix=.png)
    (cd "$stage/bin" && PELLIX_SIM_PACE=0 "$WINE" PellixFlasher.exe) 2>/dev/null &
    pid=$!
    win=$(find_window '^Kelvora  –  Pellix Flasher') || fail "the window did not show within 90 s"
    xdotool windowfocus --sync "$win"

    # The IP address field has the focus at first; the HEX file's field
    # follows, then Browse, the debug switch and Flash.
    xdotool key Tab
    xdotool type --delay 30 "Z:$(echo "$hex" | tr / '\\')"
    xdotool key Tab Tab Tab space

    tries=0
    until [ "$(import -window root "$shot" && done_pixels "$shot")" -ge "$DONE_PIXELS" ]; do
        tries=$((tries + 1))
        [ "$tries" -le $((RUN_TIMEOUT_S * 2)) ] || fail "no finished run after $RUN_TIMEOUT_S s"
        sleep 0.5
    done
    # The last lines of the log and the status bar follow the bar.
    sleep 1
    import -window root "$shot"
    eval "$(xdotool getwindowgeometry --shell "$win")"
    # shellcheck disable=SC2153 # set by the eval above
    convert "$shot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$out"
    rm -f "$shot"
    echo "$out"

    close_window "$win" "$pid" || fail "the program did not end well after Alt+X"
}

serve_display_run shoot "$@"

[ $# -eq 3 ] || fail "usage: windows.sh BUILD HEX_FILE OUT_PNG"
build=$(cd "$1" && pwd)
hex=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
out=$3
[ -f "$build/bin/pellix_flash.exe" ] || fail "no simulator $build/bin/pellix_flash.exe: build the windows preset first"

work=$(mktemp -d "${TMPDIR:-/tmp}/windows-screenshot.XXXXXX")
cleanup() {
    [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

. "$root/scripts/lib/wine-env.sh"

# What the packages hold, and the simulator where the maker's flasher goes.
cmake --install "$build" --prefix "$work/stage" >/dev/null
cp "$build/bin/pellix_flash.exe" "$work/stage/bin/"

export WINEPREFIX="$work/prefix"
sh "$root/scripts/lib/wine-prefix.sh" "$WINEPREFIX"
# Wine finds no Windows fonts here. Without Tahoma, the dialog font that Wine
# gives Windows programs, it falls back to a math font whose tall lines push
# the text of line edits out of sight. The DejaVu fonts stand in for Tahoma
# and for Courier New, the log's font.
for font in 'Tahoma=DejaVu Sans' 'Courier New=DejaVu Sans Mono'; do
    "$WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${font%%=*}" /t REG_SZ \
        /d "${font#*=}" /f >/dev/null 2>&1
done
wineserver -w
on_virtual_display "$self" "$work/stage" "$hex" "$out"
