#!/bin/sh
# The installed program on a Wayland desktop, as a user of one meets it:
#   check-wayland.sh FACTS SIMULATOR
# In a fresh system that has the package installed with what it recommends
# (Qt's Wayland platform) and wayland-packages, run by check-deb.sh as root.
# A user of the system's own starts sway, a wlroots compositor, headless and
# without XWayland, and the program from its menu entry, as a Wayland
# session does (no X display, XDG_SESSION_TYPE=wayland, nothing that picks
# Qt's platform). Everything is typed, with wtype, and what the desktop sees
# is read from sway's window tree (sway_windows.py) and from the protocol
# itself (libwayland's WAYLAND_DEBUG):
#   - the window is a Wayland one (xdg_shell, not XWayland), has the
#     keyboard, and announces the menu entry's name as its app id;
#   - a missing flasher is reported in its message box, a dialog of the
#     window (set_parent), which has the keyboard until it is closed;
#   - the file dialog, too, is the window's and has the keyboard, and the
#     file chosen in it lands in the HEX field;
#   - a whole run with SIMULATOR beside the program ends in success;
#   - screenshots (grim) after the run, on a light desktop and on a dark
#     one (a KDE Plasma desktop's dark colours, which Qt reads; sway itself
#     has no dark mode), go to PELLIX_WAYLAND_SHOTS where it is set;
#   - Alt+X ends the program with exit code 0.
set -eu
PROG=check-wayland
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../lib/messages.sh
. "$here/../../lib/messages.sh"
# shellcheck source=../../lib/window.sh
. "$here/../../lib/window.sh"
[ $# -eq 2 ] || fail "usage: check-wayland.sh FACTS SIMULATOR"
# shellcheck source=/dev/null # written by CMake
. "$1"
simulator=$2
app_id=$PELLIX_APP_ID
title=$PELLIX_WINDOW_TITLE
exe=/usr/bin/$PELLIX_EXECUTABLE_NAME
flasher=$(dirname "$exe")/pellix_flash
system=$(. /etc/os-release && echo "debian$VERSION_ID")
PROG="check-wayland ($(. /etc/os-release && echo "$PRETTY_NAME"))"
dpkg-query -W -f='${db:Status-Status}' qt6-wayland 2>/dev/null | grep -qx installed ||
    fail "qt6-wayland, which the package recommends, is not installed"

user=station
id "$user" >/dev/null 2>&1 || useradd --create-home "$user"
uid=$(id -u "$user")
home=$(getent passwd "$user" | cut -d: -f6)
runtime=/run/user/$uid
install -d -m 700 -o "$user" -g "$user" "$runtime"
work=$(mktemp -d)
chmod 755 "$work"
# Where the user's screenshots go.
install -d -o "$user" "$work/shots"
sway_pid=
program=
placed=
cleanup() {
    _status=$?
    [ "$_status" -eq 0 ] || warn "ended with status $_status"
    [ -z "$program" ] || kill "$program" 2>/dev/null || true
    [ -z "$sway_pid" ] || kill "$sway_pid" 2>/dev/null || true
    [ -z "$placed" ] || rm -f "$flasher"
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# as CMD...: CMD as the desktop's user, in its session (once sway has made
# its display, WAYLAND_DISPLAY names it).
display=
as() {
    setpriv --reuid="$uid" --regid="$(id -g "$user")" --init-groups --reset-env \
        env HOME="$home" USER="$user" XDG_RUNTIME_DIR="$runtime" ${display:+WAYLAND_DISPLAY="$display"} \
        SWAYSOCK="$runtime/sway.sock" "$@"
}
# keys WTYPE_ARGS...: typed into the focused window; wtype's keymap takes a
# moment to reach the program, before which a key would be lost.
keys() {
    as wtype -s 300 "$@"
}
# windows: sway's windows (sway_windows.py), a line each.
windows() {
    as swaymsg -t get_tree -r | /usr/bin/python3 "$here/sway_windows.py"
}
# wait_window TITLE [gone]: waits up to 90 s for a window named TITLE, or
# for it to be gone; prints its line.
wait_window() {
    _deadline=$(($(date +%s) + 90))
    while [ "$(date +%s)" -lt "$_deadline" ]; do
        _line=$(windows | awk -F '\t' -v t="$1" '$4 == t' | head -n 1)
        if [ "${2:-}" = gone ]; then
            [ -n "$_line" ] || return 0
        elif [ -n "$_line" ]; then
            echo "$_line"
            return 0
        fi
        sleep 0.3
    done
    return 1
}
# expect_focused TITLE: the window TITLE is a Wayland one, the program's,
# and has the keyboard.
expect_focused() {
    _line=$(wait_window "$1") || fail "no window '$1' within 90 s; sway has: $(windows | tr '\t\n' '| ')"
    [ "$_line" = "$(printf 'focused\txdg_shell\t%s\t%s' "$app_id" "$1")" ] ||
        fail "the window '$1' is not a focused Wayland window of $app_id: $(printf '%s' "$_line" | tr '\t' '|')"
}
# clipboard: what the program last copied.
clipboard() {
    as wl-paste --no-newline 2>/dev/null || true
}

# ---- the desktop ----
printf 'xwayland disable\n' >"$work/sway.conf"
as env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway --config "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!
tries=0
until [ -n "$display" ] && as swaymsg -t get_version >/dev/null 2>&1; do
    kill -0 "$sway_pid" 2>/dev/null || fail "sway ended: $(tail -n 5 "$work/sway.log")"
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || fail "sway took no client within 30 s: $(tail -n 5 "$work/sway.log")"
    sleep 0.1
    display=$(find "$runtime" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -n 1)
done
say "$(as swaymsg -t get_version -r | sed -n 's/.*"human_readable": *"\([^"]*\)".*/sway \1/p'), headless, without XWayland"

# ---- started from the menu entry ----
desktop=/usr/share/applications/$app_id.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
# The firmware lies where a user keeps it.
firmware=$home/Firmware
install -d -o "$user" "$firmware"
install -m 644 -o "$user" "$here/../../../examples/app-64k.hex" "$here/../../../examples/small.hex" "$firmware/"
# start: the program from its menu entry, as the session starts it; its
# protocol in $work/wayland.log.
start() {
    # shellcheck disable=SC2086 # the menu entry's Exec line, its words
    as env XDG_SESSION_TYPE=wayland WAYLAND_DEBUG=client "$@" $exec_line >"$work/stdout" 2>"$work/wayland.log" &
    program=$!
}
start
expect_focused "$title"
grep -q "set_app_id(\"$app_id\")" "$work/wayland.log" ||
    fail "the window announces no app id $app_id: $(grep -o 'set_app_id([^)]*)' "$work/wayland.log" | head -n 1)"
main=$(sed -n 's/.*get_toplevel(new id xdg_toplevel[@#]\([0-9]*\)).*/\1/p' "$work/wayland.log" | head -n 1)
[ -n "$main" ] || fail "the window made no xdg_toplevel"
say "the window is a Wayland one (xdg_shell), has the keyboard, and its app id is $app_id"

# parented: how many toplevels were made dialogs of the window so far.
parented() {
    grep -c "set_parent(xdg_toplevel[@#]$main)" "$work/wayland.log" || true
}

# ---- a missing flasher, told in its message box ----
[ ! -e "$flasher" ] || fail "$flasher is there already"
keys -M ctrl a -m ctrl 127.0.0.1 -k Tab "$firmware/small.hex" -k Tab -k Tab -k Tab -k space
expect_focused "Flasher not found"
[ "$(parented)" -ge 1 ] || fail "the message box is not a dialog of the window (no set_parent)"
[ -z "${PELLIX_WAYLAND_SHOTS:-}" ] || as grim "$work/shots/message-box.png"
keys -k Return
wait_window "Flasher not found" gone || fail "the message box did not close on Return"
expect_focused "$title"
say "a missing flasher: told in a message box that is the window's dialog and has the keyboard"

# ---- the file dialog ----
# The focus went back to Flash; Browse is two before it.
keys -M shift -k Tab -k Tab -m shift -k space
expect_focused "Select HEX file"
[ "$(parented)" -ge 2 ] || fail "the file dialog is not a dialog of the window (no set_parent)"
keys -M ctrl a -m ctrl "$firmware/app-64k.hex" -k Return
wait_window "Select HEX file" gone || fail "the file dialog did not close on Return"
expect_focused "$title"
keys -M shift -k Tab -m shift -M ctrl a c -m ctrl
[ "$(clipboard)" = "$firmware/app-64k.hex" ] ||
    fail "the HEX field holds '$(clipboard)', not the file chosen in the dialog"
say "the file dialog: the window's, with the keyboard; the file chosen lands in the HEX field"

# ---- a whole run ----
install -m 755 "$simulator" "$flasher"
placed=yes
# From the HEX field past Browse and the debug box to Flash; the focus then
# is in the log, whose whole text is copied until its last line is the
# verdict.
keys -k Tab -k Tab -k Tab -k space
copy_log() {
    keys -M ctrl a c -m ctrl
    clipboard
}
await_verdict copy_log "$work/log" || fail "the run did not end (above)"
run_succeeded "$work/log" || fail "the run did not succeed (above)"
say "a whole run, typed on the keyboard alone, ended in success"
# The log shows selected, as it was copied (a read-only log takes no keys
# that would move its cursor).
[ -z "${PELLIX_WAYLAND_SHOTS:-}" ] || as grim "$work/shots/window.png"

# close: Alt+X, and the program ends with exit code 0 within 30 s.
close() {
    keys -M alt x -m alt
    _tries=0
    while kill -0 "$program" 2>/dev/null; do
        _tries=$((_tries + 1))
        [ "$_tries" -lt 300 ] || fail "still running 30 s after Alt+X"
        sleep 0.1
    done
    _status=0
    wait "$program" || _status=$?
    program=
    [ "$_status" -eq 0 ] || fail "exit code $_status after Alt+X: $(grep -v '^\[' "$work/wayland.log" | tail -n 3)"
}
close
rm -f "$flasher"
placed=

# ---- a dark desktop, for its screenshot ----
if [ -n "${PELLIX_WAYLAND_SHOTS:-}" ]; then
    mkdir -p "$work/kde"
    cp "$here/../../../tools/screenshots/kdeglobals-dark" "$work/kde/kdeglobals"
    chmod -R a+rX "$work/kde"
    start XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 XDG_CONFIG_HOME="$work/kde" \
        QT_LOGGING_RULES=qt.qpa.theme.dbus=false
    expect_focused "$title"
    sleep 1
    as grim "$work/shots/window-dark.png"
    close
    mkdir -p "$PELLIX_WAYLAND_SHOTS"
    for shot in window window-dark message-box; do
        cp "$work/shots/$shot.png" "$PELLIX_WAYLAND_SHOTS/$shot-wayland-$system.png"
    done
    say "screenshots in $PELLIX_WAYLAND_SHOTS"
fi
say PASS
