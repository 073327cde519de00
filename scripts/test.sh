#!/bin/sh
# Installs what is missing, checks every shell script with shellcheck, builds,
# and runs every test headless: first in the development build (build/),
# then in one with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), where any report fails its test;
# beside the latter, the .deb is built and its files, dependencies and
# hardening checked (scripts/packages/test-package.sh).
#
#   test.sh --help   prints this text and does nothing else
set -eu
# shellcheck source=lib/help.sh
. "$(dirname "$0")/lib/help.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"
# The scripts that build, test and release are checked like the code.
find "$root" \( -path "$root/build*" -o -path "$root/.git" \) -prune -o -type f -name '*.sh' -print |
    LC_ALL=C sort | xargs shellcheck -x "$root/.ci/run"
"$root/scripts/build.sh" dev
ctest --preset dev --parallel "$(nproc)"
# The package is built and checked beside the sanitizer build: most of its
# checks wait on apt and on a window, not on the cores. Its output follows
# the sanitizer tests'.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$root/scripts/packages/test-package.sh" >"$log" 2>&1 &
packaging=$!
sanitized=0
{ "$root/scripts/build.sh" asan && ctest --preset asan --parallel "$(nproc)"; } || sanitized=$?
packaged=0
wait "$packaging" || packaged=$?
cat "$log"
[ "$sanitized" -eq 0 ] || exit "$sanitized"
exit "$packaged"
