#!/usr/bin/python3
"""The winget manifests, on a planted installer and package facts: written
alike every time, with the maker's settings; the switches per scope; the
check refusing manifests whose facts do not fit the installer or what it
wrote into the list of installed apps, naming the field. Runs in the build
root, which has python3-yaml.
  test_winget.py CODE     CODE: scripts/windows/root
"""

import contextlib
import io
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, sys.argv.pop(1) if len(sys.argv) > 1 else "")
import winget  # noqa: E402

FACTS = """\
PELLIX_VERSION='2.3.4'
PELLIX_APP_NAME='Some App'
PELLIX_VENDOR_COMPANY='Maker Ltd.'
PELLIX_VENDOR_HOST='maker.example'
PELLIX_SUMMARY='Does one thing well'
PELLIX_LICENSE='MIT'
PELLIX_UNINSTALL_KEY='Some App'
PELLIX_DISPLAY_NAME='Some App 2.3.4'
PELLIX_WINGET_ID='Maker.SomeApp'
"""

# What the installer wrote, run with each scope's switches.
ENTRIES = {
    "user": ("HKCU", "Some App"),
    "machine": ("HKLM", "Some App"),
}
VALUES = {"DisplayName": "Some App 2.3.4", "DisplayVersion": "2.3.4", "Publisher": "Maker Ltd."}


class Winget(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.facts = self.path("package-facts.sh", FACTS)
        self.installer = self.path("some-app-2.3.4-win64.exe", "MZ planted installer")
        self.manifests = os.path.join(self.dir.name, "winget")
        for name in ("PELLIX_WINGET_ID", "PELLIX_WINGET_URL"):
            os.environ.pop(name, None)

    def path(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def write(self, folder=None):
        with contextlib.redirect_stdout(io.StringIO()):
            winget.write(self.facts, self.installer, folder or self.manifests)
        return folder or self.manifests

    def entries(self, changes=None):
        lines = []
        for scope, (hive, key) in ENTRIES.items():
            hive, key = (changes or {}).get((scope, "hive"), hive), (changes or {}).get((scope, "key"), key)
            for name, value in VALUES.items():
                lines.append("\t".join((scope, hive, key, name, (changes or {}).get((scope, name), value))))
        return self.path("entries", "\n".join(lines) + "\n")

    def check(self, entries=None):
        with contextlib.redirect_stdout(io.StringIO()):
            winget.check(self.manifests, self.installer, entries or self.entries())

    def edit(self, suffix, old, new):
        path = os.path.join(self.manifests, "Maker.SomeApp" + suffix)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(old, text)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new, 1))

    def test_written_alike_with_the_facts_and_the_installer_hash(self):
        first = self.write()
        second = self.write(os.path.join(self.dir.name, "again"))
        names = sorted(os.listdir(first))
        self.assertEqual(names, ["Maker.SomeApp.installer.yaml", "Maker.SomeApp.locale.en-US.yaml", "Maker.SomeApp.yaml"])
        for name in names:
            with open(os.path.join(first, name), "rb") as a, open(os.path.join(second, name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)
        found = winget.read_manifests(first)
        installer = found["installer"]
        self.assertEqual(installer["InstallerType"], "nullsoft")
        self.assertEqual(installer["ProductCode"], "Some App")
        self.assertEqual({i["Scope"] for i in installer["Installers"]}, {"user", "machine"})
        digest = winget.sha256(self.installer)
        self.assertTrue(all(i["InstallerSha256"] == digest and i["Architecture"] == "x64" for i in installer["Installers"]))
        self.assertEqual(found["defaultLocale"]["ShortDescription"], "Does one thing well")
        self.assertEqual(found["defaultLocale"]["License"], "MIT")
        self.check()

    def test_the_makers_settings(self):
        os.environ["PELLIX_WINGET_ID"] = "Other.Name"
        os.environ["PELLIX_WINGET_URL"] = "https://downloads.maker.example/app.exe"
        folder = self.write()
        self.assertIn("Other.Name.installer.yaml", os.listdir(folder))
        installer = winget.read_manifests(folder)["installer"]
        self.assertEqual({i["InstallerUrl"] for i in installer["Installers"]}, {"https://downloads.maker.example/app.exe"})

    def test_switches_per_scope(self):
        self.write()
        for scope, switch in (("user", "/CurrentUser"), ("machine", "/AllUsers")):
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                winget.switches(self.manifests, scope)
            self.assertEqual(out.getvalue().split(), ["/S", switch])

    def test_refusals_name_the_field(self):
        # (what is planted, the field that the refusal must name)
        cases = [
            (lambda: self.path(os.path.basename(self.installer), "MZ another installer"), "InstallerSha256"),
            (lambda: self.edit(".installer.yaml", "ProductCode: Some App\nAppsAndFeaturesEntries",
                               "ProductCode: Other App\nAppsAndFeaturesEntries"), "ProductCode"),
            (lambda: self.edit(".installer.yaml", "DisplayName: Some App 2.3.4", "DisplayName: Some App"),
             "AppsAndFeaturesEntries DisplayName"),
            (lambda: self.edit(".locale.en-US.yaml", "Publisher: Maker Ltd.", "Publisher: Another Ltd."), "Publisher"),
            (lambda: self.edit(".locale.en-US.yaml", "PackageVersion: 2.3.4", "PackageVersion: 2.3.5"),
             "PackageVersion"),
            (lambda: os.remove(os.path.join(self.manifests, "Maker.SomeApp.locale.en-US.yaml")), "ManifestType"),
        ]
        for plant, field in cases:
            with self.subTest(field=field):
                self.setUp()
                self.write()
                plant()
                with self.assertRaisesRegex(winget.Refused, "^" + re.escape(field) + ":"):
                    self.check()

    def test_refused_where_the_installer_wrote_otherwise(self):
        self.write()
        cases = [
            ({("user", "hive"): "HKLM"}, "Scope"),
            ({("machine", "key"): "Some App 2.3.4"}, "ProductCode"),
            ({("user", "DisplayVersion"): "2.3.3"}, "AppsAndFeaturesEntries DisplayVersion"),
            ({("machine", "Publisher"): "Maker"}, "AppsAndFeaturesEntries Publisher"),
        ]
        for changes, field in cases:
            with self.subTest(field=field):
                with self.assertRaisesRegex(winget.Refused, "^" + re.escape(field) + ":"):
                    self.check(self.entries(changes))


if __name__ == "__main__":
    unittest.main()
