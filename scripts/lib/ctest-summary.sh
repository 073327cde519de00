#!/bin/sh
# Runs the tests of a preset with their output shown, and ends with CTest's
# summary line; fails unless every test passed:
#   ctest-summary.sh WHERE PRESET [CTEST-ARGUMENT...]
# WHERE names the run in the failure ("under Wine"). Used where a script
# hands the summary on to the run that called it (the release check).
set -eu
PROG=ctest-summary
# shellcheck source=messages.sh
. "$(dirname "$0")/messages.sh"
[ $# -ge 2 ] || fail "usage: ctest-summary.sh WHERE PRESET [CTEST-ARGUMENT...]"
where=$1
preset=$2
shift 2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The summary decides: a pipe gives tee's status, not ctest's.
ctest --preset "$preset" --parallel "$(nproc)" "$@" 2>&1 | tee "$log"
summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no test summary")
grep -q '^100% tests passed' "$log" || fail "the tests failed $where: $summary"
echo "$summary"
