#!/bin/sh
# The comparison that decides whether two releases are the same, on small
# planted folders: it must pass identical ones, and fail, naming the file,
# on a byte planted in one, a file only one has, nothing to compare, and a
# missing folder.
#   compare-release.sh SCRIPT     SCRIPT: scripts/record/compare-release.sh
set -eu
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# case NAME STATUS PATTERN: compare-release.sh on $work/NAME/a and
# $work/NAME/b must exit with STATUS and print a line matching PATTERN.
check() {
    status=0
    sh "$script" "$work/$1/a" "$work/$1/b" >"$work/$1.out" 2>&1 || status=$?
    if [ "$status" -eq "$2" ] && grep -qE "$3" "$work/$1.out"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL $1: exit $status (want $2), output:"
        sed 's/^/    /' "$work/$1.out"
    fi
}

# plant NAME FOLDER FILE TEXT: writes TEXT into $work/NAME/FOLDER/FILE.
plant() {
    mkdir -p "$work/$1/$2"
    printf '%s' "$4" >"$work/$1/$2/$3"
}

plant same a app.zip 'the same bytes'
plant same b app.zip 'the same bytes'
plant same a SHA256SUMS 'sums'
plant same b SHA256SUMS 'sums'
check same 0 '^app\.zip: identical$'

plant byte a app.deb 'package'
plant byte b app.deb 'packagf'
plant byte a app.zip 'same'
plant byte b app.zip 'same'
check byte 1 '^app\.deb: DIFFERENT, first at offset 6$'

plant longer a app.exe 'short'
plant longer b app.exe 'short and more'
check longer 1 '^app\.exe: DIFFERENT'

plant one-side a app.zip 'same'
plant one-side b app.zip 'same'
plant one-side a app.sig 'signature'
check one-side 1 '^app\.sig: only in .*/one-side/a$'

mkdir -p "$work/empty/a" "$work/empty/b"
check empty 1 'no file to compare'

plant missing a app.zip 'same'
check missing 1 'no folder .*/missing/b'

echo "compare-release: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
