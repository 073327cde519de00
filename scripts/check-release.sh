#!/bin/sh
# Checks the files of a release, as scripts/release.sh made them or as they
# were downloaded, the way their users meet them:
#   check-release.sh [--failed LIST] DIR
#
#   SHA256SUMS        lists every file of DIR, and every file has its sum; a
#                     file that differs stops the check here, as the others
#                     would check what was not released
#   the apt repository
#   and the .deb      on a fresh, bare Debian 12 and a fresh, bare Debian 13,
#                     the repository served on 127.0.0.1 (scripts/apt/check-apt.sh):
#                     a Packages index changed after signing, a .deb
#                     replaced, another key's signature and none at all
#                     refused; the version before installed from its
#                     repository as the README says, and upgraded to this
#                     one by unattended-upgrade and by apt-get upgrade, apt
#                     resolving all that it depends on from scratch; looked
#                     at as menus and software centres see it, started from
#                     its menu entry, a whole run made in it with the
#                     simulator of this clone, on X11 and on a Wayland
#                     desktop, removed and purged, leaving nothing behind
#                     (scripts/packages/root/check-fresh-deb.sh); the
#                     machine's own packages are left as they are
#   both .debs        lintian, without an error or a warning
#                     (scripts/packages/check-lintian.sh)
#   the arm64 .deb    the files of the amd64 one, each the same but the
#                     program, which is an arm64 one; the same packages
#                     depended on (installed and run on emulated arm64
#                     systems by scripts/arm64/check-arm64.sh, which takes longer)
#   the ZIP           its exact files, every DLL import, the third-party
#   the installer     notices against the Qt it carries, the unpacked ZIP and
#                     the installed program starting and ending, the silent
#                     uninstall (scripts/windows/root/check-windows-packages.sh); the
#                     installer over the version before it, into a folder
#                     of the user's, twice, over one whose uninstaller fails,
#                     and the uninstall, for all users and for one user, and
#                     from one scope to the other; the winget manifests
#                     against what it installs (scripts/windows/root/check-windows-upgrades.sh)
#   the SBOM          against every file of the ZIP and the .deb, the build
#                     record and the versions that the notices name
#                     (scripts/sbom/root/sbom.py check); its CycloneDX form
#                     valid against CycloneDX 1.6's schema, and the very
#                     document that the SPDX one gives
#   the Qt source     a whole Debian source package, the one the notices name
#   the signatures    when DIR has them (*.sig): the installer and the ZIP's
#                     program verify against PELLIX_SIGN_CAFILE (default: the
#                     trusted certificates of Debian's ca-certificates), and
#                     each detached signature is the one its file carries
#
# Run on a Debian 12 machine as root, from a clone at the release's commit
# (like scripts/verify-release.sh): the Windows checks run in the Debian 13
# build root (scripts/packages/root/check-release.sh), with the Qt for Windows that
# the packages carry, and the older installer for the upgrade cases is made
# from that commit's windows-release build (built if it is missing). Every
# check runs, also after one failed; the end names each file that failed and
# why, and LIST, where given, gets their names, a line each. Exits 0 only if
# all passed.
#
#   check-release.sh --help   prints this text and does nothing else
set -eu
# shellcheck source=lib/help.sh
. "$(dirname "$0")/lib/help.sh"
PROG=check-release
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/messages.sh
. "$root/scripts/lib/messages.sh"

list=
if [ "${1:-}" = --failed ] && [ $# -ge 2 ]; then
    list=$(realpath -m "$2")
    shift 2
fi
[ $# -eq 1 ] || fail "usage: check-release.sh [--failed LIST] DIR"
[ -d "$1" ] || fail "no folder $1"
dir=$(cd "$1" && pwd)
[ "$(id -u)" -eq 0 ] || fail "needs root, to install the .deb and for the build root"
[ -f "$dir/SHA256SUMS" ] || fail "$dir has no SHA256SUMS: not a release folder"
"$root/scripts/install-deps.sh" windows

# The folder that the build root sees: one of this repository's, where the
# files are copied for its part; a run's own, so that checks of two
# releases may run at once.
work=$(mktemp -d "$root/build-check-release.XXXXXX")
mkdir -p "$work/files"
# finish: the names of the files that failed into LIST; the work goes.
finish() {
    [ -z "$list" ] || [ ! -f "$work/failed" ] || sed 's/: .*//' "$work/failed" | LC_ALL=C sort -u >"$list"
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' HUP INT TERM
: >"$work/failed"

# failed FILE WHY: notes that FILE failed, and why, for the end.
failed() {
    printf '%s: %s\n' "$1" "$2" >>"$work/failed"
    warn "FAIL: $1: $2"
}

# ---- SHA256SUMS ----
# By their paths in DIR: the apt repository is a tree.
listed=$(sed -n 's/^[0-9a-f]\{64\}  //p' "$dir/SHA256SUMS" | LC_ALL=C sort)
present=$(find "$dir" -type f ! -path "$dir/SHA256SUMS" -printf '%P\n' | LC_ALL=C sort)
for name in $(printf '%s\n%s\n' "$listed" "$present" | LC_ALL=C sort -u); do
    if [ ! -f "$dir/$name" ]; then
        failed "$name" "listed in SHA256SUMS, but not in $dir"
    elif ! printf '%s\n' "$listed" | grep -qxF "$name"; then
        failed "$name" "not listed in SHA256SUMS"
    elif ! (cd "$dir" && awk -v name="$name" 'substr($0, 67) == name' SHA256SUMS | sha256sum -c --status -); then
        failed "$name" "its SHA-256 is not the one in SHA256SUMS: the file was changed"
    fi
done
[ -n "$listed" ] || failed SHA256SUMS "lists no file"
if [ -s "$work/failed" ]; then
    warn "the files are not those that SHA256SUMS lists; nothing else is checked:"
    sed 's/^/    /' "$work/failed" >&2
    exit 1
fi
say "SHA256SUMS: all $(printf '%s\n' "$listed" | wc -l) files as listed"

# ---- what the files are ----
# The facts (names, version, window title) are those of this clone's
# commit; the release must be of the same version.
cmake --preset release -B "$work/facts" >"$work/facts.log" 2>&1 || {
    cat "$work/facts.log" >&2
    fail "could not configure this clone to read its package facts"
}
facts=$work/facts/package-facts.sh
# shellcheck source=/dev/null # written by CMake
. "$facts"
base=$PELLIX_PACKAGE_NAME-$PELLIX_VERSION
deb=${PELLIX_PACKAGE_NAME}_${PELLIX_VERSION}_amd64.deb
arm64_deb=${PELLIX_PACKAGE_NAME}_${PELLIX_VERSION}_arm64.deb
for name in "$deb" "$arm64_deb" "$base-win64.zip" "$base-win64.exe" "$base-qt-source.tar.xz" "$base.spdx" "$base.cdx.json" "$base.buildinfo"; do
    [ -f "$dir/$name" ] || fail "no $name in $dir: is this clone at the release's commit?"
done
cp -R "$dir"/* "$work/files/"
sh "$root/scripts/packages/deb-files.sh" "$facts" >"$work/expected-files"

# ---- lintian ----
for name in "$deb" "$arm64_deb"; do
    sh "$root/scripts/packages/check-lintian.sh" "$work/files/$name" || failed "$name" "lintian found errors or warnings (above)"
done

# ---- the apt repository and the .deb, on fresh Debian 12 and 13 ----
# The simulator of this clone stands in for the maker's flasher; it needs
# only the C++ runtime, which a bare system has.
cmake --build "$work/facts" --target pellix_flash >"$work/simulator.log" 2>&1 || {
    cat "$work/simulator.log" >&2
    fail "could not build the simulator"
}
say "the .deb from the apt repository, on a fresh Debian 12 and a fresh Debian 13"
"$root/scripts/apt/check-apt.sh" "$work/files" "$facts" "$work/facts/bin/pellix_flash" debian12 debian13 ||
    failed "$deb" "its apt repository, or the package installed from it, failed on a fresh Debian 12 or 13 (above)"

# ---- the arm64 .deb, against the amd64 one ----
say "the arm64 .deb, against the amd64 one"
dpkg-deb -x "$work/files/$deb" "$work/amd64"
dpkg-deb -x "$work/files/$arm64_deb" "$work/arm64"
program=usr/bin/$PELLIX_EXECUTABLE_NAME
# names DEB FIELD: the packages that FIELD of DEB names, sorted.
names() {
    dpkg-deb -f "$1" "$2" | sed 's/[,|]/\n/g' | sed 's/^ *//; s/[ (:].*//' | sed '/^$/d' | LC_ALL=C sort -u
}
if [ "$(dpkg-deb -f "$work/files/$arm64_deb" Architecture)" != arm64 ]; then
    failed "$arm64_deb" "is not for arm64"
elif ! sh "$root/scripts/packages/deb-files.sh" "$facts" "$work/files/$arm64_deb" >"$work/arm64-files" ||
    ! cmp -s "$work/arm64-files" "$work/expected-files"; then
    failed "$arm64_deb" "holds other files than expected: $(tr '\n' ' ' <"$work/arm64-files")"
elif ! diff -r -x "$PELLIX_EXECUTABLE_NAME" "$work/amd64" "$work/arm64" >"$work/arm64.diff"; then
    failed "$arm64_deb" "its desktop files differ from the amd64 package's: $(head -c 300 "$work/arm64.diff")"
elif ! readelf -h "$work/arm64/$program" | grep -q 'Machine: *AArch64'; then
    failed "$arm64_deb" "its program is not an arm64 program"
elif [ "$(names "$work/files/$arm64_deb" Depends)" != "$(names "$work/files/$deb" Depends)" ]; then
    failed "$arm64_deb" "depends on other packages than the amd64 one: $(dpkg-deb -f "$work/files/$arm64_deb" Depends)"
else
    say "$arm64_deb: the files of $deb, each the same but the arm64 program; the same dependencies"
fi
rm -rf "$work/amd64" "$work/arm64"

# ---- the rest, in the Debian 13 build root ----
say "the Windows packages, the SBOM, the Qt source and the signatures, in the build root"
"$root/scripts/buildroot.sh" run sh "$root/scripts/packages/root/check-release.sh" "$work/files" "$facts" "$work/failed" ||
    [ -s "$work/failed" ] || failed "(build root)" "its checks ended early (above)"

if [ -s "$work/failed" ]; then
    warn "FAIL: these files failed their checks:"
    sed 's/^/    /' "$work/failed" >&2
    exit 1
fi
say "PASS: every file of $dir"
