#!/bin/sh
# Compares two folders of release files by name, for the reproducibility
# check and verify-release.sh:
#   compare-release.sh FIRST SECOND
# Prints one line for each file: identical, DIFFERENT (with the first byte
# that differs, from 0, and the start of diffoscope's report), or found in
# one folder only. Exits 0 if every file is identical, else 1.
set -eu
first=$1
second=$2
differ=0
for name in $( (ls "$first" && ls "$second") | LC_ALL=C sort -u); do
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
        diffoscope --no-progress --text - "$first/$name" "$second/$name" 2>&1 | head -60 || true
    fi
    differ=$((differ + 1))
done
[ "$differ" -eq 0 ]
