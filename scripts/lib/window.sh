# shellcheck shell=sh
# Sourced by the scripts that drive the program's window as a user would, on
# an X display (the Linux program's and the Windows program's under Wine
# alike) or on a Wayland desktop: they wait for the window, follow a whole
# run in its log, and close it with Alt+X.

# free_display: prints the number of an X display that no server has, for
# xvfb-run -n. A step of a build root has a /tmp of its own, so xvfb-run -a,
# which looks for the lock files there, would pick :99 in every step; but
# the servers' abstract sockets (@/tmp/.X11-unix/XN) are in the network
# namespace that all steps share with the machine, and a client that finds
# another step's server there first is refused by it. A number is free when
# neither its lock file nor its abstract socket is there; the search starts
# at a random one, so that steps that look at once rarely meet.
free_display() {
    _n=$((100 + $(od -An -N2 -tu2 /dev/urandom) % 800))
    while [ -e "/tmp/.X$_n-lock" ] || grep -q "@/tmp/.X11-unix/X$_n\$" /proc/net/unix; do
        _n=$((_n + 1))
    done
    echo "$_n"
}

# display_ready: waits up to 60 s for the X server of $DISPLAY to take a
# client; fails if it does not. xvfb-run starts its command once Xvfb says
# it is ready, which an Xvfb under user-mode emulation, started from an
# emulated shell, does not always wait for. (Its server is started with
# -noreset, so that this first client's leaving does not reset it while the
# program connects.)
display_ready() {
    _tries=0
    until xdpyinfo >/dev/null 2>&1; do
        _tries=$((_tries + 1))
        [ "$_tries" -lt 120 ] || return 1
        sleep 0.5
    done
}

# find_window TITLE_PATTERN: prints the id of the visible window whose name
# matches TITLE_PATTERN (a regular expression), waiting up to 90 s for it to
# show; fails if none does.
find_window() {
    # xdotool exits with an X error (BadWindow) when a window it has listed is
    # gone before it asks about it, which happens while Wine sets up a
    # prefix's desktop; such a search counts as finding nothing yet. A window
    # seen has also been seen to go again while the program was still
    # starting: the one to use is the one still there a second later.
    _deadline=$(($(date +%s) + 90))
    _seen=
    while [ "$(date +%s)" -lt "$_deadline" ]; do
        _window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
        if [ -n "$_window" ] && [ "$_window" = "$_seen" ]; then
            echo "$_window"
            return 0
        fi
        _seen=$_window
        if [ -n "$_window" ]; then sleep 1; else sleep 0.2; fi
    done
    return 1
}

# close_window WINDOW PID: closes the window with Alt+X and waits for the
# program PID (started in the background by this shell) to end with exit code
# 0. Says on standard error what went wrong otherwise; a program still running
# 30 s after Alt+X is ended.
close_window() {
    # Without a window manager there is nothing to activate: focus it instead.
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
    xdotool key alt+x
    _tries=0
    while kill -0 "$2" 2>/dev/null; do
        _tries=$((_tries + 1))
        if [ "$_tries" -gt 300 ]; then
            kill "$2" 2>/dev/null || true
            echo "still running 30 s after Alt+X" >&2
            return 1
        fi
        sleep 0.1
    done
    _code=0
    wait "$2" || _code=$?
    if [ "$_code" -ne 0 ]; then
        echo "exit code $_code after Alt+X" >&2
        return 1
    fi
}

# await_verdict COPY LOG: every 2 s, COPY (a command that copies the whole
# text of the window's log, which has the focus once Flash is pressed, and
# prints the clipboard) writes the log into LOG, until its last line is the
# run's verdict. Fails, showing what LOG holds, if none comes within 180 s.
await_verdict() {
    _deadline=$(($(date +%s) + 180))
    : >"$2"
    until tail -n 1 "$2" | grep -q '^=== Flash '; do
        if [ "$(date +%s)" -ge "$_deadline" ]; then
            cat "$2" >&2
            echo "no verdict in the window's log within 180 s of Flash" >&2
            return 1
        fi
        sleep 2
        "$1" >"$2"
        echo >>"$2"
    done
}

# run_succeeded LOG: the log of a whole run with the simulator, as the
# window shows it, ends in success; says on standard error what it lacks
# otherwise.
run_succeeded() {
    if ! grep -q '^Flash complete: 63296 bytes written and verified$' "$1"; then
        echo "the simulator did not complete the run: $(tail -n 3 "$1")" >&2
        return 1
    fi
    if [ "$(tail -n 1 "$1")" != "=== Flash completed successfully ===" ]; then
        echo "the window did not end the run in success: $(tail -n 1 "$1")" >&2
        return 1
    fi
}
