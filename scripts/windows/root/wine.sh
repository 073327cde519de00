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
# The first Windows program in a prefix starts Wine's background processes:
# the wine server, services.exe and the services it runs (winedevice.exe,
# plugplay.exe, rpcss.exe, svchost.exe), and, once a program makes a window
# (also a message-only one, as every Qt program does), the desktop's
# explorer.exe. Wine hands every process it starts the standard error of the
# one that started it, so they all keep that program's output open; and they
# end only once the prefix's last program has ended (the desktop's, once the
# last program with a window has). Whoever reads the first program's output
# through a pipe, as CTest reads a test's, gets its end only then: a test
# that passed beside others waited for them, into its time-out. A run of
# many programs in one prefix therefore starts that session first, with no
# reader's output, and keeps it until all are done:
#
#   wine.sh --init          makes the prefix only
#   wine.sh --start HOLDER  makes the prefix and starts HOLDER, which starts
#                           the session: a Windows program that makes a
#                           window, prints "holding" and runs until it is
#                           ended (tests/support/wine_session.cpp), with its
#                           input and output kept from the caller's (the
#                           output goes to $WINEPREFIX-session.log); returns
#                           once HOLDER holds the session
#   wine.sh --stop          ends the session: every program in the prefix
#   WINEDEBUG               as Wine reads it; -all unless set
#   PELLIX_WINE_OUTPUT_CHECK=SECONDS
#                           PROGRAM must take its output's end with it: when
#                           another process (a program that it left running,
#                           a background process of Wine's) still holds its
#                           standard output or error, a pipe, SECONDS after
#                           it ended, they are named and the run fails, so
#                           that the reader learns why it is still waiting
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

# start_session HOLDER: see --start.
start_session() {
    log=$WINEPREFIX-session.log
    : >"$log"
    wine "$1" </dev/null >"$log" 2>&1 &
    holder=$!
    # Tenths of a second, three minutes at most (within the fixture's five):
    # Wine starts its background processes slowly on busy cores.
    waited=0
    until grep -q '^holding' "$log"; do
        if ! kill -0 "$holder" 2>/dev/null || [ "$waited" -ge 1800 ]; then
            cat "$log" >&2
            echo "wine.sh: $1 did not take hold of the Wine session of $WINEPREFIX" >&2
            exit 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}

# pipe_writers INODE...: the processes that hold one of these pipes open for
# writing, one a line (id and command line), but for this shell and those it
# runs under ($ancestors), whose holding their reader waits for anyway. In a
# subshell, whose standard error goes away first: else it would count.
pipe_writers() {
    exec 2>/dev/null
    for _inode in "$@"; do
        find /proc/[0-9]*/fd -lname "pipe:\\[$_inode\\]"
    done | while IFS=/ read -r _ _ pid _ fd; do
        case $ancestors in *" $pid "*) continue ;; esac
        # The access mode, the lowest octal digit: 1 write only, 2 both.
        case $(sed -n 's/^flags:[[:space:]]*//p' "/proc/$pid/fdinfo/$fd") in
        *[12]) printf '%s %s\n' "$pid" "$(tr '\0' ' ' <"/proc/$pid/cmdline")" ;;
        esac
    done | sort -u
}

# run_checked SECONDS PROGRAM [ARG...]: see PELLIX_WINE_OUTPUT_CHECK.
run_checked() {
    grace=$1
    shift
    pipes=""
    for fd in 1 2; do
        target=$(readlink "/proc/$$/fd/$fd" || true)
        case $target in
        pipe:*)
            inode=${target#pipe:?}
            inode=${inode%?}
            case " $pipes " in *" $inode "*) ;; *) pipes="$pipes $inode" ;; esac
            ;;
        esac
    done
    [ -n "$pipes" ] || exec wine "$@"
    ancestors=" $$ "
    pid=$$
    while [ "$pid" -gt 1 ]; do
        pid=$(sed -n 's/^PPid:[[:space:]]*//p' "/proc/$pid/status")
        ancestors="$ancestors$pid "
    done
    status=0
    wine "$@" || status=$?
    # Half seconds: what a program ends on its way out (a flasher it killed)
    # may take a moment to go.
    waited=0
    while :; do
        # shellcheck disable=SC2086 # inode numbers, one a word
        held=$(pipe_writers $pipes)
        [ -n "$held" ] || exit "$status"
        [ "$waited" -lt $((grace * 2)) ] || break
        sleep 0.5
        waited=$((waited + 1))
    done
    {
        echo "wine.sh: $1 ended, but ${grace} s later these still hold its output open," \
            "so that its reader still waits:"
        printf '%s\n' "$held" | sed 's/^/    /'
    } >&2
    [ "$status" -ne 0 ] || status=1
    exit "$status"
}

case ${1:-} in
--init) exit 0 ;;
--start)
    start_session "${2:?wine.sh: --start HOLDER}"
    exit 0
    ;;
--stop)
    # Nothing to end when no program runs in the prefix.
    wineserver -k 2>/dev/null || true
    wineserver -w
    exit 0
    ;;
esac
if [ -n "${PELLIX_WINE_OUTPUT_CHECK:-}" ]; then
    run_checked "$PELLIX_WINE_OUTPUT_CHECK" "$@"
fi
exec wine "$@"
