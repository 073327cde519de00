#!/bin/sh
# From a fresh clone to tested Windows packages, on a Debian 12 machine as
# root. Builds Pellix Flasher, the simulator and every test for 64-bit
# Windows, runs the tests under Wine, makes the ZIP and the installer and
# checks them as a Windows user meets them, with their bill of materials;
# checks that the release is reproducible (scripts/lib/check-reproducible.sh);
# runs the README's test command (scripts/test.sh) in a fresh clone on a
# fresh Debian 13 machine (scripts/buildroot.sh fresh), which tests the Linux
# program on Debian 13's Qt and installs the .deb built there; and installs
# the .deb made here, which the release carries, on Debian 13 as well.
# Ends with the Windows tests' summary line.
#
# The Windows part runs inside the Debian 13 build root
# (scripts/buildroot.sh), which the first run makes, as it builds the Qt for
# Windows (scripts/qt-mingw.sh); both stay in a cache outside the repository
# for the runs after.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

say() {
    printf 'test-windows: %s\n' "$*"
}

# ---- on the host ----
if [ ! -f /.pellix-root ]; then
    "$root/scripts/install-deps.sh" windows
    say "the .deb, made here on Debian 12"
    "$root/scripts/package.sh" >/dev/null
    "$root/scripts/buildroot.sh" path >/dev/null
    say "the build root's steps leave no mount and no process behind"
    sh "$root/scripts/lib/check-buildroot.sh"
    say "the release, made twice under other conditions, is the same byte for byte"
    sh "$root/scripts/lib/check-reproducible.sh"
    say "the README's test command, from a fresh clone on a fresh Debian 13 machine"
    fresh=$(mktemp -d "${TMPDIR:-/tmp}/test-windows-debian13.XXXXXX")
    trap 'rm -rf "$fresh"' EXIT
    git clone -q "$root" "$fresh/pellix-flasher"
    (cd "$fresh/pellix-flasher" && ./scripts/buildroot.sh fresh ./scripts/test.sh) >"$fresh/log" 2>&1 || {
        tail -60 "$fresh/log" >&2
        say "the test command failed on Debian 13" >&2
        exit 1
    }
    grep -E '^(100% tests passed|check-deb)' "$fresh/log"
    rm -rf "$fresh"
    trap - EXIT
    # The SBOM names the commit, and the packages take its time; the root
    # has no git.
    PELLIX_COMMIT=$(git -C "$root" rev-parse HEAD)
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct HEAD)
    export PELLIX_COMMIT SOURCE_DATE_EPOCH
    exec "$root/scripts/buildroot.sh" run sh "$root/scripts/test-windows.sh"
fi

# ---- inside the Debian 13 build root ----
PELLIX_QT_MINGW=$(sh "$root/scripts/qt-mingw.sh")
export PELLIX_QT_MINGW
say "Qt for Windows: $PELLIX_QT_MINGW"

say "the Windows build and its tests under Wine"
"$root/scripts/build.sh" windows
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The summary decides: a pipe gives tee's status, not ctest's.
# A test under Wine has been seen, rarely and with the cores busy, to finish
# every check and then not end (its process stalls on the way out, also at
# commits before the window's current code): a time-out is tried once more.
# A test that fails, or times out twice, still fails the run.
ctest --preset windows --parallel "$(nproc)" --repeat after-timeout:2 2>&1 | tee "$log"
summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no test summary")
grep -q '^100% tests passed' "$log" || {
    say "the tests failed under Wine: $summary" >&2
    exit 1
}

say "the Windows packages, and the .deb made on Debian 12 on Debian 13, as users meet them"
cpack --preset windows
xvfb-run -a -s '-screen 0 1280x1024x24' sh -c '
    sh "$1/scripts/lib/check-windows-packages.sh" "$1/build-windows" &&
        sh "$1/scripts/lib/check-windows-upgrades.sh" "$1/build-windows" &&
        sh "$1/scripts/lib/check-deb.sh" "$1"/build-release/*.deb "$1/build-release/package-facts.sh"
' sh "$root"

say "the SBOM of the packages, against them and their notices"
# shellcheck source=/dev/null
. "$root/build-windows/package-facts.sh"
windows=$root/build-windows/$PELLIX_PACKAGE_NAME-$PELLIX_VERSION
deb=$(echo "$root/build-release/${PELLIX_PACKAGE_NAME}_${PELLIX_VERSION}_"*.deb)
sh "$root/packaging/sbom.sh" "$windows.spdx" \
    "$root/build-windows/package-facts.sh" "$PELLIX_QT_MINGW" "$deb" "$windows-win64.zip" "$windows-win64.exe"
sh "$root/scripts/lib/check-sbom.sh" "$windows.spdx" "$windows-win64.zip" \
    "$root/build-windows/packaging/THIRD-PARTY-NOTICES.txt" "$deb"

say "signing: a throwaway certificate signs the packages, and a program, which still runs"
sh "$root/scripts/lib/check-signed-packages.sh" "$root/build-windows"
# The simulator ends by itself; it needs only the compiler's runtime.
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
pthreads=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
WINEPATH="Z:$runtime;Z:$pthreads" sh "$root/scripts/lib/check-signing.sh" \
    "$root/build-windows/bin/pellix_flash.exe" --run --version

echo "$summary"
