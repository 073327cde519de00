#!/bin/sh
# Every command in scripts/ answers --help with its usage, at once and
# before it does anything: exit 0, the text of its head comment, which names
# --help too, and no change to the folder it runs in.
#   entry-points.sh SCRIPTS_DIR
set -eu
dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
count=0
for script in "$dir"/*.sh; do
    name=${script##*/}
    count=$((count + 1))
    status=0
    # A command that ignored --help would install, build or release: the
    # time-out and the empty, unwritable HOME show that as a failure.
    (cd "$work" && HOME=/nonexistent timeout 10 sh "$script" --help >"$work/out" 2>"$work/err") || status=$?
    first=$(head -n 1 "$work/out")
    if [ "$status" -ne 0 ] || [ -z "$first" ] || [ -s "$work/err" ] ||
        [ -n "$(find "$work" -mindepth 1 ! -name out ! -name err -print -quit)" ]; then
        failed=$((failed + 1))
        echo "FAIL $name --help: exit $status, first line '$first', errors: $(head -c 200 "$work/err")"
    elif ! grep -qxF "# $first" "$script"; then
        failed=$((failed + 1))
        echo "FAIL $name --help: '$first' is not from its head comment"
    elif ! grep -qF -- "$name --help" "$work/out"; then
        failed=$((failed + 1))
        echo "FAIL $name --help: its usage does not say that --help prints it"
    fi
done
[ "$count" -gt 0 ] || { echo "no commands in $dir"; exit 1; }
echo "$((count - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
