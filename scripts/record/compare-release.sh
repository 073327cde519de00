#!/bin/sh
# Compares two folders of release files by name, for the reproducibility
# check and verify-release.sh:
#   compare-release.sh FIRST SECOND
# Prints one line for each file: identical, DIFFERENT (with the first byte
# that differs, from 0, and the start of diffoscope's report), or found in
# one folder only. Exits 0 if every file is identical, else 1; also when a
# folder is missing, or there is no file to compare: nothing compared is
# nothing shown to be the same.
set -eu
PROG=compare-release
# shellcheck source=../lib/messages.sh
. "$(dirname "$0")/../lib/messages.sh"
[ $# -eq 2 ] || fail "usage: compare-release.sh FIRST SECOND"
first=$1
second=$2
for folder in "$first" "$second"; do
    [ -d "$folder" ] || fail "no folder $folder"
done
names=$( (find "$first" "$second" -mindepth 1 -maxdepth 1 -type f -printf '%f\n') | LC_ALL=C sort -u)
[ -n "$names" ] || fail "no file to compare in $first or $second"
differ=0
for name in $names; do
    if [ ! -f "$first/$name" ]; then
        echo "$name: only in $second"
    elif [ ! -f "$second/$name" ]; then
        echo "$name: only in $first"
    elif cmp -s "$first/$name" "$second/$name"; then
        echo "$name: identical"
        continue
    else
        # cmp counts bytes from 1; the offset is from 0.
        byte=$(cmp "$first/$name" "$second/$name" 2>/dev/null | sed -n 's/.* differ: byte \([0-9]*\),.*/\1/p')
        if [ -n "$byte" ]; then
            echo "$name: DIFFERENT, first at offset $((byte - 1))"
        else
            echo "$name: DIFFERENT, $(cmp "$first/$name" "$second/$name" 2>&1 | sed 's/^cmp: //')"
        fi
        if command -v diffoscope >/dev/null; then
            diffoscope --no-progress --text - "$first/$name" "$second/$name" 2>&1 | head -60 || true
        fi
    fi
    differ=$((differ + 1))
done
[ "$differ" -eq 0 ]
