#!/usr/bin/env python3
"""Checks the protections of Windows programs and DLLs, and names each one
that a file lacks:

    pe-hardening.py [--program FILE=UNSTRIPPED:SYMBOL[,SYMBOL...]]...
                    full FILE... [runtime FILE...] [named FILE...]

full: address-space layout randomisation with 64-bit addresses and a
relocation section, no code run from data (DEP), a stack canary, and
control-flow instrumentation: endbr64 at each function that is entered from
outside, a DLL's exports and a program's entry functions. runtime: the
first two only, for what this project does not compile (the compiler's
runtime DLLs). named: the first two too, for what comes as it is from
elsewhere (NSIS's installer): what it lacks is named, and not a failure.

A stripped program has no symbols that say where its entry functions are;
--program names the file as linked, before stripping, whose symbols say it
and whose code must be the program's byte for byte, and the functions. The
C runtime's start code, which Windows enters first and which calls them,
is left out: Debian's MinGW-w64 builds it without the instrumentation. A
canary shows as an import of __stack_chk_fail, or, linked in from
MinGW-w64's runtime, as the message that its __stack_chk_fail writes.

Exits 0 if every file has what its class asks for, else 1.
"""
import struct
import sys

import pefile

ENDBR64 = b"\xf3\x0f\x1e\xfa"
CANARY_MESSAGE = b"*** stack smashing detected ***"
EXECUTABLE = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]


def load(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
    ])
    return pe


def in_code(pe, rva):
    return any(s.Characteristics & EXECUTABLE and
               s.VirtualAddress <= rva < s.VirtualAddress + s.Misc_VirtualSize
               for s in pe.sections)


def symbol_rva(pe, name):
    """The address of a symbol in the COFF symbol table, which strip removes
    and pefile does not read."""
    header = pe.FILE_HEADER
    table, count = header.PointerToSymbolTable, header.NumberOfSymbols
    if not table:
        return None
    data = bytes(pe.__data__)
    strings = table + count * 18
    index = 0
    while index < count:
        entry = data[table + index * 18:table + (index + 1) * 18]
        raw, value, section, _, _, aux = struct.unpack("<8sIhHBB", entry)
        if raw[:4] == b"\0\0\0\0":
            offset = strings + struct.unpack("<I", raw[4:])[0]
            raw = data[offset:data.index(b"\0", offset)]
        if raw.rstrip(b"\0") == name and section > 0:
            return pe.sections[section - 1].VirtualAddress + value
        index += 1 + aux
    return None


def code_bytes(pe):
    return b"".join(s.get_data() for s in pe.sections if s.Characteristics & EXECUTABLE)


def missing(path, full, unstripped):
    pe = load(path)
    lacks = []
    header = pe.OPTIONAL_HEADER
    flags = header.DllCharacteristics
    characteristic = pefile.DLL_CHARACTERISTICS
    if not flags & characteristic["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"]:
        lacks.append("ASLR (DYNAMIC_BASE)")
    # 64-bit addresses only exist in 64-bit files (PE32+).
    if (header.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS and
            not flags & characteristic["IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA"]):
        lacks.append("high-entropy ASLR (HIGH_ENTROPY_VA)")
    relocations = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    if not relocations.Size or b".reloc" not in [s.Name.rstrip(b"\0") for s in pe.sections]:
        lacks.append("a relocation section (.reloc)")
    if not flags & characteristic["IMAGE_DLLCHARACTERISTICS_NX_COMPAT"]:
        lacks.append("DEP (NX_COMPAT)")
    if not full:
        return lacks

    imports = {i.name for d in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []) for i in d.imports}
    if b"__stack_chk_fail" not in imports and pe.__data__.find(CANARY_MESSAGE) < 0:
        lacks.append("a stack canary (-fstack-protector-strong)")

    entries = []
    exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if exports:
        entries = [(s.name.decode() if s.name else "#%d" % s.ordinal, s.address)
                   for s in exports.symbols if not s.forwarder and in_code(pe, s.address)]
    if unstripped:
        linked_path, _, symbols = unstripped.partition(":")
        linked = load(linked_path)
        if code_bytes(linked) != code_bytes(pe):
            lacks.append("the code of " + linked_path + ", of which it should be the stripped copy")
        for symbol in symbols.split(","):
            rva = symbol_rva(linked, symbol.encode())
            if rva is None:
                lacks.append("%s in the symbols of %s" % (symbol, linked_path))
            else:
                entries.append((symbol, rva))
    if not entries:
        lacks.append("a known entry point to look for control-flow instrumentation at")
    plain = [name for name, rva in entries if pe.get_data(rva, 4) != ENDBR64]
    if plain:
        shown = ", ".join(plain[:5]) + (" and %d more" % (len(plain) - 5) if len(plain) > 5 else "")
        lacks.append("control-flow instrumentation (endbr64, -fcf-protection) at %d of %d entry points: %s"
                     % (len(plain), len(entries), shown))
    return lacks


def main(arguments):
    programs = {}
    while arguments and arguments[0] == "--program":
        shipped, _, unstripped = arguments[1].partition("=")
        programs[shipped] = unstripped
        arguments = arguments[2:]
    kind = None
    failed = 0
    checked = 0
    for argument in arguments:
        if argument in ("full", "runtime", "named"):
            kind = argument
            continue
        if kind is None:
            sys.exit(__doc__)
        checked += 1
        lacks = missing(argument, kind == "full", programs.get(argument))
        if lacks:
            failed += kind != "named"
            for lack in lacks:
                print("%s: lacks %s%s" % (argument, lack, " (not ours: named only)" if kind == "named" else ""))
        else:
            print("%s: %s" % (argument, "every protection" if kind == "full" else "ASLR and DEP"))
    if not checked:
        sys.exit(__doc__)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
