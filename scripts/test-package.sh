#!/bin/sh
# Builds the .deb the documented way (scripts/package.sh) and checks its
# contents, dependencies and hardening; then, on a virtual display, installs it with
# apt-get, checks what menus and software centres see, starts the installed
# program from its menu entry, closes it with Alt+X and removes the package
# again (scripts/lib/check-deb.sh); then once more over a planted package of
# the same name and version whose program is not the real one, which the
# check must replace, test and put back. Needs root (or sudo), like
# install-deps.sh.
set -eu
PROG=test-package
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/messages.sh
. "$root/scripts/lib/messages.sh"
# shellcheck source=lib/apt.sh
. "$root/scripts/lib/apt.sh"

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
sh "$root/scripts/lib/deb-files.sh" "$root/build-release/package-facts.sh" "$deb" >"$work/files"
sh "$root/scripts/lib/deb-files.sh" "$root/build-release/package-facts.sh" >"$work/expected"
diff -u "$work/expected" "$work/files" || fail "the package holds other files than expected"

# Dependencies: every library the program links comes from a package that
# Depends names, and so does Qt's display plugin, which no linker sees.
depends=$(dpkg-deb -f "$deb" Depends)
say "Depends: $depends"
has_dependency() {
    echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$1"
}
has_dependency qt6-qpa-plugins || fail "Depends lacks qt6-qpa-plugins"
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
sh "$root/scripts/lib/check-elf-hardening.sh" "$work/root$exe" "$root/build-release" ||
    fail "the packaged program is not hardened"

# Installed, looked at and started the way a user does, on a virtual display.
xvfb-run -a -s '-screen 0 1024x768x24' \
    sh "$root/scripts/lib/check-deb.sh" "$deb" "$root/build-release/package-facts.sh" ||
    fail "the installed package did not pass its checks"
! is_installed "$package" || fail "the check left $package installed"

# Over a package of the same name and version that is installed already,
# whose program only fails: the check must test the real one, and leave the
# planted one installed, as it found it.
dpkg-deb -R "$deb" "$work/planted"
printf '#!/bin/sh\nexit 3\n' >"$work/planted$exe"
(cd "$work/planted" && find usr -type f -exec md5sum {} + >DEBIAN/md5sums)
dpkg-deb -b "$work/planted" "$work/planted.deb" >/dev/null
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$work/planted.deb" >/dev/null
trap '$SUDO apt-get remove --purge -y -qq "$package" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
xvfb-run -a -s '-screen 0 1024x768x24' \
    sh "$root/scripts/lib/check-deb.sh" "$deb" "$root/build-release/package-facts.sh" ||
    fail "the package did not pass its checks over a planted one of its version"
cmp -s "$exe" "$work/planted$exe" || fail "the check did not put back the package that was installed before it"
$SUDO apt-get remove --purge -y -qq "$package" >/dev/null
say "over a planted package of its version: the real one tested, the planted one put back"
say PASS
