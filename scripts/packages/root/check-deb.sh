#!/bin/sh
# Installs a .deb of the program the way a user does, checks what menus and
# software centres see, starts the installed program from its menu entry,
# closes it with Alt+X, and removes and purges the package again, which
# must leave none of its files behind:
#   check-deb.sh [--installed] DEB FACTS [SIMULATOR]
# FACTS is the package-facts.sh of the build that made DEB. With SIMULATOR,
# the simulator built for the package's architecture, a whole run is made
# in the started program before it is closed: the simulator lies where the
# maker's flasher does, beside the program, and the run is typed as a user
# without a mouse types it; the log, copied from the window to the
# clipboard, must end in success. Needs root and an X display. Run in fresh
# bare Debian systems (scripts/packages/root/check-fresh-deb.sh), which have never
# had the package: one that has it already is refused, as its files would
# not be the package's alone. With --installed, the package was installed
# from the maker's apt repository (scripts/apt/root/station.sh), and must be
# DEB's version. Where a Wayland compositor is installed (wayland-packages),
# the installed program is checked on a Wayland desktop too
# (check-wayland.sh), before the purge.
set -eu
PROG=check-deb
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../lib/messages.sh
. "$here/../../lib/messages.sh"
# shellcheck source=../../lib/apt.sh
. "$here/../../lib/apt.sh"
# shellcheck source=../../lib/window.sh
. "$here/../../lib/window.sh"
installed=
if [ "${1:-}" = --installed ]; then
    installed=yes
    shift
fi
deb=$1
simulator=${3:-}
# shellcheck source=/dev/null # written by CMake
. "$2"
app_id=$PELLIX_APP_ID
exe=/usr/bin/$PELLIX_EXECUTABLE_NAME
package=$PELLIX_PACKAGE_NAME
system=$(. /etc/os-release && echo "$PRETTY_NAME")
PROG="check-deb ($system)"

work=$(mktemp -d)
flasher=$(dirname "$exe")/pellix_flash
placed=
cleanup() {
    # A command that failed without a word (set -e) is at least numbered.
    _status=$?
    [ "$_status" -eq 0 ] || warn "ended with status $_status"
    [ -z "$placed" ] || $SUDO rm -f "$flasher"
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq "$package" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

if [ -z "$installed" ]; then
    # dpkg remembers a package until it is purged.
    ! dpkg-query -W "$package" >/dev/null 2>&1 ||
        fail "$package is known to dpkg here already: the check runs on a system that never had it"
    # A program that a signal ends (under emulation, too) says nothing itself.
    status=0
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null || status=$?
    [ "$status" -eq 0 ] || fail "apt-get install $(basename "$deb") exited with $status$([ "$status" -le 128 ] || echo " (signal $((status - 128)))")"
fi
is_installed "$package" || fail "the package is not installed"
# Every installed file is the package's own, as its checksums say.
[ "$(dpkg-query -W -f='${Version}' "$package")" = "$(dpkg-deb -f "$deb" Version)" ] ||
    fail "the installed version is not the package's"
$SUDO dpkg --verify "$package" || fail "installed files differ from the package's"
[ "$(command -v "$PELLIX_EXECUTABLE_NAME")" = "$exe" ] || fail "$PELLIX_EXECUTABLE_NAME on PATH is not $exe"

# What menus and software centres read.
desktop=/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
    fail "appstreamcli rejects the metainfo"
appstreamcli refresh-cache --force >/dev/null 2>&1 || true
appstreamcli get "$app_id" | grep -q '^Icon: '"$app_id" || fail "the software catalogue does not list $app_id with its icon"
[ -f "/usr/share/icons/hicolor/48x48/apps/$app_id.png" ] || fail "no menu-sized icon"

# Started as the menu starts it: it must be the installed program, and show
# the desktop the class that ties its window to the menu entry (the entry's
# StartupWMClass) and the icon that the task bar shows.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = "$PELLIX_EXECUTABLE_NAME" ] || fail "unexpected Exec line: $exec_line"
display_ready || fail "the display $DISPLAY takes no client within 60 s"
QT_QPA_PLATFORM=xcb $exec_line 2>"$work/stderr" &
pid=$!
win=$(find_window "^$PELLIX_WINDOW_TITLE\$") || {
    # Ended before it showed a window, or still without one.
    if kill "$pid" 2>/dev/null; then
        fail "no window named '$PELLIX_WINDOW_TITLE' within 90 s; it said: $(tail -c 2000 "$work/stderr")"
    fi
    status=0
    wait "$pid" || status=$?
    fail "the program ended with status $status before it showed its window; it said: $(tail -c 2000 "$work/stderr")"
}
running=$(readlink "/proc/$pid/exe")
# Under user-mode emulation the process is the emulator's, and binfmt_misc
# hands it the program's path as its first argument.
case $running in
*/qemu-*) running=$(tr '\0' '\n' <"/proc/$pid/cmdline" | sed -n 2p) ;;
esac
[ "$running" = "$exe" ] || fail "the window belongs to $running, not $exe"
xprop -id "$win" WM_CLASS | grep -q "= \"$PELLIX_EXECUTABLE_NAME\"," ||
    fail "unexpected $(xprop -id "$win" WM_CLASS)"
xprop -id "$win" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "the window shows no 32 x 32 icon"
if [ -n "$simulator" ]; then
    [ ! -e "$flasher" ] || fail "$flasher is there already: no simulator is put in its place"
    $SUDO install -m 755 "$simulator" "$flasher"
    placed=yes
    "$flasher" --version >/dev/null || fail "the simulator does not run here"
    cp "$here/../../../examples/app-64k.hex" "$work/app-64k.hex"
    # The address field has the focus: its text is typed over; Tab leads on
    # to the HEX field, past Browse and the debug box to Flash. Once Flash
    # is pressed the focus is in the log, from which the whole text is
    # copied until its last line is the verdict.
    xdotool windowfocus --sync "$win"
    xdotool key ctrl+a
    xdotool type --delay 30 127.0.0.1
    xdotool key Tab
    xdotool type --delay 30 "$work/app-64k.hex"
    xdotool key Tab Tab Tab space
    copy_log() {
        xdotool key ctrl+a ctrl+c
        sleep 0.5
        xclip -o -selection clipboard 2>/dev/null || true
    }
    await_verdict copy_log "$work/log" || fail "the run did not end (above)"
    sed -n '/^=== Flash started/,$p' "$work/log" | sed 's/^/    /'
    grep -q '^pellix_flash .* device simulator: no device is contacted' "$work/log" ||
        fail "the run's log does not start with the simulator's first line"
    run_succeeded "$work/log" || fail "the run did not succeed (above)"
    say "a whole simulated run, typed into the window, ended in success"
fi
close_window "$win" "$pid" || fail "the installed program did not end well after Alt+X"
if [ -n "$placed" ]; then
    $SUDO rm -f "$flasher"
    placed=
fi
if command -v sway >/dev/null; then
    sh "$here/check-wayland.sh" "$2" "$simulator" || fail "the installed program failed on a Wayland desktop (above)"
fi

# Removed and purged, as a user removes it: dpkg forgets it, and none of
# its files (nor a folder that only it made) is left.
dpkg-query -L "$package" | LC_ALL=C sort -r >"$work/installed"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq "$package" >/dev/null ||
    fail "the package did not remove"
! dpkg-query -W "$package" >/dev/null 2>&1 || fail "dpkg still knows $package after the purge"
left=
while read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then
        left="$left $path"
    elif [ -d "$path" ] && [ -z "$(ls -A "$path")" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
        left="$left $path/"
    fi
done <"$work/installed"
[ -z "$left" ] || fail "the purge left behind:$left"
say "removed and purged, leaving none of its $(wc -l <"$work/installed") paths behind"
say PASS
