#!/bin/sh
# The arm64 .deb of a release, cross-built inside the arm64 build root
# (Debian 12 with arm64 beside it) against Debian 12's Qt, as the amd64 one
# is built on Debian 12, so that both install on Debian 12 and 13:
#   buildroot.sh --root arm64 run sh scripts/arm64/root/release-arm64.sh
# Run by scripts/release.sh, with SOURCE_DATE_EPOCH set. Leaves in
# build-arm64-release/ the .deb, checked for its files and its protections,
# and arm64-environment, the root's paragraph of the release's build record.
set -eu
PROG=release-arm64
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
# shellcheck source=../../lib/messages.sh
. "$root/scripts/lib/messages.sh"
# shellcheck source=../../lib/conditions.sh
. "$root/scripts/lib/conditions.sh"
[ -f /.pellix-root ] || fail "runs inside the arm64 build root: scripts/release.sh starts it there"
: "${SOURCE_DATE_EPOCH:?the time of the commit}"
cd "$root"
conditions "in the arm64 root"
umask 022

build=$root/build-arm64-release
rm -rf "$build"
cmake --workflow --preset package-arm64 >"$root/build-arm64-release.log" 2>&1 || {
    tail -40 "$root/build-arm64-release.log" >&2
    fail "the arm64 package did not build; the whole log is build-arm64-release.log"
}
rm -f "$root/build-arm64-release.log"
facts=$build/package-facts.sh
# shellcheck source=/dev/null # written by CMake
. "$facts"
deb=$build/${PELLIX_PACKAGE_NAME}_${PELLIX_VERSION}_arm64.deb
[ -f "$deb" ] || fail "no $deb"
[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "$deb is not for arm64"

sh "$root/scripts/packages/deb-files.sh" "$facts" "$deb" >"$build/files"
sh "$root/scripts/packages/deb-files.sh" "$facts" >"$build/expected"
diff -u "$build/expected" "$build/files" || fail "the arm64 package holds other files than expected"
rm -f "$build/files" "$build/expected"
dpkg-deb -x "$deb" "$build/unpacked"
file -b "$build/unpacked/usr/bin/$PELLIX_EXECUTABLE_NAME" | grep -q 'ARM aarch64' ||
    fail "the arm64 package's program is not an arm64 program"
"$root/scripts/hardening/elf_hardening.py" "$build/unpacked/usr/bin/$PELLIX_EXECUTABLE_NAME" "$build" ||
    fail "the arm64 package's program is not hardened"
rm -rf "$build/unpacked"
"$root/scripts/record/build_record.py" environment arm64-root >"$build/arm64-environment"
say "$deb: Depends: $(dpkg-deb -f "$deb" Depends)"
