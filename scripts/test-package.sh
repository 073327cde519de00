#!/bin/sh
# Builds the .deb the documented way (scripts/package.sh), checks its contents
# and dependencies, installs it with apt-get, checks what menus and software
# centres see, starts the installed program from its menu entry on a virtual
# display and closes it with Alt+X. The package is removed again afterwards
# unless it was installed before. Also compiles the Windows installer's NSIS
# script, the one part of the Windows packaging that can run here.
# Needs root (or sudo), like install-deps.sh.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/apt.sh"

fail() {
    echo "test-package: FAIL: $*" >&2
    exit 1
}

log=$(mktemp)
"$root/scripts/package.sh" >"$log" 2>&1 || { cat "$log"; rm -f "$log"; fail "building the package failed"; }
rm -f "$log"
. "$root/build-release/package-facts.sh"
app_id=$PELLIX_APP_ID
exe=/usr/bin/$PELLIX_EXECUTABLE_NAME
package=$PELLIX_PACKAGE_NAME
set -- "$root"/build-release/"$package"_*_amd64.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb in build-release/, found: $*"
deb=$1
echo "test-package: $deb"

work=$(mktemp -d)
installed_before=no
is_installed "$package" && installed_before=yes
cleanup() {
    rm -rf "$work"
    if [ "$installed_before" = no ]; then
        $SUDO apt-get remove --purge -y -qq "$package" >/dev/null 2>&1 || true
    fi
}
trap cleanup EXIT

# Contents: exactly the front-end and its desktop files; never a simulator
# where the maker's flasher belongs.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort >"$work/files"
sort >"$work/expected" <<LIST
usr/bin/$PELLIX_EXECUTABLE_NAME
usr/share/applications/$app_id.desktop
usr/share/doc/$package/changelog.gz
usr/share/doc/$package/copyright
usr/share/icons/hicolor/128x128/apps/$app_id.png
usr/share/icons/hicolor/256x256/apps/$app_id.png
usr/share/icons/hicolor/32x32/apps/$app_id.png
usr/share/icons/hicolor/48x48/apps/$app_id.png
usr/share/icons/hicolor/64x64/apps/$app_id.png
usr/share/man/man1/$PELLIX_EXECUTABLE_NAME.1.gz
usr/share/metainfo/$app_id.metainfo.xml
LIST
diff -u "$work/expected" "$work/files" || fail "the package holds other files than expected"

# Dependencies: every library the program links comes from a package that
# Depends names, and so does Qt's display plugin, which no linker sees.
depends=$(dpkg-deb -f "$deb" Depends)
echo "test-package: Depends: $depends"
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

# The Windows installer cannot be built here, but its NSIS script can: the
# settings it is made from (icon, licence page, Start-menu entry) must at
# least compile with makensis.
cpack --config "$root/build-release/CPackConfig.cmake" -G NSIS -B "$work/nsis" >"$work/nsis.log" 2>&1 ||
    { cat "$work/nsis.log"; fail "the NSIS installer script does not compile"; }

# Installed the way a user installs it.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
is_installed "$package" || fail "the package did not install"
[ "$(command -v "$PELLIX_EXECUTABLE_NAME")" = "$exe" ] || fail "$PELLIX_EXECUTABLE_NAME on PATH is not $exe"

# What menus and software centres read.
desktop=/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
    fail "appstreamcli rejects the metainfo"
appstreamcli refresh-cache --force >/dev/null 2>&1 || true
appstreamcli get "$app_id" | grep -q '^Icon: '"$app_id" || fail "the software catalogue does not list $app_id with its icon"
[ -f "/usr/share/icons/hicolor/48x48/apps/$app_id.png" ] || fail "no menu-sized icon"

# Started as the menu starts it, on a virtual display, then closed with
# Alt+X: it must be the installed program, show its window, and exit with 0.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = "$PELLIX_EXECUTABLE_NAME" ] || fail "unexpected Exec line: $exec_line"
QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1024x768x24' \
    sh "$root/scripts/lib/start-installed.sh" "$exec_line" "$exe" \
    "Kelvora  –  Pellix Flasher  v$PELLIX_VERSION" "$PELLIX_EXECUTABLE_NAME" ||
    fail "the installed program did not start and close as expected"
echo "test-package: PASS"
