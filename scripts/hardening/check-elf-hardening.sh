#!/bin/sh
# Holds a Linux program to the protections that Debian builds its packages
# with, as devscripts' hardening-check reads them from the file:
#   check-elf-hardening.sh PROGRAM BUILD_DIR
# PROGRAM is the packaged program, BUILD_DIR the build it comes from. Every
# line must say yes, but for two that hardening-check cannot tell from a
# program linked on Debian, which are checked in the build instead:
# - stack clash protection shows only in a function whose frame exceeds a
#   page, which the program may not have ("unknown"): then every compile
#   command of the build must have asked for it;
# - control-flow protection shows as a note that the linker keeps only if
#   every object has it, and Debian's C library start files (crti.o and
#   Scrt1.o, whose _init has no endbr64) have not, on Debian 12 and 13
#   alike: then every object compiled for the program must carry it. Forcing
#   the note onto the program (ld -z ibt) would claim it for code without it.
#   hardening-check knows x86-64's note (IBT, SHSTK) alone; an arm64
#   program's is AArch64's (BTI, PAC), read the same way.
# A program built here without any protection must be refused first, so
# that a check that cannot fail is not mistaken for one that passed.
set -eu
PROG=elf-hardening
# shellcheck source=../lib/messages.sh
. "$(dirname "$0")/../lib/messages.sh"
[ $# -eq 2 ] || fail "usage: check-elf-hardening.sh PROGRAM BUILD_DIR"
program=$1
build=$2
command -v hardening-check >/dev/null || fail "hardening-check is missing (devscripts)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM

line() {
    printf '%s\n' "$report" | sed -n "s/^ $1: //p"
}
# hardening-check's lines, each of which the checks below look at.
set -- 'Position Independent Executable' 'Stack protected' 'Fortify Source functions' \
    'Read-only relocations' 'Immediate binding' 'Stack clash protection' 'Control flow integrity'
# The program's machine: the compiler for the plain program, its note of
# control-flow protection, and the option that leaves that out.
case $(readelf -h "$program" | sed -n 's/^ *Machine: *//p') in
"Advanced Micro Devices X86-64")
    cc=gcc
    feature='x86 feature: IBT, SHSTK'
    no_cfi=-fcf-protection=none
    ;;
AArch64)
    cc=aarch64-linux-gnu-gcc
    feature='AArch64 feature: BTI, PAC'
    no_cfi=-mbranch-protection=none
    ;;
*) fail "$program is no x86-64 or AArch64 program" ;;
esac
printf '#include <stdio.h>\nint main(int argc, char **argv) { char b[64]; snprintf(b, sizeof b, "%%s", argv[0]); return puts(b) + argc; }\n' >"$work/plain.c"
"$cc" -O2 -fno-stack-protector -D_FORTIFY_SOURCE=0 "$no_cfi" -no-pie -Wl,-z,norelro -Wl,-z,lazy \
    -o "$work/plain" "$work/plain.c"
report=$(hardening-check "$work/plain" 2>/dev/null || true)
for name; do
    case $(line "$name") in
    yes*) fail "a program built without protection passed for $name: $report" ;;
    esac
done

report=$(hardening-check "$program" 2>/dev/null || true)
printf '%s\n' "$report"

failed=0
for name; do
    case $(line "$name") in
    yes*) continue ;;
    "unknown, no -fstack-clash-protection instructions found")
        commands=$build/compile_commands.json
        [ -f "$commands" ] || fail "no $commands to tell whether the build asked for stack clash protection"
        without=$(awk -F'"' '$2 == "command" { asked = index($0, "-fstack-clash-protection") }
            $2 == "file" && !asked { print $4 }' "$commands")
        if [ -z "$without" ]; then
            say "$name: no function of the program needs the probes; every compile command asked for them"
            continue
        fi
        warn "$name: compiled without it: $without"
        ;;
    "no, not found!")
        if [ "$name" = 'Control flow integrity' ]; then
            if readelf -n "$program" | grep -qF "$feature"; then
                say "$name: the program carries $feature"
                continue
            fi
            objects=$(find "$build/gui" -name '*.o' | LC_ALL=C sort)
            [ -n "$objects" ] || fail "no objects of the program in $build/gui"
            plain=""
            for object in $objects; do
                readelf -n "$object" | grep -qF "$feature" || plain="$plain ${object#"$build"/}"
            done
            if [ -z "$plain" ]; then
                say "$name: all $(echo "$objects" | wc -l) objects of the program carry it; the start files that the linker adds do not"
                continue
            fi
            warn "$name: compiled without it:$plain"
        fi
        ;;
    esac
    warn "$name: not protected"
    failed=1
done
[ "$failed" -eq 0 ] || fail "$program lacks a protection (above)"
say "$program has every protection"
