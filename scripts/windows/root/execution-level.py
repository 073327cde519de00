#!/usr/bin/env python3
"""Prints the rights that a Windows program asks for as it starts: the
requestedExecutionLevel of the manifest among its resources (asInvoker,
highestAvailable or requireAdministrator), or "none" where it has none:

    execution-level.py FILE

Exits 1 if FILE is no Windows program or its manifest cannot be read.
"""
import sys
import xml.etree.ElementTree as ElementTree

import pefile

RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]


def manifests(pe):
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in resources.entries if resources else []:
        if kind.id != RT_MANIFEST:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                yield pe.get_data(data.OffsetToData, data.Size)


def level(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    levels = []
    for text in manifests(pe):
        for element in ElementTree.fromstring(text).iter():
            if element.tag.rsplit("}", 1)[-1] == "requestedExecutionLevel":
                levels.append(element.get("level"))
    return levels[0] if levels else "none"


def main(arguments):
    if len(arguments) != 1 or arguments[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if arguments[:1] in (["-h"], ["--help"]) else 2
    try:
        print(level(arguments[0]))
    except (OSError, pefile.PEFormatError, ElementTree.ParseError) as error:
        print(f"execution-level: {arguments[0]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
