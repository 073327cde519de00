#!/usr/bin/python3
"""Compares two folders of release files by name, for the reproducibility
check and verify-release.sh:

  compare_release.py [--differences FILE] FIRST SECOND

Prints one line for each file: identical, DIFFERENT (with the offset of the
first byte that differs, from 0, and the start of diffoscope's report where
diffoscope is installed), or found in one folder only. With --differences,
writes each file that is not identical to FILE as data, a line each:
NAME TAB different TAB OFFSET, or NAME TAB only-in TAB FOLDER.

Exits 0 if every file is identical, else 1; also when a folder is missing,
or there is no file to compare: nothing compared is nothing shown to be the
same.
"""

import os
import shutil
import subprocess
import sys

PROG = "compare-release"
CHUNK = 1 << 20
REPORT_LINES = 60


def first_difference(a, b):
    """The offset of the first byte at which the files differ, or None."""
    offset = 0
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            ca, cb = fa.read(CHUNK), fb.read(CHUNK)
            if ca != cb:
                return offset + next((i for i, (x, y) in enumerate(zip(ca, cb)) if x != y), min(len(ca), len(cb)))
            if not ca:
                return None
            offset += len(ca)


def diffoscope(a, b):
    if not shutil.which("diffoscope"):
        return []
    run = subprocess.run(["diffoscope", "--no-progress", "--text", "-", a, b],
                         capture_output=True, text=True, errors="replace")
    return (run.stdout + run.stderr).splitlines()[:REPORT_LINES]


def compare(first, second):
    """(name, kind, detail) for each file: kind identical, different (detail
    the offset) or only-in (detail the folder that has it)."""
    names = set()
    for folder in (first, second):
        if not os.path.isdir(folder):
            raise SystemExit(f"{PROG}: FAIL: no folder {folder}")
        # By their paths in the folder: a release's apt repository is a tree.
        for top, _, files in os.walk(folder):
            names |= {os.path.relpath(os.path.join(top, n), folder) for n in files}
    if not names:
        raise SystemExit(f"{PROG}: FAIL: no file to compare in {first} or {second}")
    for name in sorted(names, key=str.encode):
        a, b = os.path.join(first, name), os.path.join(second, name)
        if not os.path.isfile(a):
            yield name, "only-in", second
        elif not os.path.isfile(b):
            yield name, "only-in", first
        else:
            offset = first_difference(a, b)
            yield (name, "identical", "") if offset is None else (name, "different", str(offset))


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    differences = None
    if len(argv) > 2 and argv[1] == "--differences":
        differences = argv[2]
        argv = argv[:1] + argv[3:]
    if len(argv) != 3:
        print(f"{PROG}: usage: compare_release.py [--differences FILE] FIRST SECOND", file=sys.stderr)
        return 2
    first, second = argv[1], argv[2]
    found = []
    for name, kind, detail in compare(first, second):
        if kind == "identical":
            print(f"{name}: identical")
            continue
        found.append((name, kind, detail))
        if kind == "only-in":
            print(f"{name}: only in {detail}")
        else:
            print(f"{name}: DIFFERENT, first at offset {detail}")
            for line in diffoscope(os.path.join(first, name), os.path.join(second, name)):
                print(line)
    if differences:
        with open(differences, "w", encoding="utf-8") as f:
            f.writelines(f"{n}\t{k}\t{d}\n" for n, k, d in found)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
