#!/bin/sh
# Builds Pellix Flasher, the simulator and every test for 64-bit Windows on
# this Debian machine, runs the tests under Wine, and builds and checks the
# Windows packages the way a Windows user meets them. Installs what is
# missing; the first run also builds Qt for MinGW-w64 into a cache outside the
# repository (scripts/qt-mingw.sh), later runs reuse it. Ends with the tests'
# summary line.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh" windows

PELLIX_QT_MINGW=$("$root/scripts/qt-mingw.sh")
export PELLIX_QT_MINGW
"$root/scripts/build.sh" windows

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The summary decides: a pipe gives tee's status, not ctest's.
ctest --preset windows --parallel "$(nproc)" 2>&1 | tee "$log"
summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no test summary")
if ! grep -q '^100% tests passed' "$log"; then
    echo "test-windows: the tests failed under Wine" >&2
    echo "$summary"
    exit 1
fi

cpack --preset windows
sh "$root/scripts/lib/check-windows-packages.sh" "$root/build-windows"

echo "$summary"
