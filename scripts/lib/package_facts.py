"""The facts that a build states about the program, as CMake writes them
into a build tree's package-facts.sh (NAME='value' lines, which the shell
scripts source): the one reader of that file in Python."""

import re


def read(path):
    """package-facts.sh as a dictionary, NAME to value."""
    facts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.fullmatch(r"(PELLIX_[A-Z0-9_]+)='([^']*)'\n?", line)
            if m:
                facts[m[1]] = m[2]
    return facts
