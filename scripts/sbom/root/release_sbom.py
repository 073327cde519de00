"""The bill of materials of a release, as one SPDX 2.3 document: what the
packages contain and what they are made of.

Described: the program (version, maker, licence, commit); the ZIP with every
file it holds; the installer, which installs the same folder; each .deb with
its files and the packages it depends on; the Qt modules and plugins that
ship, with the third-party code built into them as Qt's SBOM names it; the
MinGW-w64 runtime; the build record, as the file that says what built the
program. Every file and package carries its SHA-256 and SHA-512 (which
Germany's BSI TR-03183-2 asks for) and, as SPDX 2.3 requires, its SHA-1.

The same packages give the same bytes: no clock, host, user or temporary
path goes in, and every list is sorted or in the order of its source.
"""

import datetime
import hashlib
import os
import platform
import re

import contents
import mingw_runtime
import qt_sbom
import spdx
from refused import Refused
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "lib"))
import package_facts  # noqa: E402

CHECKSUMS = (("SHA1", "sha1"), ("SHA256", "sha256"), ("SHA512", "sha512"))


def package(name, ident, **fields):
    """A package element; the fields come in SPDX's order, those not given
    say NOASSERTION where SPDX wants a value."""
    p = spdx.Element("package", [("PackageName", name), ("SPDXID", ident)])
    for tag in ("PackageVersion", "PackageFileName", "PackageSupplier", "PackageOriginator"):
        p.add(tag, fields.get(tag))
    p.add("PackageDownloadLocation", fields.get("PackageDownloadLocation") or "NOASSERTION")
    p.add("FilesAnalyzed", "true" if "files" in fields else "false")
    if "files" in fields:
        code = hashlib.sha1("".join(sorted(f.digest["sha1"] for f in fields["files"])).encode()).hexdigest()
        p.add("PackageVerificationCode", code)
    for algorithm, key in CHECKSUMS[1:]:
        if "digest" in fields:
            p.add("PackageChecksum", f"{algorithm}: {fields['digest'][key]}")
    for tag in ("PackageHomePage", "PackageSourceInfo"):
        p.add(tag, fields.get(tag))
    for tag in ("PackageLicenseConcluded", "PackageLicenseDeclared", "PackageCopyrightText"):
        p.add(tag, fields.get(tag) or "NOASSERTION")
    for tag in ("PackageSummary", "PackageDescription", "PackageComment"):
        p.add(tag, fields.get(tag))
    for ref in fields.get("ExternalRef", []):
        p.add("ExternalRef", ref)
    p.add("PrimaryPackagePurpose", fields.get("PrimaryPackagePurpose"))
    return p


def file_elements(files, kind):
    """The File elements of a package's files, each with its SPDXID."""
    result = []
    for f in files:
        e = spdx.Element("file", [("FileName", f.name), ("SPDXID", f"SPDXRef-File-{kind}-{spdx.spdx_id(f.name[2:])}")])
        for algorithm, key in CHECKSUMS:
            e.add("FileChecksum", f"{algorithm}: {f.digest[key]}")
        result.append(e)
    return result


def purl_version(version):
    # Debian's version in a purl: its + and the epoch's : escaped.
    return version.replace("%", "%25").replace("+", "%2B").replace(":", "%3A")


class Release:
    def __init__(self, facts, qt, zip_path, installer, record, debs, epoch, commit, metafiles=()):
        self.f = facts
        self.qt = qt
        self.relationships = []
        self.supplier = f"Organization: {facts['PELLIX_VENDOR_COMPANY']} ({facts['PELLIX_VENDOR_EMAIL']})"
        self.program_id = "SPDXRef-Package-" + spdx.spdx_id(facts["PELLIX_PACKAGE_NAME"])
        self.paths = {"zip": zip_path, "installer": installer, "record": record}
        self.digest = {k: contents.digests(v) for k, v in self.paths.items()}
        self.ids = {k: "SPDXRef-Package-" + spdx.spdx_id(os.path.basename(v)) for k, v in self.paths.items()}
        self.zip_files = contents.zip_files(zip_path)
        self.debs = []
        for path in debs:
            control = contents.deb_control(path)
            self.debs.append({
                "path": path, "control": control, "arch": control["Architecture"],
                "id": "SPDXRef-Package-" + spdx.spdx_id(os.path.basename(path)),
                "files": contents.deb_files(path), "digest": contents.digests(path),
            })
        # Files that describe the packages for package managers, by their
        # names in the release: the apt repository's, for the .debs, and the
        # Windows package manager's manifests, for the installer.
        self.metafiles = [{"path": path, "name": name, "kind": kind,
                           "id": "SPDXRef-Package-" + spdx.spdx_id(name),
                           "digest": contents.digests(path)} for path, name, kind in metafiles]
        self.epoch = epoch
        self.commit = commit

    def relate(self, a, kind, b):
        self.relationships.append((a, kind, b))

    def file_id(self, elements, name):
        return next((e.id for e in elements if e.name == "./" + name), None)

    def bin_folder(self):
        exe = "/" + self.f["PELLIX_EXECUTABLE_NAME"] + ".exe"
        found = [f.name[2: -len(exe)] for f in self.zip_files if f.name.endswith(exe)]
        if len(found) != 1 or not found[0]:
            raise Refused(f"not one {exe[1:]} in {self.paths['zip']}")
        return found[0]

    def program_copyright(self, bin_folder):
        name = "./" + os.path.normpath(bin_folder + "/../LICENSE.txt")
        lines = contents.zip_text(self.paths["zip"], name[2:]).split("\n")
        if lines[0] != "MIT License":
            raise Refused("the ZIP's LICENSE.txt is not the MIT licence")
        found = [line for line in lines if line.startswith("Copyright ")]
        if not found:
            raise Refused("no copyright line in the ZIP's LICENSE.txt")
        return "\n".join(found)

    # ---- Qt: the modules and plugins that the ZIP carries ----
    def qt_packages(self, zip_elements, bin_folder):
        """The packages of Qt's SBOM that the ZIP carries a DLL of, at the same
        place, and what they reach along DEPENDS_ON: what each says of itself
        is kept, except its files, which are Qt's build tree. Also the
        SPDXIDs of the ZIP's files that are Qt's."""
        shipped = []
        for p in self.qt.packages:
            for dll in self.qt.dlls(p):
                ident = self.file_id(zip_elements, f"{bin_folder}/{dll}")
                if ident:
                    shipped.append((ident, p))
        if not shipped:
            raise Refused(f"the ZIP carries none of the DLLs of {self.qt.sbom_path}")
        reached = self.qt.reached(sorted({p.name for _, p in shipped}))
        elements = []
        for p in self.qt.packages:
            if p.id not in reached:
                continue
            elements.append(package(
                p.name, p.id,
                **{t: p.get(t) for t in ("PackageVersion", "PackageSupplier", "PackageOriginator",
                                         "PackageDownloadLocation", "PackageHomePage", "PackageSourceInfo",
                                         "PackageLicenseConcluded", "PackageLicenseDeclared",
                                         "PackageCopyrightText", "PackageSummary", "PackageDescription",
                                         "PackageComment", "PrimaryPackagePurpose")},
                ExternalRef=p.all("ExternalRef")))
            for dep in self.qt.depends.get(p.id, []):
                self.relate(p.id, "DEPENDS_ON", dep)
        for file_id, p in shipped:
            self.relate(self.ids["zip"], "CONTAINS", p.id)
            self.relate(file_id, "GENERATED_FROM", p.id)
        return elements, {file_id for file_id, _ in shipped}

    # ---- The MinGW-w64 runtime: the ZIP's other DLLs ----
    def runtime_packages(self, zip_elements, bin_folder, qt_files, licences):
        owners = {}
        prefix = f"./{bin_folder}/"
        for e in zip_elements:
            dll = e.name[len(prefix):] if e.name.startswith(prefix) else ""
            if not re.fullmatch(r"[^/]*\.dll", dll) or e.id in qt_files:
                continue
            owner = mingw_runtime.owner(dll)
            if not owner:
                raise Refused(f"{dll} in the ZIP is neither Qt's nor of one Debian package")
            owners.setdefault(owner, []).append((dll, e.id))
        codename = platform.freedesktop_os_release()["VERSION_CODENAME"]
        elements = []
        for owner in sorted(owners):
            version, arch = mingw_runtime.query(owner, "${Version}\t${Architecture}").split("\t")
            upstream = version.split(":", 1)[-1].rsplit("-", 1)[0]
            dlls = ", ".join(sorted(d for d, _ in owners[owner]))
            if owner == mingw_runtime.GCC_PACKAGE:
                licence = mingw_runtime.GCC_LICENCE
                notice = mingw_runtime.gcc_copyright_notice()
            elif owner == mingw_runtime.WINPTHREADS_PACKAGE:
                licence, notice = self.winpthreads(licences)
            else:
                raise Refused(f"no licence known for {owner}, which {dlls} come from")
            ident = "SPDXRef-Package-runtime-" + spdx.spdx_id(owner)
            elements.append(package(
                owner, ident, PackageVersion=upstream, PackageSupplier="Organization: Debian",
                PackageSourceInfo=mingw_runtime.origin(owner),
                PackageLicenseConcluded=licence, PackageLicenseDeclared=licence, PackageCopyrightText=notice,
                PackageComment=f"The Windows packages carry its {dlls}, stripped of debugging information.",
                ExternalRef=[f"PACKAGE-MANAGER purl pkg:deb/debian/{owner}@{purl_version(version)}"
                             f"?arch={arch}&distro={codename}"],
                PrimaryPackagePurpose="LIBRARY"))
            self.relate(self.ids["zip"], "CONTAINS", ident)
            for _, file_id in owners[owner]:
                self.relate(file_id, "GENERATED_FROM", ident)
        return elements

    def winpthreads(self, licences):
        """winpthreads' licence expression and copyright lines; the texts of its
        LicenseRefs go to licences."""
        paragraphs = mingw_runtime.winpthreads_paragraphs()
        qt_names = self.qt.licence_names()
        idents = set()
        for _, _, name, text in sorted(paragraphs, key=lambda p: p[2].encode()):
            # Debian's "Expat" is SPDX's MIT; a name that Qt has the text of
            # under SPDX's spelling is that; any other is a LicenseRef, whose
            # text is the first that the copyright file gives it.
            if name.lower() == "expat":
                ident = "MIT"
            else:
                ident = next((n for n in qt_names if n.lower() == name.lower()), f"LicenseRef-{name}")
            if ident.startswith("LicenseRef-"):
                licences.setdefault(ident, text.rstrip("\n"))
            idents.add(ident)
        copyright_lines = []
        for _, lines, _, _ in paragraphs:
            copyright_lines.extend(line for line in lines if line not in copyright_lines)
        return " AND ".join(sorted(idents, key=str.encode)), "\n".join(copyright_lines)

    # ---- What the .debs depend on, as their control files declare it ----
    def dependencies(self, field, kind, seen):
        """A package for each one that field names (each alternative too) in any
        .deb, tied by kind to each .deb that names it."""
        items = {}
        for d in self.debs:
            for item in (d["control"].get(field) or "").split(","):
                if item.strip():
                    items.setdefault(item.strip(), []).append(d)
        elements = []
        for item in sorted(items, key=str.encode):
            for alternative in item.split("|"):
                name = re.split(r"[ (:]", alternative.strip(), maxsplit=1)[0]
                ident = "SPDXRef-Package-depends-" + spdx.spdx_id(name)
                if ident not in seen:
                    seen.add(ident)
                    elements.append(package(name, ident, PackageComment=f"{field}: {item}",
                                            ExternalRef=[f"PACKAGE-MANAGER purl pkg:deb/debian/{name}"]))
                for d in items[item]:
                    if kind == "DEPENDS_ON":
                        self.relate(d["id"], kind, ident)
                    else:
                        self.relate(ident, kind, d["id"])
        return elements

    def document(self):
        f = self.f
        version = f["PELLIX_VERSION"]
        name = {k: os.path.basename(v) for k, v in self.paths.items()}
        bin_folder = self.bin_folder()
        zip_elements = file_elements(self.zip_files, "zip")
        licences = {}
        qt_elements, qt_files = self.qt_packages(zip_elements, bin_folder)
        runtime_elements = self.runtime_packages(zip_elements, bin_folder, qt_files, licences)
        mine = {"PackageVersion": version, "PackageSupplier": self.supplier}

        program = package(f["PELLIX_APP_NAME"], self.program_id, **mine,
                          PackageSourceInfo=f"Built from the git commit {self.commit}.",
                          PackageHomePage=f"https://{f['PELLIX_VENDOR_HOST']}/",
                          PackageLicenseConcluded="MIT", PackageLicenseDeclared="MIT",
                          PackageCopyrightText=self.program_copyright(bin_folder),
                          PrimaryPackagePurpose="APPLICATION")
        body = [program]
        body.append(package(f"{f['PELLIX_APP_NAME']} for Windows (ZIP)", self.ids["zip"], **mine,
                            PackageFileName=name["zip"], files=self.zip_files, digest=self.digest["zip"],
                            PrimaryPackagePurpose="ARCHIVE"))
        body.extend(zip_elements)
        body.append(package(f"{f['PELLIX_APP_NAME']} for Windows (installer)", self.ids["installer"], **mine,
                            PackageFileName=name["installer"], digest=self.digest["installer"],
                            PackageComment=f"Installs the folder that {name['zip']} holds, with an uninstaller, "
                                           "Uninstall.exe, that the installer makes.",
                            PrimaryPackagePurpose="INSTALL"))
        for d in self.debs:
            body.append(package(d["control"]["Package"], d["id"], PackageVersion=d["control"]["Version"],
                                PackageFileName=os.path.basename(d["path"]), PackageSupplier=self.supplier,
                                files=d["files"], digest=d["digest"],
                                PackageComment=f"For Debian's {d['arch']} architecture.",
                                PrimaryPackagePurpose="INSTALL"))
            d["elements"] = file_elements(d["files"], f"deb-{d['arch']}")
            body.extend(d["elements"])
        body.append(package(f"{f['PELLIX_APP_NAME']} build record", self.ids["record"], **mine,
                            PackageFileName=name["record"], digest=self.digest["record"],
                            PackageComment="What built the packages: the systems that took part, each with the "
                                           "exact version of every package installed in it, the Qt source, the "
                                           "toolchain, the commit and its time.",
                            PrimaryPackagePurpose="FILE"))
        deb_names = " and ".join(os.path.basename(d["path"]) for d in self.debs)
        for m in self.metafiles:
            if m["kind"] == "winget":
                title, comment = "winget manifest", f"How the Windows package manager installs {name['installer']}."
            elif m["name"].endswith(".deb"):
                title, comment = "apt repository file", "The package, as apt fetches it from the repository's pool."
            else:
                title, comment = "apt repository file", f"How apt installs and upgrades {deb_names}."
            body.append(package(f"{f['PELLIX_APP_NAME']} {title} {m['name']}", m["id"], **mine,
                                PackageFileName=m["name"], digest=m["digest"],
                                PackageComment=comment, PrimaryPackagePurpose="FILE"))
        body.extend(runtime_elements)
        body.extend(qt_elements)
        seen = set()
        body.extend(self.dependencies("Depends", "DEPENDS_ON", seen))
        body.extend(self.dependencies("Recommends", "OPTIONAL_DEPENDENCY_OF", seen))

        # ---- Relationships ----
        for key in ("zip", "installer", "record"):
            self.relate("SPDXRef-DOCUMENT", "DESCRIBES", self.ids[key])
        self.relate(self.ids["record"], "METAFILE_OF", self.program_id)
        for m in self.metafiles:
            self.relate("SPDXRef-DOCUMENT", "DESCRIBES", m["id"])
            if m["kind"] == "winget":
                self.relate(m["id"], "METAFILE_OF", self.ids["installer"])
                continue
            for d in self.debs:
                if m["digest"] == d["digest"]:
                    self.relate(m["id"], "COPY_OF", d["id"])
                elif not m["name"].endswith(".deb"):
                    self.relate(m["id"], "METAFILE_OF", d["id"])
        for e in zip_elements:
            self.relate(self.ids["zip"], "CONTAINS", e.id)
        self.relate(self.ids["zip"], "CONTAINS", self.program_id)
        exe = f"{bin_folder}/{f['PELLIX_EXECUTABLE_NAME']}.exe"
        self.relate(self.file_id(zip_elements, exe), "GENERATED_FROM", self.program_id)
        for d in self.debs:
            self.relate("SPDXRef-DOCUMENT", "DESCRIBES", d["id"])
            for e in d["elements"]:
                self.relate(d["id"], "CONTAINS", e.id)
            self.relate(d["id"], "CONTAINS", self.program_id)
            program_file = self.file_id(d["elements"], f"usr/bin/{f['PELLIX_EXECUTABLE_NAME']}")
            if not program_file:
                raise Refused(f"no usr/bin/{f['PELLIX_EXECUTABLE_NAME']} in {d['path']}")
            self.relate(program_file, "GENERATED_FROM", self.program_id)
        # The installer holds the ZIP's folder and an uninstaller that NSIS
        # makes; when the packages are signed, each has its own signature of
        # the program, so that its files are not all the same bytes as the ZIP's.
        self.relate(self.ids["installer"], "VARIANT_OF", self.ids["zip"])

        # Every LicenseRef that the document uses, with its text: from the
        # Debian copyright file that names it, else as Qt defines it.
        qt_texts = self.qt.sbom.licence_texts()
        used = set()
        for e in body:
            for tag, value in e.fields:
                if tag in ("PackageLicenseConcluded", "PackageLicenseDeclared", "LicenseConcluded", "LicenseInfoInFile"):
                    used.update(re.findall(r"LicenseRef-[A-Za-z0-9.-]*", value))
        for ref in sorted(used, key=str.encode):
            text = licences.get(ref, qt_texts.get(ref))
            if text is None:
                raise Refused(f"no text for {ref}")
            body.append(spdx.Element("licence", [("LicenseID", ref), ("ExtractedText", text),
                                                 ("LicenseName", ref[len("LicenseRef-"):])]))

        # The same packages name the same document; other packages, another.
        sums = [f"{self.digest[k]['sha256']}  {name[k]}" for k in ("zip", "installer", "record")]
        sums += [f"{d['digest']['sha256']}  {os.path.basename(d['path'])}" for d in self.debs]
        sums += [f"{m['digest']['sha256']}  {m['name']}" for m in self.metafiles]
        packages_hash = hashlib.sha256(("\n".join(sorted(sums, key=str.encode)) + "\n").encode()).hexdigest()[:16]
        created = datetime.datetime.fromtimestamp(self.epoch, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
        document_name = f"{f['PELLIX_PACKAGE_NAME']}-{version}"
        header = [
            ("SPDXVersion", "SPDX-2.3"),
            ("DataLicense", "CC0-1.0"),
            ("SPDXID", "SPDXRef-DOCUMENT"),
            ("DocumentName", document_name),
            ("DocumentNamespace", f"https://{f['PELLIX_VENDOR_HOST']}/spdx/{document_name}-{packages_hash}"),
            ("Creator", self.supplier),
            ("Creator", f"Tool: {f['PELLIX_PACKAGE_NAME']}-sbom-{version}"),
            ("Created", created),
            ("DocumentComment", f"What the packages of {f['PELLIX_APP_NAME']} {version} contain: the Windows ZIP "
                                f"{name['zip']}, the Windows installer {name['installer']} and the Linux packages "
                                f"{deb_names}."),
        ]
        document = spdx.Document(header, body, self.relationships)
        ids = [e.id for e in body if e.kind != "licence"]
        twice = sorted({i for i in ids if ids.count(i) > 1})
        if twice:
            raise Refused(f"SPDXIDs given twice: {' '.join(twice)}")
        return document


def document(facts_path, qt_prefix, zip_path, installer, record, debs, metafiles=()):
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch.isdigit():
        raise Refused("SOURCE_DATE_EPOCH must be the time of the commit, in seconds since 1970")
    commit = os.environ.get("PELLIX_COMMIT", "")
    if not re.fullmatch(r"[0-9a-f]{40}", commit):
        raise Refused("PELLIX_COMMIT must be the full hash of the commit, 40 hex digits")
    release = Release(package_facts.read(facts_path), qt_sbom.Qt(qt_prefix), zip_path, installer, record, debs,
                      int(epoch), commit, metafiles)
    return release.document()
