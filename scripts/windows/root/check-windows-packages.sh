#!/bin/sh
# Checks the Windows packages of a release (or of a cross build) the way a
# Windows user meets them, each part in a fresh Wine prefix:
#   check-windows-packages.sh FACTS ZIP INSTALLER
#
#   zip        the ZIP holds exactly the expected files (never a flasher), and
#              every DLL that a program file in it imports is either in the
#              folder or part of Windows
#   zip-run    the ZIP unpacked into an empty folder starts without WINEPATH,
#              on Qt's windows platform, shows its window, loads its DLLs and
#              plugins from that folder only, and ends with exit code 0 after
#              Alt+X
#   installer  the installer asks for no rights as it starts (its manifest
#              says asInvoker); it runs silently, puts the program under Program
#              Files with a Start-menu shortcut and an uninstall entry; the
#              installed program starts and ends the same way; the silent
#              uninstaller leaves none of it behind
#
# Called by scripts/packages/root/check-release.sh inside the build root, on the X
# display that it provides, with PELLIX_QT_MINGW the Qt that the packages
# carry. The names come from FACTS, a build's package-facts.sh.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
CHECK=check-windows-packages
. "$here/windows-check.sh"
. "$here/../../lib/window.sh"

[ $# -eq 3 ] || fail "usage: check-windows-packages.sh FACTS ZIP INSTALLER"
[ -n "${DISPLAY:-}" ] || fail "needs an X display"
[ -n "${PELLIX_QT_MINGW:-}" ] || fail "PELLIX_QT_MINGW names no Qt (scripts/qt-mingw.sh prints it)"
read_facts "$1"
zip=$2
installer=$3
[ -f "$zip" ] || fail "no ZIP $zip"
[ -f "$installer" ] || fail "no installer $installer"
objdump=x86_64-w64-mingw32-objdump

only_the_package
open_work

# show_window EXE LOG: starts EXE (a Unix path) in Wine, waits for its main
# window, closes it with Alt+X and expects it to end with exit code 0. Wine's
# list of the DLLs it loaded goes to LOG.
show_window() {
    WINEDEBUG=-all,+loaddll "$wine" "$1" 2>"$2" &
    _pid=$!
    if ! _win=$(find_window "^$PELLIX_WINDOW_TITLE\$"); then
        kill "$_pid" 2>/dev/null || true
        wineserver -k || true
        echo "no window named '$PELLIX_WINDOW_TITLE' within 90 s" >&2
        return 1
    fi
    say "  window $_win: $(xwininfo -id "$_win" | sed -n 's/^ *-geometry //p')"
    close_window "$_win" "$_pid" || { wineserver -k || true; return 1; }
    # Wine's own processes end after the program's; the prefix may go then.
    wineserver -w
}

# The Qt plugins that the packages carry and the program loads: the Windows
# display, the native look of the widgets, the reader of the .ico window icon.
PLUGINS="platforms/qwindows.dll styles/qmodernwindowsstyle.dll imageformats/qico.dll"

# lower TEXT: TEXT in lower case; Windows file names ignore case.
lower() {
    printf '%s\n' "$1" | tr '[:upper:]' '[:lower:]'
}

# check_loaded LOG DIR: the program's own DLLs (all that Wine did not supply
# itself) came from the Windows folder DIR, and Qt loaded the plugins that
# the package carries for it.
check_loaded() {
    # shellcheck disable=SC1003 # a backslash, not an escaped quote
    dir=$(lower "$2" | tr '\\' '/')
    sed -n 's/.*Loaded L"\(.*\)" at [0-9A-Fa-f]*: native$/\1/p' "$1" |
        sed 's/\\\\/\//g' | tr '[:upper:]' '[:lower:]' >"$work/native"
    [ -s "$work/native" ] || fail "Wine's log names no DLL of the program's own: $(head -3 "$1")"
    while read -r dll; do
        case "$dll" in
        "$dir"/*) ;;
        *) fail "the program loaded $dll, from outside $2" ;;
        esac
    done <"$work/native"
    for plugin in $PLUGINS; do
        grep -qx "$dir/bin/$plugin" "$work/native" || fail "the program did not load $plugin from its folder"
    done
    say "  loaded from the folder: $(sed "s|^$dir/||" "$work/native" | tr '\n' ' ')"
}

# What both packages hold, relative to the folder they install into.
{
    cat <<LIST
LICENSE.txt
THIRD-PARTY-NOTICES.txt
bin/$exe_name
bin/Qt6Core.dll
bin/Qt6Gui.dll
bin/Qt6Widgets.dll
bin/libgcc_s_seh-1.dll
bin/libstdc++-6.dll
bin/libwinpthread-1.dll
licenses/Qt/GPL-3.0-only.txt
licenses/Qt/LGPL-3.0-only.txt
LIST
    for plugin in $PLUGINS; do echo "bin/$plugin"; done
} | LC_ALL=C sort >"$work/expected"

# file_list DIR: the files under DIR, relative to it, sorted.
file_list() {
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# no_flasher DIR: a package must never put a flasher where the maker's belongs.
no_flasher() {
    found=$(find "$1" -iname 'pellix_flash*' -o -iname '*simulator*')
    [ -z "$found" ] || fail "a flasher or simulator in the package: $found"
}

# ---- zip: contents and imports ----
started=$(date +%s)
say "zip: $zip ($(stat -c %s "$zip") bytes)"
new_prefix zip
unzip -q "$zip" -d "$work/unpacked"
set -- "$work"/unpacked/*
{ [ $# -eq 1 ] && [ -d "$1" ]; } || fail "the ZIP does not hold one top folder: $*"
zip_root=$1
no_flasher "$zip_root"
file_list "$zip_root" >"$work/zip-files"
diff -u "$work/expected" "$work/zip-files" || fail "the ZIP holds other files than expected"
say "  files as expected: $(wc -l <"$work/expected") files, no flasher"
"$here/../../sbom/root/sbom.py" check-notices "$zip_root/THIRD-PARTY-NOTICES.txt" "$PELLIX_QT_MINGW" "$work/covered" ||
    fail "the third-party notices miss what the shipped Qt holds"
say "  THIRD-PARTY-NOTICES.txt covers all $(wc -l <"$work/covered") third-party packages of the shipped Qt"

"$objdump" -p "$zip_root/bin/$exe_name" >"$work/objdump"
grep -q '^Magic.*020b' "$work/objdump" || fail "$exe_name is no 64-bit program"
grep -q '^Subsystem.*Windows GUI' "$work/objdump" || fail "$exe_name is no GUI program (it would open a console)"

find "$WINEPREFIX/drive_c/windows/system32" -mindepth 1 -maxdepth 1 -printf '%f\n' |
    tr '[:upper:]' '[:lower:]' >"$work/system-dlls"
find "$zip_root/bin" -mindepth 1 -maxdepth 1 -printf '%f\n' | tr '[:upper:]' '[:lower:]' >"$work/folder-dlls"
find "$zip_root" -type f \( -iname '*.exe' -o -iname '*.dll' \) | LC_ALL=C sort >"$work/programs"
while read -r program; do
    name=${program#"$zip_root"/}
    "$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' >"$work/imports"
    [ -s "$work/imports" ] || fail "$name imports no DLL at all?"
    own=""
    system=0
    while read -r dll; do
        dll_lower=$(lower "$dll")
        if grep -qxF "$dll_lower" "$work/folder-dlls"; then
            own="$own $dll"
        elif grep -qxF "$dll_lower" "$work/system-dlls"; then
            system=$((system + 1))
        else
            case "$dll_lower" in
            api-ms-win-* | ext-ms-win-*) system=$((system + 1)) ;;
            *) fail "$name imports $dll, which is neither in bin/ nor part of Windows" ;;
            esac
        fi
    done <"$work/imports"
    say "  $name imports${own:- no DLL of the folder} + $system of Windows"
done <"$work/programs"
say "zip: PASS ($(($(date +%s) - started)) s)"

# ---- zip-run: the unpacked folder starts and ends on its own ----
started=$(date +%s)
new_prefix zip-run
mkdir "$work/empty"
unzip -q "$zip" -d "$work/empty"
run_root=$(find "$work/empty" -mindepth 1 -maxdepth 1 -type d)
say "zip-run: wine $run_root/bin/$exe_name, no WINEPATH, no QT_QPA_PLATFORM"
show_window "$run_root/bin/$exe_name" "$work/zip-run.log" ||
    fail "the program of the unpacked ZIP did not show its window and end after Alt+X"
check_loaded "$work/zip-run.log" "z:$run_root"
say "zip-run: PASS ($(($(date +%s) - started)) s)"

# ---- installer: install, start, uninstall ----
started=$(date +%s)
say "installer: $installer ($(stat -c %s "$installer") bytes, $("$objdump" -f "$installer" | sed -n 's/.*file format //p'))"
# It asks for no rights as it starts: installing for the user alone needs
# none, and for all users it asks once that scope is chosen.
level=$(/usr/bin/python3 "$here/execution-level.py" "$installer") || fail "could not read the installer's manifest"
[ "$level" = asInvoker ] || fail "the installer's manifest asks for $level, not asInvoker"
say "  its manifest asks for no rights as it starts (asInvoker)"
new_prefix installer
program_files="$WINEPREFIX/drive_c/Program Files"
install_dir="$program_files/$PELLIX_APP_NAME"
"$wine" "$installer" /S || fail "the silent installer failed (exit code $?)"
wineserver -w

[ -f "$install_dir/bin/$exe_name" ] || fail "nothing installed in $install_dir: $(ls "$program_files" "$program_files (x86)" 2>&1)"
no_flasher "$install_dir"
file_list "$install_dir" >"$work/installed-files"
echo Uninstall.exe | LC_ALL=C sort -m - "$work/expected" >"$work/expected-installed"
diff -u "$work/expected-installed" "$work/installed-files" || fail "the installer put other files in place than expected"
say "  installed in C:\\Program Files\\$PELLIX_APP_NAME: the ZIP's files and Uninstall.exe"

shortcuts=$(find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/*' -name '*.lnk' | LC_ALL=C sort)
shortcut=$(echo "$shortcuts" | grep -F "/$PELLIX_APP_NAME/$PELLIX_APP_NAME.lnk") ||
    fail "no Start-menu shortcut $PELLIX_APP_NAME\\$PELLIX_APP_NAME.lnk; shortcuts: $shortcuts"
# A shortcut keeps its target's path in 8-bit and in 16-bit characters.
{ strings "$shortcut" && strings -e l "$shortcut"; } >"$work/shortcut"
grep -qiF "$PELLIX_APP_NAME\\bin\\$exe_name" "$work/shortcut" ||
    fail "the shortcut does not start bin\\$exe_name: $(tr '\n' ' ' <"$work/shortcut")"
say "  Start-menu shortcut: ${shortcut#"$WINEPREFIX"/}"

# The uninstall entry, where Windows's list of programs finds it.
uninstall_key=$(awk -v name="\"DisplayName\"=\"$PELLIX_APP_NAME " '/^\[/ { key = $0; sub(/\] [0-9]+$/, "]", key) }
    index($0, name) == 1 { print key }' "$WINEPREFIX/system.reg")
# shellcheck disable=SC1003 # backslashes, not escaped quotes
case "$uninstall_key" in
*'\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\'*) ;;
*) fail "no uninstall entry named $PELLIX_APP_NAME in the registry (found: '$uninstall_key')" ;;
esac
case "$uninstall_key" in
*Wow6432Node*) fail "the uninstall entry is in the 32-bit view of the registry: $uninstall_key" ;;
esac
say "  uninstall entry: $uninstall_key"

say "installer: wine C:\\Program Files\\$PELLIX_APP_NAME\\bin\\$exe_name"
show_window "$install_dir/bin/$exe_name" "$work/installed-run.log" ||
    fail "the installed program did not show its window and end after Alt+X"
check_loaded "$work/installed-run.log" "c:\\program files\\$PELLIX_APP_NAME"

"$wine" "$install_dir/Uninstall.exe" /S || fail "the silent uninstaller failed (exit code $?)"
# The uninstaller runs on from a copy of itself and returns at once.
wineserver -w
[ ! -e "$install_dir" ] || fail "the uninstaller left $install_dir behind: $(file_list "$install_dir" | tr '\n' ' ')"
left=$(find "$WINEPREFIX/drive_c" -path '*/Start Menu/*' -iname "*$PELLIX_APP_NAME*")
[ -z "$left" ] || fail "the uninstaller left the Start menu's $left behind"
left=$(grep -i -F -e "$PELLIX_APP_NAME" -e "$PELLIX_VENDOR_COMPANY" "$WINEPREFIX/system.reg" || true)
[ -z "$left" ] || fail "the uninstaller left registry entries behind: $left"
say "  uninstalled: no folder, shortcut or registry entry left"
say "installer: PASS ($(($(date +%s) - started)) s)"
say "PASS"
