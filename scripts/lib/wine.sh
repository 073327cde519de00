#!/bin/sh
# Runs a Windows program under Wine: wine.sh PROGRAM [ARG...]
# The one way this project starts Wine: CMake's cross-compiling emulator for
# the windows preset (tests, try-runs), and what the package checks and the
# screenshots call.
#
# WINEPREFIX names the prefix, which is made on first use, one maker at a
# time: Windows 10 as the version; no crash debugger, so that a program that
# crashes on purpose ends with its exception code and adds nothing to its
# output; no Mono or Gecko installers, which no program here needs; and
# DejaVu fonts for Tahoma, the dialog font that Wine gives Windows programs,
# and Courier New, the log's, since Wine finds no Windows fonts here and
# would otherwise fall back to a math font whose tall lines push the text of
# line edits out of sight. The prefix is made before WINEPATH applies: a
# PATH from a half-made prefix makes later starts fail.
#
#   wine.sh --init     makes the prefix only
#   WINEDEBUG          as Wine reads it; -all unless set
set -eu
: "${WINEPREFIX:?wine.sh: WINEPREFIX names the Wine prefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="

make_prefix() {
    mkdir -p "$WINEPREFIX"
    (
        unset WINEPATH
        export WINEDEBUG=-all
        wine wineboot --init
        wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f
        for key in 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
            'HKLM\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug'; do
            wine reg add "$key" /v Debugger /t REG_SZ /d '' /f
            wine reg add "$key" /v Auto /t REG_SZ /d 0 /f
        done
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
        for font in 'Tahoma=DejaVu Sans' 'Courier New=DejaVu Sans Mono'; do
            wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${font%%=*}" /t REG_SZ \
                /d "${font#*=}" /f
        done
        wineserver -w
    ) >"$WINEPREFIX.log" 2>&1 || {
        cat "$WINEPREFIX.log" >&2
        echo "wine.sh: could not make the Wine prefix $WINEPREFIX" >&2
        exit 1
    }
    touch "$WINEPREFIX/.pellix-ready"
}

if [ ! -f "$WINEPREFIX/.pellix-ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec 9>"$WINEPREFIX.lock"
    flock 9
    [ -f "$WINEPREFIX/.pellix-ready" ] || make_prefix
    exec 9>&-
fi

[ "${1:-}" = --init ] && exit 0
exec wine "$@"
