# Sourced by the scripts that drive the Windows program's window under Wine on
# an X display (virtual or not), as a user would: they wait for the window,
# and close it with Alt+X.

# Each script runs the part that needs a display in a second run of itself
# under xvfb-run, so that the display lives exactly as long as that part.

# on_virtual_display SCRIPT ARGS...: runs SCRIPT --on-display ARGS... on a
# virtual X display of its own.
on_virtual_display() {
    _script=$1
    shift
    xvfb-run -a -s '-screen 0 1280x1024x24' sh "$_script" --on-display "$@"
}

# serve_display_run FUNCTION "$@": in that second run (its first argument is
# --on-display), runs FUNCTION with the other arguments and exits with its
# status; returns at once in the first run.
serve_display_run() {
    _function=$1
    shift
    [ "${1:-}" = --on-display ] || return 0
    shift
    "$_function" "$@"
    exit
}

# find_window TITLE_PATTERN: prints the id of the program's visible window
# whose name matches TITLE_PATTERN (a regular expression), waiting up to 90 s
# for it to show; fails if none does.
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
# 0, then for Wine's own processes, so that the display may go. Says on
# standard error what went wrong otherwise; a program still running 30 s after
# Alt+X is ended.
close_window() {
    xdotool windowfocus --sync "$1"
    xdotool key alt+x
    _tries=0
    while kill -0 "$2" 2>/dev/null; do
        _tries=$((_tries + 1))
        if [ "$_tries" -gt 300 ]; then
            kill "$2" 2>/dev/null || true
            wineserver -k || true
            echo "still running 30 s after Alt+X" >&2
            return 1
        fi
        sleep 0.1
    done
    _code=0
    wait "$2" || _code=$?
    wineserver -w
    if [ "$_code" -ne 0 ]; then
        echo "exit code $_code after Alt+X" >&2
        return 1
    fi
}
