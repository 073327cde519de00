#!/usr/bin/python3
"""The comparison that decides whether two releases are the same, on small
planted folders: it must pass identical ones, and fail, naming the file in
its data, on a byte planted in one (also in a folder of the release), a longer file, a file only one has,
nothing to compare, and a missing folder.
  test_compare_release.py SCRIPT     SCRIPT: scripts/record/compare_release.py
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else ""


class CompareRelease(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def run_on(self, a, b):
        """Plants {name: bytes} a and b (None: no folder), and compares them:
        the exit status and the data of the differences."""
        folders = []
        for side, files in (("a", a), ("b", b)):
            folder = os.path.join(self.dir.name, side)
            folders.append(folder)
            if files is None:
                continue
            os.makedirs(folder)
            for name, data in files.items():
                os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
        out = os.path.join(self.dir.name, "differences")
        run = subprocess.run([SCRIPT, "--differences", out, *folders], capture_output=True, text=True)
        data = open(out).read().replace(self.dir.name + "/", "") if os.path.exists(out) else None
        return run, data

    def test_cases(self):
        same = {"app.zip": b"the same bytes", "SHA256SUMS": b"sums"}
        for what, a, b, status, data in [
            ("identical", same, dict(same), 0, ""),
            ("a changed byte", {"app.deb": b"package", "app.zip": b"same"},
             {"app.deb": b"packagf", "app.zip": b"same"}, 1, "app.deb\tdifferent\t6\n"),
            ("a longer file", {"app.exe": b"short"}, {"app.exe": b"short and more"}, 1, "app.exe\tdifferent\t5\n"),
            ("a file in one alone", {"app.zip": b"same", "app.sig": b"signature"}, {"app.zip": b"same"}, 1,
             "app.sig\tonly-in\ta\n"),
            ("a byte in a folder of the release", {"apt/dists/stable/Release": b"Date: 1", "app.deb": b"p"},
             {"apt/dists/stable/Release": b"Date: 2", "app.deb": b"p"}, 1, "apt/dists/stable/Release\tdifferent\t6\n"),
            ("a file in a folder of one alone", {"apt/pool/app.deb": b"p"}, {}, 1, "apt/pool/app.deb\tonly-in\ta\n"),
            ("nothing to compare", {}, {}, 1, None),
            ("a folder missing", {"app.zip": b"same"}, None, 1, None),
        ]:
            with self.subTest(what):
                self.dir.cleanup()
                os.makedirs(self.dir.name)
                run, found = self.run_on(a, b)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                self.assertEqual(found, data)

    def test_says_each_file(self):
        run, _ = self.run_on({"x": b"1", "y": b"2"}, {"x": b"1", "y": b"3"})
        self.assertIn("x: identical", run.stdout.splitlines())
        self.assertIn("y: DIFFERENT, first at offset 0", run.stdout.splitlines())


if __name__ == "__main__":
    unittest.main(verbosity=2)
