#!/usr/bin/python3
"""Holds a Linux program to the protections that Debian builds its packages
with, as devscripts' hardening-check reads them from the file:

  elf_hardening.py PROGRAM BUILD_DIR

PROGRAM is the packaged program, BUILD_DIR the build it comes from. Every
line must say yes, but for two that hardening-check cannot tell from a
program linked on Debian, which are checked in the build instead:
- stack clash protection shows only in a function whose frame exceeds a
  page, which the program may not have ("unknown"): then every compile
  command of the build (compile_commands.json) must have asked for it;
- control-flow protection shows as a note that the linker keeps only if
  every object has it, and Debian's C library start files (crti.o and
  Scrt1.o, whose _init has no endbr64) have not, on Debian 12 and 13 alike:
  then every object compiled for the program must carry it. Forcing the
  note onto the program (ld -z ibt) would claim it for code without it.
  hardening-check knows x86-64's note (IBT, SHSTK) alone; an arm64
  program's is AArch64's (BTI, PAC), read the same way.
A program built here without any protection must be refused first, so that
a check that cannot fail is not mistaken for one that passed.

Exits 0 when the program has every protection, else 1, naming what it lacks.
"""

import json
import os
import shlex
import struct
import subprocess
import sys
import tempfile

PROG = "elf-hardening"
LINES = ("Position Independent Executable", "Stack protected", "Fortify Source functions",
         "Read-only relocations", "Immediate binding", "Stack clash protection", "Control flow integrity")
# By the ELF header's machine: the compiler of the plain program, the note of
# control-flow protection, and the option that leaves that out.
MACHINES = {
    62: ("gcc", "x86 feature: IBT, SHSTK", "-fcf-protection=none"),
    183: ("aarch64-linux-gnu-gcc", "AArch64 feature: BTI, PAC", "-mbranch-protection=none"),
}
CLASH_UNKNOWN = "unknown, no -fstack-clash-protection instructions found"
PLAIN_C = '#include <stdio.h>\nint main(int argc, char **argv) { char b[64]; ' \
          'snprintf(b, sizeof b, "%s", argv[0]); return puts(b) + argc; }\n'


class Refused(Exception):
    pass


def say(message):
    print(f"{PROG}: {message}", flush=True)


def machine(path):
    with open(path, "rb") as f:
        header = f.read(20)
    if header[:4] != b"\x7fELF" or header[5] != 1:
        raise Refused(f"{path} is no little-endian ELF file")
    return struct.unpack_from("<H", header, 18)[0]


def report(path):
    """hardening-check's answer for each of its lines."""
    run = subprocess.run(["hardening-check", path], capture_output=True, text=True)
    answers = {}
    for line in run.stdout.splitlines():
        name, sep, answer = line.strip().partition(": ")
        if sep and name in LINES:
            answers[name] = answer
    return run.stdout, answers


def has_note(path, feature):
    run = subprocess.run(["readelf", "-n", path], capture_output=True, text=True)
    return feature in run.stdout


def unasked_clash(build):
    """The files whose compile command did not ask for stack clash protection."""
    commands = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(commands):
        raise Refused(f"no {commands} to tell whether the build asked for stack clash protection")
    with open(commands, encoding="utf-8") as f:
        entries = json.load(f)
    return [e["file"] for e in entries
            if "-fstack-clash-protection" not in (e.get("arguments") or shlex.split(e.get("command", "")))]


def plain_objects(build, feature):
    """The program's objects that lack the control-flow note, and how many
    there are."""
    objects = sorted(os.path.join(d, n) for d, _, names in os.walk(os.path.join(build, "gui"))
                     for n in names if n.endswith(".o"))
    if not objects:
        raise Refused(f"no objects of the program in {build}/gui")
    return [os.path.relpath(o, build) for o in objects if not has_note(o, feature)], len(objects)


def refuse_plain(cc, no_cfi):
    """A program built here without any protection must fail every line."""
    with tempfile.TemporaryDirectory() as work:
        source, plain = os.path.join(work, "plain.c"), os.path.join(work, "plain")
        with open(source, "w") as f:
            f.write(PLAIN_C)
        subprocess.run([cc, "-O2", "-fno-stack-protector", "-D_FORTIFY_SOURCE=0", no_cfi, "-no-pie",
                        "-Wl,-z,norelro", "-Wl,-z,lazy", "-o", plain, source], check=True)
        text, answers = report(plain)
    passed = [name for name in LINES if answers.get(name, "").startswith("yes")]
    if passed or len(answers) != len(LINES):
        raise Refused(f"a program built without protection passed for {', '.join(passed) or 'a line it lacks'}: {text}")


def check(program, build):
    kind = machine(program)
    if kind not in MACHINES:
        raise Refused(f"{program} is no x86-64 or AArch64 program")
    cc, feature, no_cfi = MACHINES[kind]
    refuse_plain(cc, no_cfi)
    text, answers = report(program)
    print(text, end="")
    lacking = []
    for name in LINES:
        answer = answers.get(name, "")
        if answer.startswith("yes"):
            continue
        if name == "Stack clash protection" and answer == CLASH_UNKNOWN:
            without = unasked_clash(build)
            if not without:
                say(f"{name}: no function of the program needs the probes; every compile command asked for them")
                continue
            say(f"{name}: compiled without it: {' '.join(without)}")
        elif name == "Control flow integrity" and answer == "no, not found!":
            if has_note(program, feature):
                say(f"{name}: the program carries {feature}")
                continue
            plain, total = plain_objects(build, feature)
            if not plain:
                say(f"{name}: all {total} objects of the program carry it; the start files that the linker adds do not")
                continue
            say(f"{name}: compiled without it: {' '.join(plain)}")
        lacking.append(name)
    if lacking:
        raise Refused(f"{program} lacks: {', '.join(lacking)}")
    say(f"{program} has every protection")


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if len(argv) != 3:
        print(f"{PROG}: usage: elf_hardening.py PROGRAM BUILD_DIR", file=sys.stderr)
        return 2
    check(argv[1], argv[2])
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (Refused, OSError, subprocess.CalledProcessError) as refused:
        print(f"{PROG}: FAIL: {refused}", file=sys.stderr)
        sys.exit(1)
