#!/bin/sh
# The benchmark's log ingest and start-up measurements for the Windows build,
# run under Wine inside the Debian 13 build root (scripts/buildroot.sh): the
# same conductor as scripts/bench.sh, built for Linux, runs the Windows
# programs through scripts/windows/root/wine.sh and computes the figures the same way,
# against floors measured under Wine in the same run. Prints the report and
# writes it to docs/performance.md, beside the Linux run's.
#
#   scripts/bench-wine.sh            the measurements under Wine
#   scripts/bench-wine.sh --quick    a short run that only tries them
#
# Its own trees: build-bench-windows/ (the Windows programs and the Wine
# prefix) and build-bench-wine/ (the conductor, for Linux).
#
#   bench-wine.sh --help   prints this text and does nothing else
set -eu
# shellcheck source=lib/help.sh
. "$(dirname "$0")/lib/help.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# The measuring runs in the root (scripts/windows/root/bench-wine.sh). The revision
# names what was measured, so that figures of different code are never mixed
# up; it is taken here, as the root has no git.
revision=$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)
exec "$root/scripts/buildroot.sh" run env PELLIX_BENCH_REVISION="$revision" \
    sh "$root/scripts/windows/root/bench-wine.sh" "$@"

