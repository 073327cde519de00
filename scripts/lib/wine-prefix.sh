#!/bin/sh
# Makes a Wine prefix in which the Windows build runs: wine-prefix.sh DIR
# Reused when it is complete. The prefix is made before any WINEPATH is set
# (a PATH from a half-made prefix makes later starts fail), and Wine's crash
# debugger is switched off, so that a program that crashes on purpose ends
# with its exception code and adds nothing to its output.
#
# WINE names the loader (default: wine). The tests pass the 64-bit loader:
# Debian's wine script prefers the 32-bit one whenever wine32 is installed,
# and a kernel without 32-bit support cannot start it at all.
set -eu
export WINEPREFIX="$1"
WINE=${WINE:-wine}
export WINEDEBUG=-all
# No Mono or Gecko installers: the programs here need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
[ -f "$WINEPREFIX/.pellix-ready" ] && exit 0

rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
"$WINE" wineboot --init >/dev/null 2>&1
for key in 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    'HKLM\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug'; do
    "$WINE" reg add "$key" /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1
    "$WINE" reg add "$key" /v Auto /t REG_SZ /d 0 /f >/dev/null 2>&1
done
"$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wineserver -w
touch "$WINEPREFIX/.pellix-ready"
