#!/bin/sh
# The benchmark's log ingest and start-up measurements for the Windows build,
# run under Wine inside the Debian 13 build root (scripts/buildroot.sh): the
# same conductor as scripts/bench.sh, built for Linux, runs the Windows
# programs through scripts/lib/wine.sh and computes the figures the same way,
# against floors measured under Wine in the same run. Prints the report and
# writes it to docs/performance.md, beside the Linux run's.
#
#   scripts/bench-wine.sh            the measurements under Wine
#   scripts/bench-wine.sh --quick    a short run that only tries them
#
# Its own trees: build-bench-windows/ (the Windows programs and the Wine
# prefix) and build-bench-wine/ (the conductor, for Linux).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# ---- on the host ----
# Names what was measured: figures of different code must not be mixed up.
# Taken here, as the root has no git.
if [ ! -f /.pellix-root ]; then
    revision=$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)
    "$root/scripts/buildroot.sh" path >/dev/null
    exec "$root/scripts/buildroot.sh" run env PELLIX_BENCH_REVISION="$revision" \
        sh "$root/scripts/bench-wine.sh" "$@"
fi

# ---- inside the Debian 13 build root ----
PELLIX_QT_MINGW=$(sh "$root/scripts/qt-mingw.sh")
export PELLIX_QT_MINGW
programs="$root/build-bench-windows"
conductor="$root/build-bench-wine"

cmake --preset windows -B "$programs" -DBUILD_TESTING=OFF >/dev/null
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
"$root/scripts/lib/wine.sh" --init
# One Wine server for the whole run, so that no launch pays for starting one;
# it goes with the build root's step.
wineserver -p

bench() {
    exec "$conductor/bench/pellix_bench" --emulator "$root/scripts/lib/wine.sh" \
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
