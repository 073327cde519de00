#!/bin/sh
# A build record whose host had another version of one package: comparing
# this machine with it names that package, and only it:
#   record-other-version.sh WORK
set -eu
PROG="record-other-version"
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/lib/messages.sh
. "$repo/scripts/lib/messages.sh"
[ $# -eq 1 ] || fail "usage: record-other-version.sh WORK"
recorded=$1/recorded
rm -rf "$recorded"
mkdir -p "$recorded/files"
cp -R "$1/files"/* "$recorded/files/"
record=$(find "$recorded/files" -name '*.buildinfo')
"$repo/scripts/record/build_record.py" packages "$record" host | grep -q '^base-files=' ||
    fail "the record lists no base-files of the host"
sed -i "/^Environment: host\$/,/^\$/ s/^ base-files:\([^ ]*\) (= [^)]*)/ base-files:\1 (= 0.0-recorded)/" "$record"
if "$repo/scripts/verify-release.sh" --environment --differences "$recorded/differences" "$recorded/files"; then
    fail "a record of another base-files passed"
fi
here=$(dpkg-query -W -f='${Version}' base-files)
[ "$(cat "$recorded/differences")" = "host base-files 0.0-recorded $here" ] ||
    fail "not base-files alone named: $(cat "$recorded/differences")"
say "named: host base-files, 0.0-recorded in the record, $here here"
rm -rf "$recorded"
