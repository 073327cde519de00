#!/bin/sh
# Runs Debian's lintian on each DEB, as Debian holds
# its own packages to it: an error or a warning fails, and the tags of lower
# levels are shown. A tag that the package keeps on purpose would be
# overridden in the package, with the reason beside it; none is.
#   check-lintian.sh DEB...
set -eu
PROG=check-lintian
# shellcheck source=../lib/messages.sh
. "$(dirname "$0")/../lib/messages.sh"
[ $# -ge 1 ] || fail "usage: check-lintian.sh DEB..."
command -v lintian >/dev/null || fail "lintian is missing (scripts/install-deps.sh windows)"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=
for deb; do
    status=0
    lintian --fail-on error,warning --display-info "$deb" >"$log" 2>&1 || status=$?
    # lintian warns when it runs as root, as here; that is not the package's.
    grep -v '^running with root privileges' "$log" || true
    [ "$status" -eq 0 ] || failed="$failed ${deb##*/}"
done
[ -z "$failed" ] || fail "lintian found errors or warnings in:$failed (above)"
say "no error or warning in $(printf '%s\n' "$@" | sed 's|.*/||' | tr '\n' ' ')"
