#!/bin/sh
# Takes the screenshots of the Windows build under Wine, on a light and on a
# dark desktop: windows.sh BUILD HEX_FILE OUT_DIR
# Writes OUT_DIR/windows.png (Windows 10, light) and OUT_DIR/windows11-dark.png
# (Windows 11 with the user's "apps use light theme" setting off, where the
# program keeps its light look; on Windows 10 its style stays light anyway, so
# a dark shot there would repeat the light one). BUILD is a built tree of the
# windows preset. Its installation (what the packages hold) gets the simulator
# beside the program, and runs in a fresh Wine prefix for each shot on Qt's
# windows platform. The window is driven as a user drives it: the HEX file's
# path typed into its field, the Flash button pressed from the keyboard. The
# path is one a Windows user's firmware has: a copy of HEX_FILE in the
# Documents folder of the prefix's user, alex. Once the run is done, the
# screen is saved, cut to the window. Run by scripts/windows/root/screenshots-windows.sh
# inside the build root, on the X display that it provides.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
repo=$root
CHECK=windows-screenshot
# shellcheck source=../../scripts/windows/root/windows-check.sh
. "$root/scripts/windows/root/windows-check.sh"
# shellcheck source=../../scripts/lib/window.sh
. "$root/scripts/lib/window.sh"

# A whole run at PACE 0 takes well under a second; a window that shows no
# finished run within this time is stuck.
RUN_TIMEOUT_S=60
# The colour of the full progress bar at the end of a run that succeeded
# (COLOR_SUCCESS of the window), and how many of its pixels make a full bar.
DONE_COLOR='#2ECC71'
DONE_PIXELS=5000
# Where Windows keeps the user's choice of a light or dark theme for apps.
PERSONALIZE='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
# Wine names the prefix's user, and so the profile folder C:\users\NAME, after
# USER: the Linux shots' user rather than the build root's.
USER=alex
export USER

[ $# -eq 3 ] || fail "usage: windows.sh BUILD HEX_FILE OUT_DIR"
[ -n "${DISPLAY:-}" ] || fail "needs an X display"
read_build "$1"
hex=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
out=$(cd "$3" && pwd)
[ -f "$build/bin/pellix_flash.exe" ] || fail "no simulator $build/bin/pellix_flash.exe: build the windows preset first"

only_the_package
open_work

# What the packages hold, and the simulator where the maker's flasher goes.
cmake --install "$build" --prefix "$work/stage" >/dev/null
cp "$build/bin/pellix_flash.exe" "$work/stage/bin/"

# done_pixels PNG: how many pixels of PNG have the colour of a finished run.
done_pixels() {
    convert "$1" -format %c histogram:info:- |
        awk -v c="$DONE_COLOR" 'toupper($0) ~ c { sub(":", "", $1); n += $1 } END { print n + 0 }'
}

# shoot THEME WINDOWS_VERSION OUT_PNG: THEME is light or dark; the version
# as Wine names it (win10, win11).
shoot() {
    new_prefix "$1-$2"
    light=1
    [ "$1" = light ] || light=0
    for value in AppsUseLightTheme SystemUsesLightTheme; do
        "$wine" reg add "$PERSONALIZE" /v "$value" /t REG_DWORD /d "$light" /f >/dev/null 2>&1
    done
    "$wine" reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d "$2" /f >/dev/null 2>&1
    wineserver -w

    # Wine makes the profile's Documents a link to the Unix home's folder of
    # that name if there is one: the copy must go into the prefix, which goes
    # with the work folder, and nowhere else.
    documents=$WINEPREFIX/drive_c/users/$USER/Documents
    if [ ! -d "$documents" ] || [ -L "$documents" ]; then
        fail "Wine made no Documents folder of its own in $WINEPREFIX for the user $USER"
    fi
    mkdir -p "$documents/Firmware"
    cp "$hex" "$documents/Firmware/"
    # As Windows writes the profile's folder; Wine finds it whatever the case.
    firmware="C:\\Users\\$USER\\Documents\\Firmware\\$(basename "$hex")"

    shot=$work/shot.png
    (cd "$work/stage/bin" && PELLIX_SIM_PACE=0 "$wine" "$exe_name") 2>/dev/null &
    pid=$!
    win=$(find_window "^$PELLIX_WINDOW_TITLE\$") || fail "the window did not show within 90 s"
    xdotool windowfocus --sync "$win"

    # The IP address field has the focus at first; the HEX file's field
    # follows, then Browse, the debug switch and Flash.
    xdotool key Tab
    xdotool type --delay 30 "$firmware"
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
    convert "$shot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$3"
    echo "$3"

    close_window "$win" "$pid" || fail "the program did not end well after Alt+X"
    wineserver -w
}

shoot light win10 "$out/windows.png"
shoot dark win11 "$out/windows11-dark.png"
