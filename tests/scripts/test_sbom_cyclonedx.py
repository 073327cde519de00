#!/usr/bin/python3
"""The CycloneDX form of the bill of materials, from a small planted SPDX
document: it must be valid CycloneDX 1.6 and say what the SPDX one says; an
SPDX document that names what it does not describe, gives an SPDXID twice,
or yields an invalid CycloneDX document must be refused, with no file
written. Runs in the build root, where python3-cyclonedx-lib is.
  test_sbom_cyclonedx.py SCRIPT     SCRIPT: scripts/sbom/root/sbom_cyclonedx.py
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else ""
SHA1 = "a" * 40
SHA256 = "b" * 64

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
PackageLicenseConcluded: NOASSERTION
PackageLicenseDeclared: NOASSERTION
PackageCopyrightText: NOASSERTION
PrimaryPackagePurpose: ARCHIVE

FileName: ./bin/app.exe
SPDXID: SPDXRef-File-zip-bin-app.exe
FileChecksum: SHA1: {SHA1}
FileChecksum: SHA256: {SHA256}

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
PackageLicenseConcluded: Zlib
PackageLicenseDeclared: Zlib
PackageCopyrightText: NOASSERTION

PackageName: xdg-utils
SPDXID: SPDXRef-Package-depends-xdg-utils
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageLicenseConcluded: NOASSERTION
PackageLicenseDeclared: NOASSERTION
PackageCopyrightText: NOASSERTION

Relationship: SPDXRef-DOCUMENT DESCRIBES SPDXRef-Package-app.zip
Relationship: SPDXRef-Package-app.zip CONTAINS SPDXRef-File-zip-bin-app.exe
Relationship: SPDXRef-Package-app.zip CONTAINS SPDXRef-Package-app
Relationship: SPDXRef-Package-app.zip CONTAINS SPDXRef-Package-core
Relationship: SPDXRef-File-zip-bin-app.exe GENERATED_FROM SPDXRef-Package-app
Relationship: SPDXRef-Package-app.buildinfo METAFILE_OF SPDXRef-Package-app
Relationship: SPDXRef-Package-core DEPENDS_ON SPDXRef-Package-zlib
Relationship: SPDXRef-Package-depends-xdg-utils OPTIONAL_DEPENDENCY_OF SPDXRef-Package-app.zip
"""


class CycloneDX(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.out = os.path.join(self.dir.name, "bom.cdx.json")

    def convert(self, text):
        spdx = os.path.join(self.dir.name, "bom.spdx")
        with open(spdx, "w") as f:
            f.write(text)
        return subprocess.run([SCRIPT, spdx, self.out], capture_output=True, text=True)

    def test_says_what_the_spdx_says(self):
        done = self.convert(SPDX)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.out) as f:
            bom = json.load(f)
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
        self.assertEqual(exe["hashes"], [{"alg": "SHA-1", "content": SHA1}, {"alg": "SHA-256", "content": SHA256}])
        self.assertEqual(inside["SPDXRef-Package-core"]["purl"], "pkg:github/qt/qtbase?library_name=Core")
        self.assertEqual(top["SPDXRef-Package-depends-xdg-utils"]["scope"], "optional")
        graph = {d["ref"]: d["dependsOn"] for d in bom["dependencies"]}
        self.assertEqual(graph["SPDXRef-Package-core"], ["SPDXRef-Package-zlib"])
        self.assertEqual(graph["SPDXRef-Package-app.zip"], ["SPDXRef-Package-depends-xdg-utils"])

    def test_the_same_bytes_twice(self):
        self.assertEqual(self.convert(SPDX).returncode, 0)
        with open(self.out, "rb") as f:
            once = f.read()
        self.assertEqual(self.convert(SPDX).returncode, 0)
        with open(self.out, "rb") as f:
            self.assertEqual(f.read(), once)

    REFUSALS = [
        ("a relationship naming what is not described",
         SPDX + "Relationship: SPDXRef-Package-core DEPENDS_ON SPDXRef-Package-gone\n", "SPDXRef-Package-gone"),
        ("an SPDXID given twice",
         SPDX.replace("SPDXID: SPDXRef-Package-zlib", "SPDXID: SPDXRef-Package-core"), "given twice"),
        ("a checksum that is no hash, which the schema refuses",
         SPDX.replace(f"PackageChecksum: SHA256: {SHA256}\nPackageLicenseConcluded: NOASSERTION\n"
                      "PackageLicenseDeclared: NOASSERTION\nPackageCopyrightText: NOASSERTION\n"
                      "PrimaryPackagePurpose: ARCHIVE",
                      "PackageChecksum: SHA256: not-a-hash\nPackageLicenseConcluded: NOASSERTION\n"
                      "PackageLicenseDeclared: NOASSERTION\nPackageCopyrightText: NOASSERTION\n"
                      "PrimaryPackagePurpose: ARCHIVE"), "not valid CycloneDX 1.6"),
    ]

    def test_refusals(self):
        for what, text, named in self.REFUSALS:
            with self.subTest(what):
                self.assertNotEqual(text, SPDX)
                done = self.convert(text)
                self.assertEqual(done.returncode, 1, what)
                self.assertIn(named, done.stderr)
                self.assertFalse(os.path.exists(self.out), "a refused document was written")


if __name__ == "__main__":
    unittest.main(verbosity=2)
