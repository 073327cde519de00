#!/bin/sh
# Checks that the Windows installer replaces an installed version in place,
# for all users and for one user alone, the way a Windows user meets it, and
# that the winget manifests of the installer, where given, say what it
# does:
#   check-windows-upgrades.sh BUILD_DIR INSTALLER ZIP [MANIFESTS]
#
# INSTALLER is B, the installer under test (a release's), and ZIP the ZIP of
# the same release, whose files are what B must install. A, the same program
# under the version before, is made from the CPack configuration of
# BUILD_DIR, a built tree of the same commit (given to cpack here only; the
# project's version stays as it is). Then runs each
# case of the table below in a fresh Wine prefix and looks at what a user
# sees afterwards: the program's folder on disk, its Start-menu shortcuts,
# its entry in the list of installed apps (through `reg query`), the maker's
# registry key, and the installed program starting, showing its window and
# ending after Alt+X. Prints one line per case and fails if any case failed.
# MANIFESTS is a folder with the three winget manifests (winget.py): each
# scope is installed with their switches, and what the installer wrote is
# held to them (winget.py check).
#
# Runs inside the build root on an X display, after the cross build (cpack
# needs its installed files), like check-windows-packages.sh. The names come
# from the build's package-facts.sh. Takes about three minutes on a machine
# with cores to spare: some 15 s for installer A, and about 10 s for each of
# the 19 cases (the program starting and closing is most of it).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
CHECK=check-windows-upgrades
. "$here/windows-check.sh"
. "$here/../../lib/window.sh"
# shellcheck source=../../lib/version.sh
. "$here/../../lib/version.sh"

[ $# -eq 3 ] || [ $# -eq 4 ] || fail "usage: check-windows-upgrades.sh BUILD_DIR INSTALLER ZIP [MANIFESTS]"
[ -n "${DISPLAY:-}" ] || fail "needs an X display"
read_build "$1"
[ -f "$build/CPackConfig.cmake" ] || fail "no CPackConfig.cmake in $build"
[ -f "$2" ] || fail "no installer $2"
[ -f "$3" ] || fail "no ZIP $3"
installer_B=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
zip_B=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
manifests=${4:-}
[ -z "$manifests" ] || [ -d "$manifests" ] || fail "no folder of winget manifests $manifests"
app=$PELLIX_APP_NAME
vendor=$PELLIX_VENDOR_COMPANY
version_B=$PELLIX_VERSION
version_A=$(version_before "$version_B") || fail "no version comes before $version_B"
uninstall_path='Software\Microsoft\Windows\CurrentVersion\Uninstall'
# The folders that the cases install into: the installer's own choice for
# all users, and for the user alone (mine_dir, once a prefix has its user),
# and a folder that the user names with /D=.
default_dir="C:\\Program Files\\$app"
custom_dir='C:\Tools\Pellix'

# The table: a case's name, its steps, and what a user finds after them,
# separated by bars.
#   A, B        runs installer A or B silently (/S); it must succeed
#   A/me, A/all the same for the user alone (/CurrentUser) or for all users
#               (/AllUsers); without either, the scope of the installed
#               version, else all users
#   A@custom    the same into the custom folder, named with /D=, which
#               wins over the installed version's folder
#   B!          runs installer B silently; it must stop, with exit code 2
#   E           installer B as a build for the checks makes it, which takes
#               its first run for one without administrator rights: for all
#               users it starts itself again "elevated" (under Wine, as it
#               is) and ends with that copy's exit code, and so does its
#               uninstaller
#   break       makes the installed version's uninstaller fail: a program
#               that ends with exit code 1 takes its place
#   remove      runs the quiet uninstall command that the list of installed
#               apps names
# What a user finds: the folder that holds the program, installed for all
# users (`default` or `custom`) or for the user alone (`mine`, the user's
# own folder of programs, or `custom/me`), and A or B, the version that the
# list shows; or `none`, nothing of the program's. `same` adds that the
# last step changed nothing at all.
CASES='
upgrade        | A B                | default B
custom-folder  | A@custom B         | custom B
twice          | B B                | default B same
failed-removal | A break B!         | default A same
uninstall      | A B remove         | none
moved          | A B@custom         | custom B
me-upgrade     | A/me B/me          | mine B
me-follows     | A/me B             | mine B
me-custom      | A/me@custom B      | custom/me B
me-twice       | B/me B/me          | mine B same
me-failed      | A/me break B/me!   | mine A same
me-uninstall   | A/me B/me remove   | none
me-to-all      | A/me B/all         | default B
all-to-me      | A B/me             | mine B
elevate        | E/all              | default E
elevate-failed | A break E/all!     | default A same
elevate-remove | E/all remove       | none
'

# Nothing that helps Qt or Windows find files elsewhere than in the package
# may leak in from this environment.
only_the_package
open_work

# ---- the two installers ----
started=$(date +%s)
# make_installer NAME VERSION [MAKENSIS_ARGUMENT]: makes the installer of
# VERSION in $work/NAME from the build's CPack configuration, with the names
# that cpack derives from the version given their new value too.
make_installer() {
    cpack --config "$build/CPackConfig.cmake" -G NSIS -B "$work/$1" \
        -D CPACK_PACKAGE_VERSION="$2" ${3:+-D CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS="$3"} \
        -D CPACK_PACKAGE_FILE_NAME="$PELLIX_PACKAGE_NAME-$2-win64" \
        -D CPACK_NSIS_DISPLAY_NAME="$app $2" >"$work/cpack-$1.log" 2>&1 || {
        tail -20 "$work/cpack-$1.log" >&2
        fail "cpack could not make installer $1"
    }
    [ -f "$work/$1/$PELLIX_PACKAGE_NAME-$2-win64.exe" ] || fail "cpack made no installer $1: $(ls "$work/$1")"
}
make_installer A "$version_A"
make_installer E "$version_B" -DPELLIX_TEST_ELEVATION

# installer_of NAME: installer A's or B's file; version_of NAME: its version.
installer_of() {
    case "$1" in
    A) echo "$work/A/$PELLIX_PACKAGE_NAME-$version_A-win64.exe" ;;
    B) echo "$installer_B" ;;
    E) echo "$work/E/$PELLIX_PACKAGE_NAME-$version_B-win64.exe" ;;
    *) fail "no installer $1" ;;
    esac
}
version_of() {
    case "$1" in
    A) echo "$version_A" ;;
    B | E) echo "$version_B" ;;
    *) fail "no installer $1" ;;
    esac
}

# checksums DIR: the files under DIR, relative to it, sorted, each after its
# MD5 checksum; the uninstaller left out.
checksums() {
    (cd "$1" && find . -type f ! -name Uninstall.exe | sed 's|^\./||' | LC_ALL=C sort | while read -r f; do
        printf '%s %s\n' "$(md5sum <"$f" | cut -c1-32)" "$f"
    done)
}
# What each installer must install: A, the files that cpack laid out for
# it; B, those of the release's ZIP.
staged=$work/A/_CPack_Packages/win64/NSIS/$PELLIX_PACKAGE_NAME-$version_A-win64
[ -f "$staged/bin/$exe_name" ] || fail "no $exe_name where cpack lays out the installer's files: $staged"
checksums "$staged" >"$work/payload-A"
checksums "$work/E/_CPack_Packages/win64/NSIS/$PELLIX_PACKAGE_NAME-$version_B-win64" >"$work/payload-E"
mkdir "$work/zip-B"
unzip -q "$zip_B" -d "$work/zip-B"
set -- "$work"/zip-B/*
{ [ $# -eq 1 ] && [ -d "$1" ]; } || fail "the ZIP $zip_B does not hold one top folder"
checksums "$1" >"$work/payload-B"
say "installers: A $version_A, B $version_B, $(wc -l <"$work/payload-A") files each ($(($(date +%s) - started)) s)"

# An uninstaller that fails: a Windows program that does nothing but end with
# exit code 1.
printf 'int main(void) { return 1; }\n' >"$work/fails.c"
x86_64-w64-mingw32-gcc-posix -o "$work/fails.exe" "$work/fails.c" || fail "could not build fails.exe"

# ---- what a user sees ----

# unix_path WINDOWS_PATH: the file in the prefix that a C: path names.
unix_path() {
    printf '%s\n' "$1" | sed -e 's|^[Cc]:||' -e 's|\\|/|g' -e "s|^|$WINEPREFIX/drive_c|"
}

# lower TEXT: TEXT in lower case; Windows file names ignore case.
lower() {
    printf '%s\n' "$1" | tr '[:upper:]' '[:lower:]'
}

# reg_values KEY VIEW: KEY and its subkeys in the 64- or 32-bit view of the
# registry, each as a "KEY||" line followed by its values as "KEY|NAME|DATA"
# lines; nothing if KEY does not exist. `reg query` separates a value's name,
# type and data by four spaces.
reg_values() {
    "$wine" reg query "$1" /s "/reg:$2" </dev/null 2>/dev/null | tr -d '\r' |
        awk -F '    ' '/^HKEY_/ { key = $0; print key "||"; next } NF >= 4 { print key "|" $2 "|" $4 }' || true
}

# list_entries: the list of installed apps, as Windows puts it together from
# the machine's two registry views and the user's, as "WHERE|KEY|NAME|DATA".
list_entries() {
    for place in HKLM:64 HKLM:32 HKCU:64; do
        reg_values "${place%:*}\\$uninstall_path" "${place#*:}" | sed "s/^/$place|/"
    done
}

# maker_keys: the maker's registry keys and values, in the same three places.
maker_keys() {
    for place in HKLM:64 HKLM:32 HKCU:64; do
        reg_values "${place%:*}\\Software\\$vendor" "${place#*:}" | sed "s/^/$place|/"
    done
}

# program_folders: the folders on drive C: that hold the program or an
# uninstaller, whatever made them.
program_folders() {
    find "$WINEPREFIX/drive_c" -path "$WINEPREFIX/drive_c/windows" -prune -o -type f \
        \( -iname "$exe_name" -o -iname Uninstall.exe \) -print |
        sed -e 's|/bin/[^/]*$||' -e t -e 's|/[^/]*$||' | sed "s|^$WINEPREFIX/drive_c/||" | LC_ALL=C sort -u
}

# new_shortcuts: the Start-menu shortcuts that the fresh prefix did not have,
# relative to the Programs folder of the Start menu that holds them.
new_shortcuts() {
    find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/*' -name '*.lnk' | sed "s|^$WINEPREFIX/||" |
        LC_ALL=C sort | LC_ALL=C comm -13 "$WINEPREFIX.shortcuts" -
}

# shortcut_target LNK: the program that a shortcut starts, by its full path,
# which a shortcut keeps in 8-bit or in 16-bit characters.
shortcut_target() {
    { strings "$WINEPREFIX/$1" && strings -e l "$WINEPREFIX/$1"; } | grep -i '^[a-z]:\\.*\.exe$' | head -1
}

# state: all that the steps may change, for comparing before and after one:
# the program's folders with their files' checksums, the shortcuts and what
# they start, the list entries and the maker's keys.
state() {
    program_folders | while read -r dir; do
        echo "folder $dir"
        (cd "$WINEPREFIX/drive_c/$dir" && find . -type f | LC_ALL=C sort | while read -r f; do
            echo "  $(md5sum <"$f" | cut -c1-32) $f"
        done)
    done
    new_shortcuts | while read -r lnk; do
        echo "shortcut $lnk -> $(shortcut_target "$lnk")"
    done
    list_entries | grep -F "\\$app|" | sed 's/^/list /' || true
    maker_keys | sed 's/^/maker /'
}

# the_entry: "WHERE|KEY" of the one entry in the list of installed apps whose
# name starts with the program's name; fails unless there is exactly one.
# Reads the list into $work/list, where entry_value finds it.
the_entry() {
    list_entries >"$work/list"
    awk -F '|' -v app="$app" '$3 == "DisplayName" && index($4, app) == 1 { print $1 "|" $2 }' "$work/list" >"$work/entries"
    [ "$(wc -l <"$work/entries")" -eq 1 ] ||
        fail "$(wc -l <"$work/entries") entries named $app in the list of installed apps: $(tr '\n' ' ' <"$work/entries")"
    cat "$work/entries"
}

# entry_value ENTRY NAME: the value NAME of the list entry ENTRY, as
# the_entry read the list.
entry_value() {
    awk -F '|' -v where="${1%%|*}" -v key="${1#*|}" -v name="$2" \
        '$1 == where && $2 == key && $3 == name { print $4 }' "$work/list"
}

# starts DIR: the program installed in DIR (a Unix path) starts, shows its
# window and ends with exit code 0 after Alt+X.
starts() {
    "$wine" "$1/bin/$exe_name" </dev/null 2>"$work/run.log" &
    _pid=$!
    if ! _win=$(find_window "^$PELLIX_WINDOW_TITLE\$"); then
        kill "$_pid" 2>/dev/null || true
        wineserver -k || true
        fail "the installed program showed no window named '$PELLIX_WINDOW_TITLE' within 90 s"
    fi
    close_window "$_win" "$_pid" || { wineserver -k || true; fail "the installed program did not end after Alt+X"; }
    wineserver -w
}

# wine_user: the name of the prefix's user, its folder under C:\users.
wine_user() {
    _user=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public -printf '%f\n' | head -1)
    [ -n "$_user" ] || fail "the prefix has no user"
    echo "$_user"
}

# mine_dir: the folder that the installer chooses for the prefix's user
# alone, in the user's own folder of programs (FOLDERID_UserProgramFiles).
mine_dir() {
    printf 'C:\\users\\%s\\AppData\\Local\\Programs\\%s\n' "$(wine_user)" "$app"
}

# expect_installed FOLDER NAME SCOPE: what a user finds with installer NAME's
# version installed in FOLDER (a Windows path), for all users or for the
# user alone (SCOPE all or me): that folder and no other, with that
# installer's files; one Start-menu entry, in the scope's Start menu, that
# starts it; one list entry, in the scope's hive, that shows the version,
# the maker, the icon, the size and the folder; the maker's key in that
# hive alone; the program starts.
expect_installed() {
    dir=$(unix_path "$1")
    version=$(version_of "$2")
    case $3 in
    all) hive=HKLM:64 menu='ProgramData/Microsoft/Windows/Start Menu/Programs' other_hive=HKCU ;;
    me) hive=HKCU:64 menu="users/$(wine_user)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" other_hive=HKLM ;;
    *) fail "no scope $3" ;;
    esac
    folders=$(program_folders)
    [ "$folders" = "${dir#"$WINEPREFIX/drive_c/"}" ] ||
        fail "the program's folders are '$(echo "$folders" | tr '\n' ' ')', not only $1"
    for other in "$default_dir" "$custom_dir" "$(mine_dir)"; do
        [ "$other" = "$1" ] || [ ! -e "$(unix_path "$other")" ] || fail "$other is left behind"
    done
    checksums "$dir" >"$work/installed"
    diff -u "$work/payload-$2" "$work/installed" >&2 || fail "$1 holds other files than installer $2's"
    [ -f "$dir/Uninstall.exe" ] || fail "$1 holds no Uninstall.exe"

    shortcuts=$(new_shortcuts | sed 's|.*/Start Menu/Programs/||' | LC_ALL=C sort)
    expected=$(printf '%s\n' "$app/$app.lnk" "$app/Uninstall.lnk" | LC_ALL=C sort)
    [ "$shortcuts" = "$expected" ] ||
        fail "the Start-menu shortcuts are '$(echo "$shortcuts" | tr '\n' ' ')', not $app\\$app.lnk and its uninstaller's"
    lnk=$(new_shortcuts | grep -F "/$app/$app.lnk")
    case "$lnk" in
    "drive_c/$menu/"*) ;;
    *) fail "the Start-menu entry $lnk is not in the Start menu of $3 ($menu)" ;;
    esac
    target=$(shortcut_target "$lnk")
    [ "$(lower "$target")" = "$(lower "$1\\bin\\$exe_name")" ] || fail "the Start-menu entry starts '$target'"

    the_entry >"$work/entry"
    entry=$(cat "$work/entry")
    case "$entry" in
    "$hive|"*) ;;
    *) fail "the list entry is not in $hive: $entry" ;;
    esac
    keys=$(maker_keys | grep "^$other_hive" || true)
    [ -z "$keys" ] || fail "the maker's registry key is also in $other_hive: $keys"
    [ -n "$(maker_keys | grep "^${hive%:*}" || true)" ] || fail "no maker's registry key in $hive"
    # The room that the installer found its files and its uninstaller to
    # take, in KB; the uninstaller's own, should a failing one have taken its
    # place since.
    uninstaller=$dir/Uninstall.exe
    [ ! -f "$WINEPREFIX.uninstaller" ] || uninstaller=$WINEPREFIX.uninstaller
    size_kb=$({ find "$dir" -type f ! -name Uninstall.exe -printf '%s\n' && stat -c %s "$uninstaller"; } |
        awk '{ s += $1 } END { print int(s / 1024) }')
    for pair in "DisplayName=$app $version" "DisplayVersion=$version" "Publisher=$vendor" \
        "DisplayIcon=$1\\bin\\$exe_name" "InstallLocation=$1" "UninstallString=\"$1\\Uninstall.exe\"" \
        "QuietUninstallString=\"$1\\Uninstall.exe\" /S" \
        "EstimatedSize=$size_kb"; do
        name=${pair%%=*}
        value=$(entry_value "$entry" "$name")
        [ "$name" != EstimatedSize ] || [ -z "$value" ] || value=$(printf '%d' "$value")
        [ "$(lower "$value")" = "$(lower "${pair#*=}")" ] ||
            fail "the list entry's $name is '$value', not '${pair#*=}'"
    done
    say "  $1: installer $2's files, one Start-menu entry, one list entry in $hive: $(entry_value "$entry" DisplayName), $size_kb KB"
    starts "$dir"
    say "  the program starts, shows its window and ends after Alt+X"
}

# expect_none: nothing of the program's is left for a user to find.
expect_none() {
    folders=$(program_folders)
    [ -z "$folders" ] || fail "the program's folders are left: $(echo "$folders" | tr '\n' ' ')"
    for dir in "$default_dir" "$custom_dir" "$(mine_dir)"; do
        [ ! -e "$(unix_path "$dir")" ] || fail "$dir is left behind"
    done
    shortcuts=$(new_shortcuts)
    [ -z "$shortcuts" ] || fail "Start-menu shortcuts are left: $shortcuts"
    left=$(find "$WINEPREFIX/drive_c" -path '*/Start Menu/*' -iname "*$app*")
    [ -z "$left" ] || fail "the Start menu's $left is left"
    entries=$(list_entries | grep -F "$app" || true)
    [ -z "$entries" ] || fail "the list of installed apps keeps: $entries"
    # The uninstaller removes its own key under the maker's key, and the
    # maker's key, which no other program of the maker's uses here.
    keys=$(maker_keys)
    [ -z "$keys" ] || fail "the maker's registry key is left: $keys"
    # Wine's own keys (Software\Wine: where its menu builder notes the
    # desktop files it made of shortcuts) are none of the installer's.
    left=$(awk '/^\[/ { wine = index($0, "[Software\\\\Wine\\\\") == 1 } !wine' \
        "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" | grep -i -F -e "$app" -e "$vendor" || true)
    [ -z "$left" ] || fail "registry entries are left: $left"
    say "  no folder, shortcut, list entry or maker's key left"
}

# ---- the steps ----

# install NAME SWITCH...: runs installer NAME with the SWITCHes (/S, the
# scope's, /D=FOLDER last), and sets code to its exit code. The installer's
# own processes have ended when it returns. A silent installer shows no
# window; one that still waits for a click (a message box without a silent
# answer) is ended after 120 s, and fails with the windows it shows.
install() {
    _installer=$(installer_of "$1")
    shift
    "$wine" "$_installer" "$@" </dev/null >>"$work/wine.log" 2>&1 &
    _pid=$!
    _tenths=0
    : >"$work/shown"
    while kill -0 "$_pid" 2>/dev/null && [ "$_tenths" -lt 1200 ]; do
        xdotool search --onlyvisible --name . 2>/dev/null >>"$work/shown" || true
        sleep 0.1
        _tenths=$((_tenths + 1))
    done
    if kill -0 "$_pid" 2>/dev/null; then
        _shown=$(xdotool search --onlyvisible --name . 2>/dev/null | while read -r _w; do
            printf "'%s' " "$(xdotool getwindowname "$_w" 2>/dev/null)"
        done)
        wineserver -k || true
        fail "the silent installer did not end within 120 s; the windows it shows: $_shown"
    fi
    code=0
    wait "$_pid" || code=$?
    wineserver -w
    [ ! -s "$work/shown" ] || fail "the silent installer showed $(sort -u "$work/shown" | wc -l) windows"
}

# installed_uninstaller: the uninstaller that the list entry names, unquoted.
installed_uninstaller() {
    the_entry >"$work/entry"
    entry_value "$(cat "$work/entry")" UninstallString | sed 's/^"\(.*\)"$/\1/'
}

# run_step STEP: one step of the table.
run_step() {
    case "$1" in
    A* | B* | E*)
        _step=$1 _fails='' _dir='' _switch=''
        case $_step in *!) _fails=yes _step=${_step%!} ;; esac
        case $_step in *@custom) _dir=$custom_dir _step=${_step%@custom} ;; esac
        case $_step in
        */me) _switch=/CurrentUser _step=${_step%/me} ;;
        */all) _switch=/AllUsers _step=${_step%/all} ;;
        esac
        case $_step in A | B | E) ;; *) fail "unknown step $1" ;; esac
        _shown="installer $_step /S${_switch:+ $_switch}${_dir:+ /D=$_dir}"
        install "$_step" /S ${_switch:+"$_switch"} ${_dir:+"/D=$_dir"}
        if [ -n "$_fails" ]; then
            [ "$code" -eq 2 ] || fail "$_shown ended with exit code $code where it had to stop with 2"
            say "  $_shown: exit code $code, as it had to stop"
        else
            [ "$code" -eq 0 ] || fail "$_shown failed (exit code $code)"
            say "  $_shown: exit code 0"
        fi
        ;;
    break)
        uninstaller=$(installed_uninstaller)
        [ -f "$(unix_path "$uninstaller")" ] || fail "no uninstaller $uninstaller"
        cp "$(unix_path "$uninstaller")" "$WINEPREFIX.uninstaller"
        cp "$work/fails.exe" "$(unix_path "$uninstaller")"
        say "  $uninstaller now fails"
        ;;
    remove)
        # As package managers remove it: the list entry's quiet uninstall
        # command, a quoted program and its switches.
        the_entry >"$work/entry"
        quiet=$(entry_value "$(cat "$work/entry")" QuietUninstallString)
        uninstaller=$(printf '%s\n' "$quiet" | sed -n 's/^"\([^"]*\)".*/\1/p')
        switches=${quiet#\""$uninstaller"\"}
        [ -n "$uninstaller" ] || fail "the list entry's QuietUninstallString is '$quiet', no quoted program"
        # shellcheck disable=SC2086 # the switches, split as Windows splits them
        "$wine" "$uninstaller" $switches </dev/null >>"$work/wine.log" 2>&1 ||
            fail "$quiet failed (exit code $?)"
        # The uninstaller runs on from a copy of itself and returns at once.
        wineserver -w
        say "  $quiet: exit code 0"
        ;;
    *) fail "unknown step $1" ;;
    esac
}

# run_case STEPS WHERE [WHICH] [same]: in the fresh prefix that the caller
# made, runs the steps and checks what a user finds after them, as a line of
# the table says.
run_case() {
    find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/*' -name '*.lnk' | sed "s|^$WINEPREFIX/||" |
        LC_ALL=C sort >"$WINEPREFIX.shortcuts"
    steps=$1
    shift
    # What the last step found and left, when the case compares them; the
    # latter before the program starts, which may keep its settings in the
    # registry.
    left=$(echo "$steps" | wc -w)
    for step in $steps; do
        left=$((left - 1))
        [ "$left" -ne 0 ] || [ "${3:-}" != same ] || state >"$work/before"
        run_step "$step"
    done
    [ "${3:-}" != same ] || state >"$work/after"
    case "$1" in
    default) expect_installed "$default_dir" "$2" all ;;
    custom) expect_installed "$custom_dir" "$2" all ;;
    mine) expect_installed "$(mine_dir)" "$2" me ;;
    custom/me) expect_installed "$custom_dir" "$2" me ;;
    none) expect_none ;;
    *) fail "unknown expectation $1" ;;
    esac
    if [ "${3:-}" = same ]; then
        diff -u "$work/before" "$work/after" >&2 || fail "the last step changed what was installed"
        say "  the last step changed nothing"
    fi
}

# trim TEXT: TEXT without the spaces around it.
trim() {
    printf '%s\n' "$1" | sed -e 's/^ *//' -e 's/ *$//'
}

# isolated NAME WHAT COMMAND...: COMMAND in a fresh prefix of its own, in a
# subshell that stops at its first failure; a PASS or FAIL line for the
# summary.
results=""
failures=0
isolated() {
    _name=$1 _what=$2
    shift 2
    started=$(date +%s)
    new_prefix "$_name"
    set +e
    (set -e; "$@") </dev/null
    code=$?
    set -e
    wineserver -k 2>/dev/null || true
    if [ "$code" -eq 0 ]; then result=PASS; else result=FAIL; failures=$((failures + 1)); fi
    line=$(printf '%-4s  %-15s %-22s %3d s' "$result" "$_name" "$_what" "$(($(date +%s) - started))")
    say "$line"
    results="$results$line
"
}

total_started=$(date +%s)
while IFS='|' read -r name steps expected; do
    [ -n "$name" ] || continue
    # Without the table's spaces around them.
    name=$(trim "$name")
    steps=$(trim "$steps")
    expected=$(trim "$expected")
    say "$name: $steps, expecting $expected"
    # shellcheck disable=SC2086 # the expectation's words
    isolated "$name" "$steps" run_case "$steps" $expected
done <<EOF
$CASES
EOF

# ---- as the Windows package manager installs it ----
# winget_case SCOPE: installer B with the switches that the manifests give
# SCOPE (user or machine), which installs without a window; what it wrote
# into the list of installed apps, appended to $work/winget-entries for
# winget.py check; then the entry's quiet uninstall, which leaves nothing.
winget_case() {
    find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/*' -name '*.lnk' | sed "s|^$WINEPREFIX/||" |
        LC_ALL=C sort >"$WINEPREFIX.shortcuts"
    # shellcheck disable=SC2046 # one switch a line
    set -- $(/usr/bin/python3 "$here/winget.py" switches "$manifests" "$1") || fail "no switches for $1"
    install B "$@"
    [ "$code" -eq 0 ] || fail "installer B $* failed (exit code $code)"
    say "  installer B $*: exit code 0, no window"
    entry=$(the_entry)
    for name in DisplayName DisplayVersion Publisher; do
        printf '%s\t%s\t%s\t%s\t%s\n' "$scope" "${entry%%:*}" "${entry##*\\}" "$name" "$(entry_value "$entry" "$name")"
    done >>"$work/winget-entries"
    run_step remove
    expect_none
}

# refused FIELD EXPRESSION: a copy of the manifests with the sed EXPRESSION
# applied to the installer manifest is refused, naming FIELD.
refused() {
    rm -rf "$work/planted"
    cp -r "$manifests" "$work/planted"
    sed -i "$2" "$work/planted"/*.installer.yaml
    if /usr/bin/python3 "$here/winget.py" check "$work/planted" "$installer_B" "$work/winget-entries" 2>"$work/refusal"; then
        fail "manifests with $1 changed ($2) were not refused"
    fi
    grep -q "FAIL: $1:" "$work/refusal" || fail "the refusal of a changed $1 names another field: $(cat "$work/refusal")"
    say "  $1 changed: refused ($(cat "$work/refusal"))"
}

# winget_facts: the manifests against the installer and what it wrote, and
# two copies of them that must be refused.
winget_facts() {
    /usr/bin/python3 "$here/winget.py" check "$manifests" "$installer_B" "$work/winget-entries"
    refused InstallerSha256 "0,/InstallerSha256: /s/InstallerSha256: .*/InstallerSha256: $(printf '%064d' 0)/"
    refused ProductCode 's/^ProductCode: .*/ProductCode: Another Program/'
}

if [ -n "$manifests" ]; then
    : >"$work/winget-entries"
    for scope in user machine; do
        say "winget-$scope: the manifests' switches for $scope"
        isolated "winget-$scope" "winget.py switches" winget_case "$scope"
    done
    say "winget: the manifests against the installer and what it wrote"
    isolated winget-facts "winget.py check" winget_facts
fi

say "summary ($(($(date +%s) - total_started)) s for the cases):"
printf '%s' "$results" | sed 's/^/  /'
[ "$failures" -eq 0 ] || fail "$failures of the cases failed"
say "PASS"
