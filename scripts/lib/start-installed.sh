#!/bin/sh
# Run by test-package.sh inside xvfb-run:
#   start-installed.sh COMMAND EXE TITLE CLASS
# Starts COMMAND, waits for the main window titled TITLE, checks that the
# process runs EXE and what the desktop reads from the window (its class
# CLASS and its icon), presses Alt+X and expects exit code 0.
set -u
command=$1
exe=$2
title=$3
class=$4

$command 2>/dev/null &
pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name "^$title\$" | head -1)
if [ -z "$win" ]; then
    echo "start-installed: no window named '$title' within 20 s" >&2
    kill "$pid" 2>/dev/null
    exit 1
fi
running=$(readlink "/proc/$pid/exe")
if [ "$running" != "$exe" ]; then
    echo "start-installed: the window belongs to $running, not $exe" >&2
    kill "$pid"
    exit 1
fi
# The task bar ties the window to the menu entry through its class (the
# entry's StartupWMClass) and shows the icon the window carries.
if ! xprop -id "$win" WM_CLASS | grep -q "= \"$class\","; then
    echo "start-installed: unexpected $(xprop -id "$win" WM_CLASS)" >&2
    kill "$pid"
    exit 1
fi
if ! xprop -id "$win" _NET_WM_ICON | grep -q 'Icon (32 x 32)'; then
    echo "start-installed: the window shows no 32 x 32 icon" >&2
    kill "$pid"
    exit 1
fi
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
xdotool key alt+x
# A window that ignored the key would keep the test waiting forever.
tries=0
while kill -0 "$pid" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then
        echo "start-installed: still running 20 s after Alt+X" >&2
        kill "$pid"
        exit 1
    fi
    sleep 0.1
done
code=0
wait "$pid" || code=$?
if [ "$code" -ne 0 ]; then
    echo "start-installed: exit code $code after Alt+X" >&2
    exit 1
fi
