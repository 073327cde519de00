#!/bin/sh
# The benchmark's measurements under Wine, inside the Debian 13 build root:
# scripts/bench-wine.sh starts this there, with PELLIX_BENCH_REVISION the
# revision measured.
set -eu
PROG=bench-wine
root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../../lib/messages.sh
. "$root/scripts/lib/messages.sh"
cd "$root"
[ -f /.pellix-root ] || fail "runs inside the build root: scripts/bench-wine.sh starts it there"
PELLIX_QT_MINGW=$(sh "$root/scripts/windows/root/qt-mingw.sh")
export PELLIX_QT_MINGW
programs="$root/build-bench-windows"
conductor="$root/build-bench-wine"

cmake --preset windows-release -B "$programs" >/dev/null
cmake --build "$programs" --target bench --parallel "$(nproc)"
cmake -S "$root" -B "$conductor" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    >/dev/null
cmake --build "$conductor" --target pellix_bench --parallel "$(nproc)"

# The Windows programs find Qt and the MinGW runtime through WINEPATH, and
# the offscreen platform's fonts through the tests' variable: Wine passes no
# QT_ variable on (tests/support/TestMain.h).
export WINEPREFIX="$programs/wineprefix"
export WINEPATH="Z:$PELLIX_QT_MINGW/bin;Z:/usr/lib/gcc/x86_64-w64-mingw32/14-posix;Z:/usr/x86_64-w64-mingw32/lib"
export PELLIX_TEST_FONTDIR=Z:/usr/share/fonts/truetype/dejavu
"$root/scripts/windows/root/wine.sh" --init
# One Wine server for the whole run, so that no launch pays for starting one;
# it goes with the build root's step.
wineserver -p

bench() {
    exec "$conductor/bench/pellix_bench" --emulator "$root/scripts/windows/root/wine.sh" \
        --programs "$programs/bench" "$@"
}
case "${1:-}" in
--quick)
    bench --quick
    ;;
*)
    bench --title "Latest run under Wine" --writer scripts/bench-wine.sh \
        --doc "$root/docs/performance.md" --revision "${PELLIX_BENCH_REVISION:-unknown}"
    ;;
esac
