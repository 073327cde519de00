#!/bin/sh
# Builds Pellix Flasher, the simulator and every test for 64-bit Windows
# (preset windows, build-windows/) and runs the tests under Wine, inside the
# Debian 13 build root; run by the release check (tests/release). Ends with the tests'
# summary line, and fails unless every test passed.
set -eu
PROG=test-windows
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
# shellcheck source=../../lib/messages.sh
. "$root/scripts/lib/messages.sh"
[ -f /.pellix-root ] || fail "runs inside the build root: the release check starts it there"
cd "$root"

PELLIX_QT_MINGW=$(sh "$here/qt-mingw.sh")
export PELLIX_QT_MINGW
say "Qt for Windows: $PELLIX_QT_MINGW"
"$root/scripts/build.sh" windows
ctest --preset windows --parallel "$(nproc)"
