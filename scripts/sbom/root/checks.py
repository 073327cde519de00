"""The checks of a release's bill of materials and of its notices, against
what they describe. They share the readers of SPDX, of packages and of Qt's
SBOM with the programs that write them, but none of their reasoning: what
the SBOM must list comes from the packages' own bytes, and what the notices
must cover is worked out afresh from Qt's SBOM, so that a fault in how the
writer picks its parts cannot hide from the check.
"""

import os
import re

import contents
import qt_sbom
import spdx
from refused import Refused

# The sections of the notices whose versions the SBOM must give, by their
# titles there, which Qt's attribution files set.
LIBRARIES = ("Freetype 2", "HarfBuzz-NG", "LibPNG", "Data Compression Library (zlib)", "PCRE2")
# What the Windows packages ship of Qt (packaging/CMakeLists.txt), by the
# names in Qt's SBOM.
SHIPPED = ("Core", "Gui", "Widgets", "QWindowsIntegrationPlugin", "QModernWindowsStylePlugin", "QICOPlugin")
# System libraries that Qt links are not Qt's to notice: these stand for the
# compiler's own atomics and real-time parts, which come with the MinGW-w64
# runtime. Any other would be a DLL that the packages must carry and name.
SYSTEM = ("WrapAtomic", "WrapRt")
LICENCE_TAGS = ("PackageLicenseConcluded", "PackageLicenseDeclared", "PackageLicenseInfoFromFiles",
                "LicenseConcluded", "LicenseInfoInFile")


def well_formed(document):
    """Refuses what SPDX 2.3 does not allow: a header without its fields, an
    element without SPDXID or with one given twice, a package without a
    download location, a file without SHA-1, a relationship with an element
    the document does not define, and a LicenseRef without its text."""
    header = {}
    for tag, value in document.header:
        header.setdefault(tag, []).append(value)

    def single(tag):
        if len(header.get(tag, [])) != 1:
            raise Refused(f"the header has no single {tag}")
        return header[tag][0]

    if document.header[:1] != [("SPDXVersion", "SPDX-2.3")]:
        raise Refused("the first line is not SPDXVersion: SPDX-2.3")
    if single("DataLicense") != "CC0-1.0":
        raise Refused("the DataLicense is not CC0-1.0")
    if single("SPDXID") != "SPDXRef-DOCUMENT":
        raise Refused("the document is not SPDXRef-DOCUMENT")
    single("DocumentName")
    if not re.fullmatch(r"[a-z][a-z0-9+.-]*://[^#\s]+", single("DocumentNamespace")):
        raise Refused("the DocumentNamespace is not a URI without #")
    if not header.get("Creator"):
        raise Refused("the header names no Creator")
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", single("Created")):
        raise Refused("Created is not a UTC time YYYY-MM-DDThh:mm:ssZ")

    ids = ["SPDXRef-DOCUMENT"]
    for e in document.elements:
        if e.kind == "licence":
            continue
        if len(e.all("SPDXID")) != 1:
            raise Refused(f"not one SPDXID for {e.name}")
        ids.append(e.id)
        if e.kind == "package" and not e.get("PackageDownloadLocation"):
            raise Refused(f"a package without PackageDownloadLocation: {e.name}")
        if e.kind == "file" and not any(v.startswith("SHA1: ") for v in e.all("FileChecksum")):
            raise Refused(f"a file without the SHA-1 that SPDX 2.3 requires: {e.name}")
    twice = sorted({i for i in ids if ids.count(i) > 1})
    if twice:
        raise Refused(f"SPDXIDs defined more than once: {' '.join(twice)}")
    odd = [i for i in ids if not re.fullmatch(r"SPDXRef-[A-Za-z0-9.-]+", i)]
    if odd:
        raise Refused(f"SPDXIDs of other characters than letters, digits, . and -: {' '.join(odd)}")
    if not document.relationships:
        raise Refused("the document has no relationships")
    known = set(ids)
    for a, kind, b in document.relationships:
        if a not in known or b not in known | {"NONE", "NOASSERTION"} or not re.fullmatch(r"[A-Z_]+", kind):
            raise Refused(f"a relationship with an element the document does not define: {a} {kind} {b}")
    if not any(a == "SPDXRef-DOCUMENT" and k == "DESCRIBES" for a, k, _ in document.relationships):
        raise Refused("the document DESCRIBES nothing")
    used = {ref for e in document.elements for tag, v in e.fields if tag in LICENCE_TAGS
            for ref in re.findall(r"LicenseRef-[A-Za-z0-9.-]+", v)}
    defined = {e.name for e in document.elements if e.kind == "licence" and e.get("ExtractedText") is not None}
    if used - defined:
        raise Refused(f"LicenseRefs used and not defined with an ExtractedText: {' '.join(sorted(used - defined))}")


def checksum(element, tag, algorithm):
    return next((v.split(": ", 1)[1] for v in element.all(tag) if v.startswith(f"{algorithm}: ")), None)


def package_files(document, path, files, name=None):
    """The package whose PackageFileName is name (by default path's name) has
    path's checksums and CONTAINS exactly the files it holds, each with its
    checksums. Returns what it compared, for the log."""
    name = name or os.path.basename(path)
    found = [p for p in document.packages() if p.get("PackageFileName") == name]
    if len(found) != 1:
        raise Refused(f"no single package with PackageFileName {name}")
    p = found[0]
    have = contents.digests(path)
    for algorithm, key in (("SHA256", "sha256"), ("SHA512", "sha512")):
        want = have[key]
        if checksum(p, "PackageChecksum", algorithm) != want:
            raise Refused(f"the package {name} is not listed with its {algorithm} {want}")
    if files is None:
        return f"{name}, with its SHA-256 and SHA-512"
    contained = {b for a, k, b in document.relationships if a == p.id and k == "CONTAINS"}
    listed = {(e.name, checksum(e, "FileChecksum", "SHA256"), checksum(e, "FileChecksum", "SHA512"))
              for e in document.elements if e.kind == "file" and e.id in contained}
    held = {(f.name, f.digest["sha256"], f.digest["sha512"]) for f in files}
    if not held:
        raise Refused(f"{name} holds no files")
    if held - listed:
        raise Refused(f"files of {name} that the SBOM does not list with these checksums: "
                      f"{' '.join(sorted(n for n, _, _ in held - listed))}")
    if listed - held:
        raise Refused(f"files that the SBOM lists in {name} and it does not hold so: "
                      f"{' '.join(sorted(n for n, _, _ in listed - held))}")
    return f"{len(held)} files of {name}, each with its SHA-256 and SHA-512"


def notice_sections(text):
    """The notices as a list of (title, body) for the parts and sections that
    rules of 72 "-" or "=" set apart."""
    lines = text.replace("\r\n", "\n").split("\n")
    chunks = [[]]
    for line in lines:
        if len(line) == 72 and re.fullmatch(r"-+|=+", line):
            chunks.append([])
        else:
            chunks[-1].append(line)
    # A title is a chunk of one line between two rules.
    return [(chunks[i][0], chunks[i + 1]) for i in range(1, len(chunks) - 1) if len(chunks[i]) == 1]


def versions(document, notices_text):
    """The SBOM gives Qt's modules and the libraries inside it the versions
    that the notices name. Returns what it compared."""
    text = notices_text.replace("\r\n", "\n")
    by_name = {}
    for p in document.packages():
        by_name.setdefault(p.name, []).append(p.get("PackageVersion"))

    def versions_of(version, names):
        for name in names:
            have = by_name.get(name)
            if not have:
                raise Refused(f"the SBOM has no package {name}, which the notices name")
            if set(have) != {version}:
                raise Refused(f"the SBOM gives {name} the version {' '.join(map(str, have))} "
                              f"where the notices give {version}")

    m = re.search(r"^They are Qt ([^ ,]+), built ", text, re.M)
    if not m:
        raise Refused("the notices name no Qt version")
    modules = re.findall(r"^    \S+\.dll +\(([A-Za-z0-9]+)\)$", text, re.M)
    if not modules:
        raise Refused("the notices list no Qt DLLs")
    versions_of(m[1], modules)
    said = [f"Qt {m[1]}: {' '.join(modules)}"]
    sections = dict(notice_sections(text))
    for title in LIBRARIES:
        body = sections.get(title, [])
        version = next((line[len("Version: "):] for line in body if line.startswith("Version: ")), None)
        packages = next((line[len("SBOM packages: "):] for line in body if line.startswith("SBOM packages: ")), None)
        if version is None or packages is None:
            raise Refused(f"the notices have no section {title} with its version and packages")
        versions_of(version, packages.split(", "))
        said.append(f"{title} {version}: {packages}")
    return said


def check_sbom(spdx_path, zip_path, notices_text, record, debs, metafiles=()):
    document = spdx.read(spdx_path)
    well_formed(document)
    said = [package_files(document, zip_path, contents.zip_files(zip_path))]
    said += [package_files(document, deb, contents.deb_files(deb)) for deb in debs]
    if record:
        said.append("the build record " + package_files(document, record, None))
    said += [("the apt repository's " if kind == "apt" else "the winget manifest ")
             + package_files(document, path, None, name) for path, name, kind in metafiles]
    return said + versions(document, notices_text)


def check_notices(notices_bytes, qt_prefix):
    """Refuses notices that miss a third-party package that Qt's SBOM lists
    for a shipped module or plugin (its section with version, licence and
    copyright lines), a licence text, the FreeType credit, the winpthreads
    licence, the GCC Runtime Library Exception or the word on Qt's source, or
    a line that does not end in CR LF. Returns the packages covered, as
    (name, version, licence)."""
    if not notices_bytes:
        raise Refused("the notices are empty")
    if not notices_bytes.endswith(b"\r\n") or notices_bytes.count(b"\n") != notices_bytes.count(b"\r\n"):
        raise Refused("not every line of the notices ends in CR LF")
    text = notices_bytes.decode("utf-8", "surrogateescape").replace("\r\n", "\n")
    sections = notice_sections(text)
    qt = qt_sbom.Qt(qt_prefix)

    # From the shipped targets along DEPENDS_ON; and besides, whatever the
    # naming of Qt's SBOM marks as theirs, so that a change in how the SBOM
    # ties them together cannot hide one.
    reached = qt.reached(SHIPPED)
    system = [p.name for p in qt.packages
              if p.id in reached and "-system-3rdparty-" in p.id and p.name not in SYSTEM]
    if system:
        raise Refused(f"the shipped Qt uses system libraries that the notices do not cover: {' '.join(system)}")
    theirs = re.compile(rf"^(({'|'.join(SHIPPED)})_Attribution_|Bundled)")
    expected = [p for p in qt.packages
                if qt_sbom.THIRD_PARTY.search(p.id) and (p.id in reached or theirs.match(p.name))]
    if not expected:
        raise Refused(f"Qt's SBOM names no third-party package for {' '.join(SHIPPED)}")

    def section_of(name):
        for _, body in sections:
            for line in body:
                if line.startswith("SBOM packages: ") and name in line[len("SBOM packages: "):].split(", "):
                    return body
        return None

    credit = re.compile(r"Portions of this software are copyright \u00a9 [0-9]{4} The FreeType Project "
                        r"\(www\.freetype\.org\)\. All rights reserved\.")
    for p in expected:
        body = section_of(p.name)
        if body is None:
            raise Refused(f"no section for {p.name}, which Qt's SBOM lists for the shipped Qt")
        licence = p.licence() or ""
        for line in (f"Version: {p.get('PackageVersion', '')}", f"Licence: {licence}"):
            if line not in body:
                raise Refused(f"the section of {p.name} does not give: {line}")
        copyright_text = p.get("PackageCopyrightText") or "NOASSERTION"
        for line in copyright_text.split("\n") if copyright_text != "NOASSERTION" else []:
            if line and line not in body:
                raise Refused(f"the section of {p.name} lacks the copyright line: {line}")
        if "FTL" in qt_sbom.licence_ids(licence) and not any(credit.fullmatch(line) for line in body):
            raise Refused(f"the section of {p.name} lacks the FreeType credit")

    # Every licence that the expected packages name has its text in the
    # appendix: Qt's own copy where Qt has one.
    titled = dict(sections)
    for ident in sorted({i for p in expected for i in qt_sbom.licence_ids(p.licence() or "")}):
        body = titled.get(f"Licence text: {ident}")
        if not body or not any(body):
            raise Refused(f"no licence text for {ident}")
        own = qt.licence_text(ident)
        if own is not None:
            gone = [line for line in own.split("\n") if line.strip() and line.rstrip("\r") not in body]
            if gone:
                raise Refused(f"the licence text for {ident} differs from Qt's at: {gone[0]}")
        elif sum(1 for line in body if line) < 3:
            raise Refused(f"the licence text for {ident} is too short to be one")

    # The MinGW-w64 runtime: winpthreads' MIT (expat) licence, and for libgcc
    # and libstdc++ the GCC Runtime Library Exception with its text.
    def body_starting(prefix):
        return next((body for title, body in sections if title.startswith(prefix)), [])

    winpthreads = body_starting("libwinpthread-1.dll")
    if not ("mingw-w64 project" in "\n".join(winpthreads)
            and "Permission is hereby granted, free of charge, to any person obtaining" in winpthreads
            and any(line.startswith('THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND,')
                    for line in winpthreads)):
        raise Refused("no winpthreads licence for libwinpthread-1.dll")
    gcc = body_starting("libgcc_s_seh-1.dll")
    if not ("libstdc++-6.dll" in "\n".join(gcc)
            and all(line in gcc for line in ("GCC RUNTIME LIBRARY EXCEPTION", "Version 3.1, 31 March 2009",
                                             "You have permission to propagate a work of Target Code formed by"))):
        raise Refused("no GCC Runtime Library Exception for libgcc_s_seh-1.dll and libstdc++-6.dll")

    # Which Qt it is and where its source is.
    if not re.search(rf"Qt {re.escape(qt.version)}\b", text):
        raise Refused(f"the notices do not name Qt {qt.version}")
    if qt.debian_version not in text:
        raise Refused("the notices do not name Debian's version of Qt's source")
    if not re.search(r"qt-source\.tar\.xz", text):
        raise Refused("the notices do not say where Qt's source is")
    return [(p.name, p.get("PackageVersion", ""), p.licence() or "") for p in expected]
