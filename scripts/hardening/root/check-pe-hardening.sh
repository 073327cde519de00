#!/bin/sh
# Holds every program and DLL of the Windows packages to the protections that
# scripts/hardening/root/pe-hardening.py checks, and names each one that a file lacks:
#   check-pe-hardening.sh BUILD_DIR
# run in the build root after cpack. The ZIP's files are what both packages
# install. The program, Qt's DLLs and plugins (both built by this project)
# must have all of them; the MinGW-w64 runtime DLLs, as Debian builds them,
# at least ASLR and DEP; what NSIS's installer lacks is named. A program
# built here without any of them must be refused, so that a check that cannot
# fail is not mistaken for one that passed.
set -eu
PROG=pe-hardening
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
# shellcheck source=../../lib/messages.sh
. "$root/scripts/lib/messages.sh"
[ $# -eq 1 ] || fail "usage: check-pe-hardening.sh BUILD_DIR"
build=$(cd "$1" && pwd)
# shellcheck source=/dev/null
. "$build/package-facts.sh"
base=$PELLIX_PACKAGE_NAME-$PELLIX_VERSION-win64
check="python3 $root/scripts/hardening/root/pe-hardening.py"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM

printf 'int main(int argc, char **argv) { (void)argv; return argc - 1; }\n' >"$work/plain.c"
x86_64-w64-mingw32-gcc-posix -O2 -fno-stack-protector -fcf-protection=none \
    -Wl,--disable-dynamicbase,--disable-high-entropy-va,--disable-nxcompat,--disable-reloc-section \
    -o "$work/plain.exe" "$work/plain.c"
if $check --program "$work/plain.exe=$work/plain.exe:main" full "$work/plain.exe" >"$work/plain.out"; then
    fail "a program without any protection passed: $(cat "$work/plain.out")"
fi
for lack in DYNAMIC_BASE HIGH_ENTROPY_VA .reloc NX_COMPAT 'stack canary' endbr64; do
    grep -qF "$lack" "$work/plain.out" || fail "a program without $lack was not named for it: $(cat "$work/plain.out")"
done

unzip -q "$build/$base.zip" -d "$work/zip"
cd "$work/zip"
set --
runtime=
# The compiler's runtime DLLs are those that the compiler itself knows
# (it gives a name it does not know back as it is).
for file in $(find . -type f \( -iname '*.exe' -o -iname '*.dll' \) | LC_ALL=C sort); do
    case $(x86_64-w64-mingw32-g++-posix -print-file-name="$(basename "$file")") in
    /*) runtime="$runtime $file" ;;
    *) set -- "$@" "$file" ;;
    esac
done
program=$(find . -type f -name "$PELLIX_EXECUTABLE_NAME.exe")
[ -n "$program" ] || fail "the ZIP holds no $PELLIX_EXECUTABLE_NAME.exe"
[ -n "$runtime" ] || fail "the ZIP holds none of the MinGW-w64 runtime DLLs"
# A Qt program for Windows is entered by the C runtime, whose main calls
# Qt's WinMain, which calls the program's main under the name qMain.
# shellcheck disable=SC2086 # one argument a file
$check --program "$program=$build/bin/$PELLIX_EXECUTABLE_NAME.exe:WinMain,_Z5qMainiPPc" \
    full "$@" runtime $runtime named "$build/$base.exe" || fail "a file of the Windows packages lacks a protection (above)"
say "every program and DLL of the Windows packages has its protections"
