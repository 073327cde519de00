#!/bin/sh
# Cross-builds Pellix Flasher, the simulator and every test for arm64 (preset
# arm64, build-arm64/) and runs the tests under emulation, inside the arm64
# build root with its emulator registered:
#   buildroot.sh --root arm64 --emulate run sh scripts/arm64/root/test-arm64.sh
# Run by the release check (tests/release). Ends with the tests' summary line, and
# fails unless every test passed.
#
# The tests know that they run under emulation (PELLIX_TEST_EMULATED, set by
# the build): where a flasher crashes, qemu-user adds a note of its own to
# its error output, which they take away. The test that watches the simulator with strace skips: strace would trace
# the emulator, not the program. The volume test is left out: it floods the
# window with 200,000 lines and a 10 MB line as fast as the machine goes,
# which under emulation takes ten times as long (134 s on 15 idle cores), so
# its time-outs would measure the emulator and the machine's load, not the
# program; what it reads is the same Qt code on every processor, tested
# natively on amd64 and under Wine.
set -eu
PROG=test-arm64
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
# shellcheck source=../../lib/messages.sh
. "$root/scripts/lib/messages.sh"
[ -f /.pellix-root ] || fail "runs inside the arm64 build root: the release check starts it there"
cd "$root"

"$root/scripts/build.sh" arm64
file -b "$root/build-arm64/bin/pellix_flash" | grep -q 'ARM aarch64' || fail "the simulator is not an arm64 program"
"$root/build-arm64/bin/pellix_flash" --version >/dev/null 2>&1 || fail "an arm64 program does not run here: is the emulator registered (--emulate)?"
ctest --preset arm64 --parallel "$(nproc)" --exclude-regex '^tst_volume$'
