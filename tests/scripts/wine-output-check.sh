#!/bin/sh
# wine.sh's check that a program's output ends with it
# (PELLIX_WINE_OUTPUT_CHECK), with a stand-in for wine on PATH, read through
# a pipe as CTest reads a test: a program that leaves a process holding its
# output must fail, named, once the grace has passed; one whose leftover
# ends within the grace, or that leaves none, must end with its own status.
#   wine-output-check.sh SCRIPT     SCRIPT: scripts/windows/root/wine.sh
set -eu
script=$1
work=$(mktemp -d)
trap 'kill "$(cat "$work/holder.pid" 2>/dev/null)" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/prefix"
# A made prefix: wine.sh then starts the program at once.
touch "$work/prefix/.pellix-ready"
cat >"$work/bin/wine" <<'WINE'
#!/bin/sh
echo "$1 ran"
case $1 in
clean) exit 3 ;;
brief) sleep 1 & ;;
holder)
    sleep 60 &
    echo $! >"$WORK/holder.pid"
    ;;
esac
WINE
chmod +x "$work/bin/wine"
export WORK="$work" WINEPREFIX="$work/prefix" PATH="$work/bin:$PATH" PELLIX_WINE_OUTPUT_CHECK=2
failed=0

# check PROGRAM STATUS PATTERN: wine.sh PROGRAM, its output and error read
# through one pipe, must exit with STATUS, within 20 s, and print a line
# matching PATTERN.
check() {
    rm -f "$work/status"
    {
        status=0
        sh "$script" "$1" || status=$?
        echo "$status" >"$work/status"
    } 2>&1 | cat >"$work/$1.out" &
    tenths=0
    while [ ! -s "$work/status" ] && [ "$tenths" -lt 200 ]; do
        sleep 0.1
        tenths=$((tenths + 1))
    done
    status=$(cat "$work/status" 2>/dev/null || echo "none within 20 s")
    if [ "$status" != "$2" ] || ! grep -qE "$3" "$work/$1.out"; then
        failed=$((failed + 1))
        echo "FAIL $1: exit $status (want $2), output:"
        sed 's/^/    /' "$work/$1.out"
    fi
}

check clean 3 '^clean ran$'
check brief 0 '^brief ran$'
check holder 1 '^ +[0-9]+ sleep 60 $'
kill "$(cat "$work/holder.pid")"
wait
[ "$failed" -eq 0 ] || exit 1
echo "wine.sh's output check: a leftover holder fails and is named; an ending one and none pass"
