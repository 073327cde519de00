#!/usr/bin/python3
"""The bill of materials and the notices, on small planted fixtures: SPDX
read and written alike; the CycloneDX form valid CycloneDX 1.6 and saying
what the SPDX document says; the checks refusing a malformed document, a
package whose files the SBOM does not list as they are, and notices that
miss what a planted Qt's SBOM lists. Runs in the build root, which has
python3-cyclonedx-lib and the MinGW-w64 packages whose copyright files the
notices quote.
  test_sbom.py CODE     CODE: scripts/sbom/root
"""

import io
import json
import os
import sys
import tarfile
import tempfile
import unittest
import zipfile

sys.path.insert(0, sys.argv.pop(1) if len(sys.argv) > 1 else "")
import checks  # noqa: E402
import contents  # noqa: E402
import cyclonedx_form  # noqa: E402
import notices  # noqa: E402
import release_sbom  # noqa: E402
import sbom  # noqa: E402
import spdx  # noqa: E402
from refused import Refused  # noqa: E402

SHA1 = "a" * 40
SHA256 = "b" * 64
SHA512 = "c" * 128

SPDX = f"""\
SPDXVersion: SPDX-2.3
DataLicense: CC0-1.0
SPDXID: SPDXRef-DOCUMENT
DocumentName: app-1.0
DocumentNamespace: https://maker.example/spdx/app-1.0-0123
Creator: Organization: Maker Ltd. (support@maker.example)
Creator: Tool: app-sbom-1.0
Created: 2026-01-01T00:00:00Z

PackageName: App
SPDXID: SPDXRef-Package-app
PackageVersion: 1.0
PackageSupplier: Organization: Maker Ltd. (support@maker.example)
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageLicenseConcluded: MIT
PackageLicenseDeclared: MIT
PackageCopyrightText: <text>Copyright (c) 2026
Maker Ltd.</text>
PrimaryPackagePurpose: APPLICATION

PackageName: App (ZIP)
SPDXID: SPDXRef-Package-app.zip
PackageFileName: app.zip
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: true
PackageChecksum: SHA256: {SHA256}
PackageChecksum: SHA512: {SHA512}
PackageLicenseConcluded: NOASSERTION
PackageLicenseDeclared: NOASSERTION
PackageCopyrightText: NOASSERTION
PrimaryPackagePurpose: ARCHIVE

FileName: ./bin/app.exe
SPDXID: SPDXRef-File-zip-bin-app.exe
FileChecksum: SHA1: {SHA1}
FileChecksum: SHA256: {SHA256}
FileChecksum: SHA512: {SHA512}

PackageName: Record
SPDXID: SPDXRef-Package-app.buildinfo
PackageFileName: app.buildinfo
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageChecksum: SHA256: {SHA256}
PackageLicenseConcluded: NOASSERTION
PackageLicenseDeclared: NOASSERTION
PackageCopyrightText: NOASSERTION
PrimaryPackagePurpose: FILE

PackageName: Core
SPDXID: SPDXRef-Package-core
PackageVersion: 6.8.2
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageLicenseConcluded: LGPL-3.0-only
PackageLicenseDeclared: LGPL-3.0-only
PackageCopyrightText: NOASSERTION
ExternalRef: PACKAGE-MANAGER purl pkg:github/qt/qtbase?library_name=Core
PrimaryPackagePurpose: LIBRARY

PackageName: zlib
SPDXID: SPDXRef-Package-zlib
PackageVersion: 1.3.1
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageLicenseConcluded: Zlib AND LicenseRef-Extra
PackageLicenseDeclared: Zlib AND LicenseRef-Extra
PackageCopyrightText: NOASSERTION

PackageName: xdg-utils
SPDXID: SPDXRef-Package-depends-xdg-utils
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageLicenseConcluded: NOASSERTION
PackageLicenseDeclared: NOASSERTION
PackageCopyrightText: NOASSERTION

LicenseID: LicenseRef-Extra
ExtractedText: <text>Do as you like.</text>
LicenseName: Extra

Relationship: SPDXRef-DOCUMENT DESCRIBES SPDXRef-Package-app.zip
Relationship: SPDXRef-File-zip-bin-app.exe GENERATED_FROM SPDXRef-Package-app
Relationship: SPDXRef-Package-app.buildinfo METAFILE_OF SPDXRef-Package-app
Relationship: SPDXRef-Package-app.zip CONTAINS SPDXRef-File-zip-bin-app.exe
Relationship: SPDXRef-Package-app.zip CONTAINS SPDXRef-Package-app
Relationship: SPDXRef-Package-app.zip CONTAINS SPDXRef-Package-core
Relationship: SPDXRef-Package-core DEPENDS_ON SPDXRef-Package-zlib
Relationship: SPDXRef-Package-depends-xdg-utils OPTIONAL_DEPENDENCY_OF SPDXRef-Package-app.zip
"""


def changed(old, new):
    """SPDX with old replaced by new, which the fixture must hold."""
    assert old in SPDX, old
    return SPDX.replace(old, new)


class Spdx(unittest.TestCase):
    def test_written_as_read(self):
        # What is read is written byte for byte, as the fixture is in the
        # writer's form.
        self.assertEqual(spdx.parse(SPDX).write(), SPDX)

    def test_free_text_and_lines(self):
        p = spdx.parse(SPDX).by_id()["SPDXRef-Package-app"]
        self.assertEqual(p.get("PackageCopyrightText"), "Copyright (c) 2026\nMaker Ltd.")
        doc = spdx.Document([("SPDXVersion", "SPDX-2.3")], [spdx.Element("package", [
            ("PackageName", "A"), ("PackageComment", "one line"), ("PackageCopyrightText", "NOASSERTION"),
            ("PackageVersion", "1\n2")])])
        self.assertEqual(doc.write(), "SPDXVersion: SPDX-2.3\n\nPackageName: A\n"
                         "PackageComment: <text>one line</text>\nPackageCopyrightText: NOASSERTION\n"
                         "PackageVersion: <text>1\n2</text>\n\n")

    def test_malformed(self):
        for what, text, named in [
            ("no tag", SPDX + "just words\n", "not TAG: value"),
            ("a text that never ends", SPDX + "PackageComment: <text>open\n", "never ends"),
            ("a relationship of one element", SPDX + "Relationship: SPDXRef-DOCUMENT DESCRIBES\n",
             "not a relationship"),
        ]:
            with self.subTest(what), self.assertRaisesRegex(spdx.Malformed, named):
                spdx.parse(text)

    def test_text_that_holds_its_end(self):
        doc = spdx.Document([], [spdx.Element("package", [("PackageComment", "a </text> b")])])
        with self.assertRaises(ValueError):
            doc.write()


class CycloneDX(unittest.TestCase):
    def bom(self, text=SPDX):
        return json.loads(cyclonedx_form.text(spdx.parse(text)))

    def test_says_what_the_spdx_says(self):
        bom = self.bom()
        self.assertEqual(bom["specVersion"], "1.6")
        subject = bom["metadata"]["component"]
        self.assertEqual((subject["name"], subject["version"]), ("App", "1.0"))
        self.assertEqual(subject["licenses"], [{"expression": "MIT"}])
        self.assertEqual(subject["copyright"], "Copyright (c) 2026\nMaker Ltd.")
        self.assertIn({"type": "build-meta", "url": "app.buildinfo",
                       "hashes": [{"alg": "SHA-256", "content": SHA256}]}, subject["externalReferences"])
        top = {c["bom-ref"]: c for c in bom["components"]}
        # What the ZIP alone contains is inside it: its file and Qt's module.
        inside = {c["bom-ref"]: c for c in top["SPDXRef-Package-app.zip"]["components"]}
        self.assertEqual(set(inside), {"SPDXRef-File-zip-bin-app.exe", "SPDXRef-Package-core"})
        exe = inside["SPDXRef-File-zip-bin-app.exe"]
        self.assertEqual((exe["type"], exe["name"]), ("file", "bin/app.exe"))
        self.assertEqual(exe["hashes"], [{"alg": "SHA-1", "content": SHA1}, {"alg": "SHA-256", "content": SHA256},
                                         {"alg": "SHA-512", "content": SHA512}])
        self.assertEqual(inside["SPDXRef-Package-core"]["purl"], "pkg:github/qt/qtbase?library_name=Core")
        self.assertEqual(top["SPDXRef-Package-depends-xdg-utils"]["scope"], "optional")
        graph = {d["ref"]: d["dependsOn"] for d in bom["dependencies"]}
        self.assertEqual(graph["SPDXRef-Package-core"], ["SPDXRef-Package-zlib"])
        self.assertEqual(graph["SPDXRef-Package-app.zip"], ["SPDXRef-Package-depends-xdg-utils"])

    def test_the_same_bytes_twice(self):
        self.assertEqual(cyclonedx_form.text(spdx.parse(SPDX)), cyclonedx_form.text(spdx.parse(SPDX)))

    def test_refusals(self):
        for what, text, named in [
            ("a relationship naming what is not described",
             SPDX + "Relationship: SPDXRef-Package-core DEPENDS_ON SPDXRef-Package-gone\n", "SPDXRef-Package-gone"),
            ("an SPDXID given twice",
             changed("SPDXID: SPDXRef-Package-zlib", "SPDXID: SPDXRef-Package-core"), "given twice"),
            ("a checksum that is no hash, which the schema refuses",
             changed(f"PackageChecksum: SHA256: {SHA256}\nPackageChecksum: SHA512",
                     "PackageChecksum: SHA256: not-a-hash\nPackageChecksum: SHA512"), "not valid CycloneDX 1.6"),
        ]:
            with self.subTest(what), self.assertRaisesRegex(Refused, named):
                cyclonedx_form.text(spdx.parse(text))


class WellFormed(unittest.TestCase):
    def test_the_fixture_is(self):
        checks.well_formed(spdx.parse(SPDX))

    def test_refusals(self):
        for what, text, named in [
            ("another data licence", changed("DataLicense: CC0-1.0", "DataLicense: MIT"), "DataLicense"),
            ("a local time", changed("Created: 2026-01-01T00:00:00Z", "Created: 2026-01-01 01:00"), "UTC time"),
            ("a namespace with #", changed("app-1.0-0123", "app-1.0#0123"), "URI"),
            ("an SPDXID twice", changed("SPDXID: SPDXRef-Package-zlib", "SPDXID: SPDXRef-Package-core"),
             "more than once"),
            ("a file without SHA-1", changed(f"FileChecksum: SHA1: {SHA1}\n", ""), "SHA-1"),
            ("a package without download location",
             changed("SPDXID: SPDXRef-Package-zlib\nPackageVersion: 1.3.1\nPackageDownloadLocation: NOASSERTION\n",
                     "SPDXID: SPDXRef-Package-zlib\nPackageVersion: 1.3.1\n"), "PackageDownloadLocation"),
            ("a relationship to nothing", SPDX + "Relationship: SPDXRef-Package-core CONTAINS SPDXRef-gone\n",
             "does not define"),
            ("a LicenseRef without its text", changed("ExtractedText: <text>Do as you like.</text>\n", ""),
             "LicenseRef-Extra"),
            ("nothing described", changed("Relationship: SPDXRef-DOCUMENT DESCRIBES SPDXRef-Package-app.zip\n", ""),
             "DESCRIBES nothing"),
        ]:
            with self.subTest(what), self.assertRaisesRegex(Refused, named):
                checks.well_formed(spdx.parse(text))


class PackageFiles(unittest.TestCase):
    """A planted ZIP and the SBOM that the writer's code gives for it."""

    FILES = {"app/bin/app.exe": b"MZ program", "app/LICENSE.txt": b"MIT License\n"}

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.zip = os.path.join(self.dir.name, "app.zip")

    def plant(self, files, links=()):
        with zipfile.ZipFile(self.zip, "w") as z:
            for name, data in files.items():
                z.writestr(name, data)
            for name in links:
                info = zipfile.ZipInfo(name)
                info.external_attr = 0o120777 << 16
                z.writestr(info, "target")

    def document(self):
        files = contents.zip_files(self.zip)
        p = release_sbom.package("App (ZIP)", "SPDXRef-Package-app.zip", PackageFileName="app.zip",
                                 files=files, digest=contents.digests(self.zip))
        elements = release_sbom.file_elements(files, "zip")
        return spdx.Document([], [p, *elements], [(p.id, "CONTAINS", e.id) for e in elements])

    def test_listed_as_held(self):
        self.plant(self.FILES)
        said = checks.package_files(self.document(), self.zip, contents.zip_files(self.zip))
        self.assertIn("2 files of app.zip", said)

    def test_refusals(self):
        for what, held, named in [
            ("a changed byte", {**self.FILES, "app/bin/app.exe": b"MZ programme"}, "app.zip is not listed"),
            ("a file more", {**self.FILES, "app/extra.dll": b"x"}, "not listed|does not list"),
            ("a file fewer", {"app/LICENSE.txt": b"MIT License\n"}, "not listed|does not hold"),
        ]:
            with self.subTest(what):
                self.plant(self.FILES)
                document = self.document()
                self.plant(held)
                with self.assertRaisesRegex(Refused, named):
                    checks.package_files(document, self.zip, contents.zip_files(self.zip))

    def test_a_changed_file_is_named(self):
        self.plant(self.FILES)
        document = self.document()
        self.plant({**self.FILES, "app/bin/app.exe": b"MZ programme"})
        # The package's own checksum as the changed one, so that the files
        # are what is compared.
        p = document.packages()[0]
        p.fields = [(t, v) for t, v in p.fields if t != "PackageChecksum"]
        for algorithm, key in (("SHA256", "sha256"), ("SHA512", "sha512")):
            p.add("PackageChecksum", f"{algorithm}: {contents.digests(self.zip)[key]}")
        with self.assertRaisesRegex(Refused, r"does not list with these checksums: \./app/bin/app\.exe"):
            checks.package_files(document, self.zip, contents.zip_files(self.zip))

    def test_a_link_is_refused(self):
        self.plant(self.FILES, links=["app/bin/link.dll"])
        with self.assertRaisesRegex(Refused, "neither a file nor a folder.*link.dll"):
            contents.zip_files(self.zip)


class ReleaseFiles(unittest.TestCase):
    """The release's files beside the ZIP and the installer: the .debs, the
    apt repository's files by their paths in the release, the winget
    manifests; a repository file changed after the SBOM was written is
    refused by its path."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        for name, data in {"app_1_amd64.deb": b"deb", "App.yaml": b"manifest",
                           "apt/dists/stable/Release": b"Suite: stable\n",
                           "apt/pool/main/a/app/app_1_amd64.deb": b"deb"}.items():
            path = os.path.join(self.dir.name, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def test_kinds_and_names(self):
        debs, metafiles = sbom.debs_and_metafiles([self.path("app_1_amd64.deb"), self.path("apt"),
                                                   self.path("App.yaml")])
        self.assertEqual(debs, [self.path("app_1_amd64.deb")])
        self.assertEqual([(name, kind) for _, name, kind in metafiles],
                         [("apt/dists/stable/Release", "apt"), ("apt/pool/main/a/app/app_1_amd64.deb", "apt"),
                          ("App.yaml", "winget")])

    def test_a_changed_repository_file_is_named(self):
        release = self.path("apt/dists/stable/Release")
        p = release_sbom.package("Release", "SPDXRef-Package-apt-dists-stable-Release",
                                 PackageFileName="apt/dists/stable/Release", digest=contents.digests(release))
        document = spdx.Document([], [p], [])
        self.assertIn("apt/dists/stable/Release, with its SHA-256",
                      checks.package_files(document, release, None, "apt/dists/stable/Release"))
        with open(release, "ab") as f:
            f.write(b"Label: other\n")
        with self.assertRaisesRegex(Refused, "apt/dists/stable/Release is not listed with its SHA256"):
            checks.package_files(document, release, None, "apt/dists/stable/Release")


# A Qt for Windows in small: the six targets that ship, each with its DLL;
# Core built from FreeType (FTL or GPL, whose texts Qt has) and zlib, whose
# licence text only Qt's source has (its attribution file names it); Gui
# from MD4C, under FTL alone.
QT_SBOM = """\
SPDXVersion: SPDX-2.3
DataLicense: CC0-1.0
SPDXID: SPDXRef-DOCUMENT
DocumentName: qtbase-6.8.2
DocumentNamespace: https://qt.example/spdx/qtbase-6.8.2
Creator: Tool: Qt
Created: 2026-01-01T00:00:00Z

PackageName: qtbase
SPDXID: SPDXRef-Package-qtbase
PackageVersion: 6.8.2
PackageDownloadLocation: NOASSERTION
PackageLicenseConcluded: LGPL-3.0-only
PackageLicenseDeclared: LGPL-3.0-only
PackageCopyrightText: NOASSERTION
{targets}
PackageName: BundledFreetype
SPDXID: SPDXRef-Package-qtbase-qt-bundled-3rdparty-module-BundledFreetype
PackageVersion: 2.13.3
PackageDownloadLocation: https://freetype.example/
PackageLicenseConcluded: FTL OR GPL-2.0-only
PackageLicenseDeclared: FTL OR GPL-2.0-only
PackageCopyrightText: <text>Copyright 1996-2024 The FreeType authors
Copyright 2003 Someone Else</text>
PackageComment: <text>
    Name: Freetype 2
    Qt usage: Used in Qt GUI.
    Information extracted from:
    /src_dir/qtbase/src/3rdparty/freetype/qt_attribution.json
    Entry index: 0
</text>

PackageName: Core_Attribution_zlib
SPDXID: SPDXRef-Package-qtbase-qt-3rdparty-sources-Core_Attribution_zlib
PackageVersion: 1.3.1
PackageDownloadLocation: NOASSERTION
PackageLicenseConcluded: Zlib
PackageLicenseDeclared: Zlib
PackageCopyrightText: Copyright (C) 1995-2024 Jean-loup Gailly and Mark Adler
PackageComment: <text>
    Name: Data Compression Library (zlib)
    Information extracted from:
    /src_dir/qtbase/src/3rdparty/zlib/qt_attribution.json
    Entry index: 1
</text>

PackageName: Gui_Attribution_md4c
SPDXID: SPDXRef-Package-qtbase-qt-3rdparty-sources-Gui_Attribution_md4c
PackageVersion: 0.5.2
PackageDownloadLocation: NOASSERTION
PackageLicenseConcluded: FTL
PackageLicenseDeclared: FTL
PackageCopyrightText: Copyright (c) 2016-2024 Martin Mitas
PackageComment: <text>
    Name: MD4C
</text>

PackageName: WrapAtomic
SPDXID: SPDXRef-Package-qtbase-system-3rdparty-WrapAtomic
PackageDownloadLocation: NOASSERTION
PackageLicenseConcluded: NOASSERTION
PackageLicenseDeclared: NOASSERTION
PackageCopyrightText: NOASSERTION
{files}
Relationship: SPDXRef-Package-Core DEPENDS_ON SPDXRef-Package-qtbase-qt-bundled-3rdparty-module-BundledFreetype
Relationship: SPDXRef-Package-Core DEPENDS_ON SPDXRef-Package-qtbase-qt-3rdparty-sources-Core_Attribution_zlib
Relationship: SPDXRef-Package-Core DEPENDS_ON SPDXRef-Package-qtbase-system-3rdparty-WrapAtomic
Relationship: SPDXRef-Package-Gui DEPENDS_ON SPDXRef-Package-qtbase-qt-3rdparty-sources-Gui_Attribution_md4c
{contains}"""
TARGETS = {"Core": "bin/Qt6Core.dll", "Gui": "bin/Qt6Gui.dll", "Widgets": "bin/Qt6Widgets.dll",
           "QWindowsIntegrationPlugin": "plugins/platforms/qwindows.dll",
           "QModernWindowsStylePlugin": "plugins/styles/qmodernwindowsstyle.dll",
           "QICOPlugin": "plugins/imageformats/qico.dll"}
LICENCES = {"FTL": "The FreeType Project LICENSE\n\n  Portions of this software are ...\n",
            "GPL-2.0-only": "GNU GENERAL PUBLIC LICENSE\nVersion 2, June 1991\n",
            "LGPL-3.0-only": "GNU LESSER GENERAL PUBLIC LICENSE\n"}
ZLIB_LICENCE = "zlib licence\n\nThis software is provided 'as-is',\nwithout any express warranty.\n"


def plant_qt(prefix):
    """The small Qt above, in prefix, with its licences and source."""
    targets = "".join(f"\nPackageName: {t}\nSPDXID: SPDXRef-Package-{t}\nPackageVersion: 6.8.2\n"
                      "PackageDownloadLocation: NOASSERTION\nPackageLicenseConcluded: LGPL-3.0-only\n"
                      "PackageLicenseDeclared: LGPL-3.0-only\nPackageCopyrightText: NOASSERTION\n"
                      for t in TARGETS)
    files = "".join(f"\nFileName: ./{dll}\nSPDXID: SPDXRef-File-{t}\nFileChecksum: SHA1: {SHA1}\n"
                    for t, dll in TARGETS.items())
    contains = "".join(f"Relationship: SPDXRef-Package-{t} CONTAINS SPDXRef-File-{t}\n" for t in TARGETS)
    for folder in ("sbom", "licenses", "pellix", "src"):
        os.makedirs(os.path.join(prefix, folder))

    def put(name, text):
        with open(os.path.join(prefix, name), "w") as f:
            f.write(text)

    put("sbom/qtbase-6.8.2.spdx", QT_SBOM.format(targets=targets, files=files, contains=contains))
    put(".complete", "6.8.2+dfsg-9\n")
    put("pellix/configure-options.txt", "-release\n-shared\n")
    put("pellix/mingw-w64-x86_64.cmake", "")
    put("pellix/unity-build.cmake", "")
    put("src/qt6-base_6.8.2+dfsg-9.dsc", "")
    for ident, text in LICENCES.items():
        put(f"licenses/{ident}.txt", text)
    with tarfile.open(os.path.join(prefix, "src", "qt6-base_6.8.2+dfsg.orig.tar.xz"), "w:xz") as tar:
        for name, text in [
            ("src/3rdparty/zlib/qt_attribution.json",
             json.dumps([{"Id": "other", "LicenseFile": "OTHER"}, {"Id": "zlib", "LicenseFiles": ["../zlib-LICENSE"]}])),
            ("src/3rdparty/zlib-LICENSE", ZLIB_LICENCE),
        ]:
            data = text.encode()
            info = tarfile.TarInfo(f"qtbase-everywhere-src-6.8.2/{name}")
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))


class Notices(unittest.TestCase):
    """The notices that the small Qt gives, and the check of them."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.qt = os.path.join(cls.dir.name, "qt")
        plant_qt(cls.qt)
        cls.text = notices.write(cls.qt, "/usr/share/doc", "app-1.0-qt-source.tar.xz", list(TARGETS))

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def check(self, text):
        return checks.check_notices(text.encode(), self.qt)

    def test_what_they_say(self):
        lines = self.text.split("\r\n")
        self.assertIn("    Qt6Core.dll                        (Core)", lines)
        self.assertIn("    platforms\\qwindows.dll             (QWindowsIntegrationPlugin)", lines)
        self.assertIn("They are Qt 6.8.2, built from Debian's qt6-base source package,", lines)
        # One section for each library; the credit that FreeType's licence
        # asks for, with the newest year of its copyright.
        self.assertEqual(lines.count("Freetype 2"), 1)
        self.assertIn("Portions of this software are copyright \u00a9 2024 The FreeType Project "
                      "(www.freetype.org). All rights reserved.", lines)
        self.assertIn("Qt usage: Used in Qt GUI.", lines)
        # zlib's licence from the file that its attribution entry names.
        self.assertIn("(The licence file src/3rdparty/zlib-LICENSE of Qt's source, which "
                      "Core_Attribution_zlib names.)", lines)
        self.assertIn("without any express warranty.", lines)
        self.assertTrue(self.text.endswith("\r\n") and "\n" not in self.text.replace("\r\n", ""))

    def test_they_pass_their_check(self):
        covered = {name for name, _, _ in self.check(self.text)}
        self.assertEqual(covered, {"BundledFreetype", "Core_Attribution_zlib", "Gui_Attribution_md4c"})

    def test_refusals(self):
        lf = self.text.replace("\r\n", "\n")
        for what, text, named in [
            ("a line without CR", self.text.replace("(Core)\r\n", "(Core)\n", 1), "CR LF"),
            ("a section gone", lf.replace("SBOM packages: Gui_Attribution_md4c", "SBOM packages: other"),
             "no section for Gui_Attribution_md4c"),
            ("another version", lf.replace("Version: 1.3.1", "Version: 1.3.0"), "Version: 1.3.1"),
            ("a copyright line gone", lf.replace("Copyright 2003 Someone Else\n", ""), "Someone Else"),
            ("the FreeType credit gone", lf.replace("Portions of this software are copyright \u00a9 2024",
                                                    "Portions are \u00a9 2024"), "FreeType credit"),
            ("a licence text cut", lf.replace("Version 2, June 1991\n", ""), "GPL-2.0-only differs"),
            ("no word of Qt's source", lf.replace("app-1.0-qt-source.tar.xz", "elsewhere"), "Qt's source is"),
        ]:
            with self.subTest(what):
                if "\r" not in text:
                    text = text.replace("\n", "\r\n")
                self.assertNotEqual(text, self.text)
                with self.assertRaisesRegex(Refused, named):
                    self.check(text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
