#!/bin/sh
# Builds the benchmark in its own Release tree (build-bench/) and runs it: log
# ingest of the window against a bare log pane, start-up against a bare
# window, and HEX reading against objcopy. Prints the report and writes it to
# docs/performance.md, which also says how long it takes. Run it on a quiet
# machine.
#
#   scripts/bench.sh                   the whole benchmark
#   scripts/bench.sh --quick           a short run that only tries the benchmark
#   scripts/bench.sh --profile [LINES] the window's ingest of LINES lines (100000)
#                                      under callgrind, its costliest functions
#
#   bench.sh --help   prints this text and does nothing else
set -eu
# shellcheck source=lib/help.sh
. "$(dirname "$0")/lib/help.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" bench

case "${1:-}" in
--quick)
    exec "$build/bench/pellix_bench" --quick
    ;;
--profile)
    if ! command -v valgrind >/dev/null; then
        echo "The profile needs valgrind (Debian package valgrind)." >&2
        exit 1
    fi
    out="$build/window-ingest.callgrind"
    QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --callgrind-out-file="$out" \
        "$build/bench/pellix_bench_ingest" --subject window --lines "${2:-100000}"
    echo "Costliest functions, callees included:"
    callgrind_annotate --inclusive=yes "$out" | sed -n '/^Ir/,$p' | head -60
    echo "Costliest functions by their own instructions:"
    callgrind_annotate "$out" | sed -n '/^Ir/,$p' | head -30
    echo "Whole profile: $out (open it with kcachegrind or callgrind_annotate)"
    ;;
*)
    # Names what was measured: figures of different code must not be mixed up.
    revision=$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)
    exec "$build/bench/pellix_bench" --doc "$root/docs/performance.md" --revision "$revision"
    ;;
esac
