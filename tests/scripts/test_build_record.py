#!/usr/bin/python3
"""The build record's reader and comparison, on small planted records: what
apt is asked to install from a record, the packages that differ from it, and
the records that must be refused.
  test_build_record.py SCRIPT     SCRIPT: scripts/record/build_record.py
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else ""

RECORD = """\
Format: 1.0
Source: pellix-flasher
Version: 1.1.0

Environment: arm64-root
Distribution: Debian GNU/Linux 12 (bookworm)
Architecture: amd64
Installed:
 base-files:amd64 (= 12.4+deb12u8),
 libqt6core6:arm64 (= 6.4.2+dfsg-10),
 tzdata:all (= 2024a-0+deb12u1)

Environment: host
Distribution: Debian GNU/Linux 12 (bookworm)
Architecture: amd64
Installed:
 base-files:amd64 (= 12.4+deb12u8),
 cmake:amd64 (= 3.25.1-1),
 gone:amd64 (= 1.0)
"""

HERE = """\
Environment: host
Distribution: Debian GNU/Linux 12 (bookworm)
Architecture: amd64
Installed:
 base-files:amd64 (= 12.4+deb12u9),
 cmake:amd64 (= 3.25.1-1),
 new:amd64 (= 2.0)
"""


class BuildRecord(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def plant(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def run_tool(self, *args):
        return subprocess.run([SCRIPT, *args], capture_output=True, text=True)

    def test_packages_as_apt_names_them(self):
        record = self.plant("r.buildinfo", RECORD)
        done = self.run_tool("packages", record, "arm64-root")
        self.assertEqual(done.returncode, 0, done.stderr)
        # The system's own architecture and "all" go; another one stays.
        self.assertEqual(done.stdout.split(),
                         ["base-files=12.4+deb12u8", "libqt6core6:arm64=6.4.2+dfsg-10", "tzdata=2024a-0+deb12u1"])

    REFUSALS = [
        ("an entry without its version", RECORD.replace("cmake:amd64 (= 3.25.1-1)", "cmake:amd64"),
         "host", "cmake:amd64"),
        ("no paragraph of that name", RECORD, "build-root", "Environment: build-root"),
        ("a paragraph without packages", RECORD.replace(
            " base-files:amd64 (= 12.4+deb12u8),\n cmake:amd64 (= 3.25.1-1),\n gone:amd64 (= 1.0)\n", ""),
         "host", "lists no packages"),
    ]

    def test_refusals(self):
        for what, text, paragraph, named in self.REFUSALS:
            with self.subTest(what):
                record = self.plant("r.buildinfo", text)
                done = self.run_tool("packages", record, paragraph)
                self.assertEqual(done.returncode, 1, what)
                self.assertEqual(done.stdout, "")
                self.assertIn(named, done.stderr)

    def test_compare_names_each_difference_as_data(self):
        record = self.plant("r.buildinfo", RECORD)
        here = self.plant("here", HERE)
        done = self.run_tool("compare", record, "host", here)
        self.assertEqual(done.returncode, 1)
        with open(here + ".differences") as f:
            rows = f.read().splitlines()
        self.assertEqual(rows, [
            "host base-files 12.4+deb12u8 12.4+deb12u9",
            "host gone 1.0 -",
            "host new - 2.0",
        ])
        self.assertEqual(len(done.stdout.splitlines()), 3)

    def test_compare_the_same(self):
        record = self.plant("r.buildinfo", RECORD)
        here = self.plant("here", RECORD.split("\n\n")[2])
        done = self.run_tool("compare", record, "host", here)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(os.path.getsize(here + ".differences"), 0)

    def test_environment_is_this_system(self):
        done = self.run_tool("environment", "host", "cmake")
        self.assertEqual(done.returncode, 0, done.stderr)
        listed = self.run_tool("packages", self.plant("r", done.stdout), "host").stdout.split()
        version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "base-files"],
                                 capture_output=True, text=True, check=True).stdout
        self.assertIn(f"base-files={version}", listed)
        # What the build makes is left out.
        self.assertFalse(any(p.startswith("cmake=") for p in listed))


if __name__ == "__main__":
    unittest.main(verbosity=2)
