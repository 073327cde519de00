"""The MinGW-w64 runtime that the Windows packages carry beside the program,
as the Debian packages of the build root install it: which packages hold the
DLLs, under which licences, with which copyright notices, and where their
source is. The notices and the SBOM say the same of it because both ask
here. The copyright files are Debian's machine-readable format (DEP-5),
read with python3-debian.
"""

import os
import subprocess

from debian import copyright as dep5

from refused import Refused

DOC = "/usr/share/doc"
# winpthreads (libwinpthread-1.dll) comes with the MinGW-w64 headers and
# libraries; libgcc and libstdc++ with the compiler's runtime for POSIX
# threads.
WINPTHREADS_PACKAGE = "mingw-w64-x86-64-dev"
GCC_PACKAGE = "gcc-mingw-w64-x86-64-posix-runtime"
# libgcc and libstdc++: the GPL v3 or later with the GCC Runtime Library
# Exception 3.1, which the copyright file says in prose.
GCC_LICENCE = "GPL-3.0-or-later WITH GCC-exception-3.1"
EXCEPTION_FIRST = "GCC RUNTIME LIBRARY EXCEPTION"
EXCEPTION_LAST = "requirements of the license of GCC."



def copyright_file(package, doc=DOC):
    path = os.path.join(doc, package, "copyright")
    if not os.path.isfile(path):
        raise Refused(f"{path} is missing")
    with open(path, encoding="utf-8") as f:
        return f.read()


def winpthreads_paragraphs(doc=DOC):
    """The paragraphs of the copyright file for the winpthreads sources that
    make up libwinpthread-1.dll, as (files, copyright lines, licence name,
    licence text): the text given in the paragraph, or in a stand-alone
    licence paragraph of that name. The tests and build helpers do not go
    into the DLL."""
    parsed = dep5.Copyright(copyright_file(WINPTHREADS_PACKAGE, doc).splitlines(), strict=False)
    standalone = {p.license.synopsis: p.license.text for p in parsed.all_license_paragraphs()}
    result = []
    for p in parsed.all_files_paragraphs():
        files = " ".join(p.files)
        if "mingw-w64-libraries/winpthreads/" not in files or "/tests_pthread/" in files or "/build-aux/" in files:
            continue
        name = p.license.synopsis
        text = p.license.text or standalone.get(name, "")
        if not text:
            raise Refused(f"no text for the licence {name} in the copyright file of {WINPTHREADS_PACKAGE}")
        lines = [line.strip() for line in (p.copyright or "").split("\n")]
        result.append((files, lines, name, text))
    if not result:
        raise Refused(f"the copyright file of {WINPTHREADS_PACKAGE} has no winpthreads paragraph")
    return result


def gcc_copyright_notice(doc=DOC):
    """The GCC runtime's copyright notice, from the copyright file."""
    lines = copyright_file(GCC_PACKAGE, doc).split("\n")
    start = next((i for i, line in enumerate(lines) if line.startswith("GCC is Copyright")), None)
    if start is None:
        raise Refused(f"no GCC copyright notice in the copyright file of {GCC_PACKAGE}")
    end = next((i for i in range(start, len(lines)) if not lines[i]), len(lines))
    return "\n".join(lines[start:end])


def gcc_exception(doc=DOC):
    """The text of the GCC Runtime Library Exception, whole."""
    lines = copyright_file(GCC_PACKAGE, doc).split("\n")
    if EXCEPTION_FIRST in lines:
        start = lines.index(EXCEPTION_FIRST)
        for end in range(start, len(lines)):
            if lines[end].endswith(EXCEPTION_LAST):
                return "\n".join(lines[start: end + 1])
    raise Refused(f"no whole GCC Runtime Library Exception in the copyright file of {GCC_PACKAGE}")


def query(package, fmt):
    run = subprocess.run(["dpkg-query", "-W", f"-f={fmt}", package], capture_output=True, text=True)
    if run.returncode:
        raise Refused(f"dpkg does not know the package {package}")
    return run.stdout


def origin(package):
    """The Debian package's version and the source packages it is made from,
    whose source Debian's archives keep."""
    version, source, built_using = query(package, "${Version}|${source:Package} ${source:Version}|${Built-Using}").split("|")
    text = f"Debian's package {package} {version}, made from Debian's source package {source}"
    if built_using:
        text += f" and the source of {built_using}"
    return text + "."


def owner(dll):
    """The one Debian package that installs a DLL of that name, or None."""
    run = subprocess.run(["dpkg-query", "-S", f"*/{dll}"], capture_output=True, text=True)
    owners = set()
    for line in run.stdout.splitlines():
        packages, sep, _ = line.partition(": ")
        if sep and not line.startswith("diversion "):
            # "package[:arch][, package...]: path"
            owners.update(p.split(":")[0] for p in packages.split(", "))
    owners = sorted(owners)
    return owners[0] if len(owners) == 1 else None
