"""THIRD-PARTY-NOTICES.txt for the Windows packages: the software by others
that they carry beside the program (Qt, the third-party code built into Qt,
the MinGW-w64 runtime), with copyright notices, licences, licence texts and
where Qt's source is. The file has CR LF line ends, for Notepad.

Qt's build describes every module, plugin and bundled library in its SBOM,
with DEPENDS_ON relationships from each to what it is built from. Everything
third-party that the shipped targets reach through them gets a section, so
nothing that the built Qt names for them is left out; packages that the SBOM
lists more than once with the same facts (zlib as a module, as private
headers and as Gui's copy) share one section. The SBOM's "system" packages
stand for libraries that Qt links from the system (the compiler's atomics
and real-time parts): not code inside Qt; what ships of the compiler has
its own part.
"""

import json
import os
import posixpath
import re
import tarfile

import mingw_runtime
import qt_sbom
from refused import Refused

WIDTH = 72


def rule(char):
    return char * WIDTH


def part(title):
    return [rule("="), title, rule("=")]


def section(title):
    return [rule("-"), title, rule("-")]


class Group:
    """The third-party packages of Qt's SBOM that say the same of themselves."""

    def __init__(self, title, package):
        self.title = title
        self.first = package
        self.names = [package.name]


def third_party(qt, targets):
    """The groups of third-party packages that the targets reach, by title."""
    reached = qt.reached(targets)
    groups = {}
    for p in qt.packages:
        if p.id not in reached or not qt_sbom.THIRD_PARTY.search(p.id):
            continue
        title = qt_sbom.comment_line(p, "Name") or p.name
        if not p.licence():
            raise Refused(f"{p.name} has no licence in Qt's SBOM")
        key = (title, p.get("PackageVersion"), p.licence(), p.get("PackageCopyrightText"))
        if key in groups:
            groups[key].names.append(p.name)
        else:
            groups[key] = Group(title, p)
    if not groups:
        raise Refused(f"Qt's SBOM names no third-party package for {' '.join(targets)}")
    return sorted(groups.values(), key=lambda g: g.title.lower())


def group_lines(group):
    p = group.first
    licence = p.licence()
    lines = section(group.title)
    lines.append(f"Version: {p.get('PackageVersion', '')}")
    lines.append(f"Licence: {licence}")
    lines.append(f"Licence texts: {', '.join(qt_sbom.licence_ids(licence))} (see the appendix)")
    usage = qt_sbom.comment_line(p, "Qt usage")
    if usage:
        lines.append(f"Qt usage: {usage}")
    if p.get("PackageDownloadLocation") not in (None, "", "NOASSERTION", "NONE"):
        lines.append(f"Origin: {p.get('PackageDownloadLocation')}")
    lines.append(f"SBOM packages: {', '.join(group.names)}")
    lines.append("")
    copyright_text = p.get("PackageCopyrightText")
    if copyright_text in (None, "", "NOASSERTION"):
        copyright_text = "(The SBOM states no copyright.)"
    lines.append(copyright_text)
    # The FreeType Project License asks for this credit, with the year.
    if "FTL" in qt_sbom.licence_ids(licence):
        years = [int(y) for y in re.findall(r"(?:19|20)[0-9][0-9]", copyright_text)]
        if not years:
            raise Refused(f"no year in the copyright of {', '.join(group.names)} for the FreeType credit")
        lines += ["", f"Portions of this software are copyright \u00a9 {max(years)} "
                      "The FreeType Project (www.freetype.org). All rights reserved."]
    lines.append("")
    return lines


class Source:
    """Qt's source tarball, read in one pass per question: it is large, and
    compressed as a stream."""

    def __init__(self, path):
        self.path = path

    def read(self, paths):
        """{path: text} of the files that paths name inside the tarball's one
        top folder."""
        wanted = set(paths)
        found = {}
        with tarfile.open(self.path, "r:xz") as tar:
            for member in tar:
                inner = member.name.split("/", 1)[1] if "/" in member.name else ""
                if inner in wanted and member.isfile():
                    found[inner] = tar.extractfile(member).read().decode("utf-8", "surrogateescape")
        missing = sorted(wanted - set(found))
        if missing:
            raise Refused(f"no {', '.join(missing)} in {self.path}")
        return found


def attribution_entry(text, index, where):
    """The licence files of entry index of a qt_attribution.json: the index-th
    object with an "Id", counted from 0 in the file's order (the file holds
    one, or an array of them)."""

    def objects(value):
        if isinstance(value, dict):
            yield value
            for v in value.values():
                yield from objects(v)
        elif isinstance(value, list):
            for v in value:
                yield from objects(v)

    entries = [o for o in objects(json.loads(text)) if "Id" in o]
    if not 0 <= index < len(entries):
        raise Refused(f"no entry {index} in {where}")
    entry = entries[index]
    names = ([entry["LicenseFile"]] if entry.get("LicenseFile") else []) + list(entry.get("LicenseFiles") or [])
    if not names:
        raise Refused(f"no licence file for entry {index} of {where}")
    return names


def licences_from_source(source, needs):
    """The texts of licences that Qt's licenses/ lacks, from the licence files
    of the components that name them, which their qt_attribution.json entries
    in Qt's source give: {licence: lines}. needs holds (licence, group)."""
    wanted = []
    for ident, group in needs:
        # /src_dir/qtbase/src/gui/painting/qt_attribution.json: the path
        # inside the tarball's one top folder.
        where = qt_sbom.comment_line(group.first, "Information extracted from").removeprefix("/src_dir/qtbase/")
        entry = qt_sbom.comment_line(group.first, "Entry index")
        if not where or not entry.isdigit():
            raise Refused(f"Qt's SBOM does not say where {', '.join(group.names)} comes from")
        wanted.append((ident, group, where, int(entry)))
    attributions = source.read({w for _, _, w, _ in wanted})
    files = []
    for ident, group, where, entry in wanted:
        for name in attribution_entry(attributions[where], entry, where):
            # The file is named relative to the attribution file's folder.
            files.append((ident, group, posixpath.normpath(posixpath.join(posixpath.dirname(where), name))))
    texts = source.read({path for _, _, path in files})
    result = {}
    printed = set()
    for ident, group, path in files:
        if (ident, path) in printed:
            continue
        printed.add((ident, path))
        result.setdefault(ident, []).extend(
            [f"(The licence file {path} of Qt's source, which {', '.join(group.names)} names.)", "",
             *texts[path].split("\n")])
    return result


def write(qt_prefix, doc, archive, targets):
    """The notices, as text with CR LF line ends."""
    qt = qt_sbom.Qt(qt_prefix)
    with open(os.path.join(qt_prefix, "pellix", "configure-options.txt"), encoding="utf-8") as f:
        options = f.read().rstrip("\n").split("\n")
    toolchain = os.path.basename(qt_sbom.one(os.path.join(qt_prefix, "pellix", "mingw-w64-*.cmake")))
    unity = os.path.basename(qt_sbom.one(os.path.join(qt_prefix, "pellix", "unity-*.cmake")))
    orig = qt_sbom.one(os.path.join(qt_prefix, "src", "*.orig.tar.xz"))
    dsc = os.path.basename(qt_sbom.one(os.path.join(qt_prefix, "src", "*.dsc")))
    sources = sorted(os.listdir(os.path.join(qt_prefix, "src")))
    qt_version = qt.version
    if not qt_version:
        raise Refused("Qt's SBOM gives no version for qtbase")

    dlls = []
    for target in targets:
        names = qt.dlls(qt.named(target))
        if not names:
            raise Refused(f"Qt's SBOM names no DLL for {target}")
        dlls += [f"    {n.replace('/', chr(92)):<34} ({target})" for n in names]
    groups = third_party(qt, targets)
    needs = [(ident, g) for g in groups for ident in qt_sbom.licence_ids(g.first.licence())]
    licence_ids = sorted({ident for ident, _ in needs}, key=str.encode)
    missing = [(i, g) for i, g in needs if qt.licence_text(i) is None]
    from_source = licences_from_source(Source(orig), missing) if missing else {}

    gcc_notice = mingw_runtime.gcc_copyright_notice(doc)
    exception = mingw_runtime.gcc_exception(doc)
    winpthreads = mingw_runtime.winpthreads_paragraphs(doc)

    out = """THIRD-PARTY NOTICES FOR PELLIX FLASHER FOR WINDOWS

This file names the software by others that the Windows packages of Pellix
Flasher (the ZIP file and the installer) carry beside the program, with their
copyright notices and licences, and says where Qt's source is.

Pellix Flasher itself is licensed under the MIT License: see LICENSE.txt
beside this file.

Pellix Flasher uses Qt, the application framework of The Qt Company Ltd. and
other contributors, under the GNU Lesser General Public License version 3
(LGPL-3.0-only). The folder licenses\\Qt beside this file holds the text of
the LGPL v3 and of the GNU General Public License v3 that it adds to.

  1. Qt
  2. Third-party code inside Qt
  3. The MinGW-w64 runtime
  Appendix: licence texts
""".split("\n")
    out += part("1. QT")
    out += ["", "These Qt libraries and plugins are in the bin folder:", "", *dlls, ""]
    out += f"""They are Qt {qt_version}, built from Debian's qt6-base source package,
version {qt.debian_version}, with Debian's patches applied. They were
cross-compiled for 64-bit Windows with MinGW-w64 (GCC), with the CMake
toolchain file {toolchain}, the unity-build settings {unity} and these
configure options:
""".split("\n")
    out += [f"    {o}" for o in options]
    out += f"""
Qt's corresponding source is in the file
{archive}, published beside these packages. It holds
Debian's source package, which "dpkg-source -x {dsc}" unpacks
and patches:
""".split("\n")
    out += [f"    {s}" for s in sources]
    out += f"""
and the build's configure options (configure-options.txt), toolchain file
({toolchain}) and unity-build settings ({unity}).

As section 4 of the LGPL v3 provides, you may replace these Qt files with
your own build of Qt {qt_version}, for instance one made from that source with
changes of your own. Pellix Flasher loads the Qt libraries from its bin
folder and the plugins from the folders beneath it, at run time: copy your
build's files over them. A build made with the same compiler (MinGW-w64 GCC
for x86_64, POSIX threads) and the configure options above fits.
""".split("\n")
    out += part("2. THIRD-PARTY CODE INSIDE QT")
    out += """
Qt's build describes what it is made of in an SPDX SBOM (Software Bill of
Materials). These are the third-party packages that it lists for the Qt
libraries and plugins above, directly or through the Qt modules they build
on. Some serve only Qt's build, or other platforms (see "Qt usage"); they are
listed all the same. The licence texts are in the appendix; where a package
may be used under one licence or another (OR), all are given.
""".split("\n")
    for g in groups:
        out += group_lines(g)
    out += part("3. THE MINGW-W64 RUNTIME")
    out += """
The runtime libraries of the compiler are in the bin folder as well:
libwinpthread-1.dll, libgcc_s_seh-1.dll and libstdc++-6.dll.
""".split("\n")
    out += section("libwinpthread-1.dll: winpthreads, of the MinGW-w64 project")
    out += [f"From {mingw_runtime.origin(mingw_runtime.WINPTHREADS_PACKAGE)}",
            "Its copyright file says of the winpthreads sources:", ""]
    for files, lines, name, text in winpthreads:
        out += [f"Files: {files}", f"Copyright: {chr(10).join(lines)}", f"Licence: {name}", "",
                *text.rstrip("\n").split("\n"), ""]
    out += section("libgcc_s_seh-1.dll and libstdc++-6.dll: the GCC runtime (libgcc, libstdc++)")
    out += f"""From {mingw_runtime.origin(mingw_runtime.GCC_PACKAGE)}

{gcc_notice}

libgcc (libgcc_s_seh-1.dll) and libstdc++ (libstdc++-6.dll) are licensed
under the GNU General Public License, version 3 or later, with version 3.1 of
the GCC Runtime Library Exception ({mingw_runtime.GCC_LICENCE}).
The GPL v3 text is licenses\\Qt\\GPL-3.0-only.txt beside this file. Pellix
Flasher and Qt were compiled with GCC; the exception, whose text follows,
allows such programs to be combined with these libraries and passed on under
their own licences.

{exception}
""".split("\n")
    out += part("APPENDIX: LICENCE TEXTS")
    out += ["", "The licence texts that the sections above refer to, from Qt's source.", ""]
    for ident in licence_ids:
        out += section(f"Licence text: {ident}")
        text = qt.licence_text(ident)
        if text is not None:
            out += text.removesuffix("\n").split("\n")
        else:
            out += from_source[ident]
        out.append("")
    # Notepad wants CR LF; texts that have CRs already keep one.
    return "".join(line.removesuffix("\r") + "\r\n" for line in "\n".join(out).split("\n"))
