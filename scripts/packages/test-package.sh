#!/bin/sh
# Builds the .deb the documented way (scripts/package.sh) and checks its
# contents, dependencies and hardening. The machine's own packages are left
# as they are: the release check installs the package, on fresh Debian 12
# and 13 systems (scripts/check-release.sh).
set -eu
# shellcheck source=../lib/help.sh
. "$(dirname "$0")/../lib/help.sh"
PROG=test-package
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../lib/messages.sh
. "$root/scripts/lib/messages.sh"

log=$(mktemp)
"$root/scripts/package.sh" >"$log" 2>&1 || { cat "$log"; rm -f "$log"; fail "building the package failed"; }
rm -f "$log"
# shellcheck source=/dev/null # written by CMake
. "$root/build-release/package-facts.sh"
exe=/usr/bin/$PELLIX_EXECUTABLE_NAME
package=$PELLIX_PACKAGE_NAME
set -- "$root"/build-release/"$package"_*_amd64.deb
{ [ $# -eq 1 ] && [ -f "$1" ]; } || fail "expected one .deb in build-release/, found: $*"
deb=$1
say "$deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Contents: exactly the front-end and its desktop files.
sh "$root/scripts/packages/deb-files.sh" "$root/build-release/package-facts.sh" "$deb" >"$work/files"
sh "$root/scripts/packages/deb-files.sh" "$root/build-release/package-facts.sh" >"$work/expected"
diff -u "$work/expected" "$work/files" || fail "the package holds other files than expected"

# Dependencies: every library the program links comes from a package that
# Depends names, and so does Qt's display plugin, which no linker sees.
depends=$(dpkg-deb -f "$deb" Depends)
say "Depends: $depends"
# names RELATIONS PACKAGE: whether a relation field's value names PACKAGE.
names() {
    echo "$1" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$2"
}
has_dependency() {
    names "$depends" "$1"
}
has_dependency qt6-qpa-plugins || fail "Depends lacks qt6-qpa-plugins"
# On a Wayland desktop the window is a Wayland one when Qt's plugin is there.
recommends=$(dpkg-deb -f "$deb" Recommends)
names "$recommends" qt6-wayland || fail "Recommends lacks qt6-wayland: $recommends"
dpkg-deb -x "$deb" "$work/root"
needed=$(readelf -d "$work/root$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "the packaged program links no libraries at all?"
ldd "$work/root$exe" >"$work/ldd"
for name in $needed; do
    lib=$(awk -v n="$name" '$1 == n && $2 == "=>" { print $3 }' "$work/ldd")
    [ -n "$lib" ] || fail "$name is not found on this system"
    owner=""
    for path in "$lib" "$(realpath "$lib")" "${lib#/usr}" "/usr$lib"; do
        owner=$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1) && [ -n "$owner" ] && break
    done
    [ -n "$owner" ] || fail "no package owns $lib"
    has_dependency "$owner" || fail "$name comes from $owner, which Depends does not name"
done

# Protected as Debian's own packages are.
"$root/scripts/hardening/elf_hardening.py" "$work/root$exe" "$root/build-release" ||
    fail "the packaged program is not hardened"

say PASS
