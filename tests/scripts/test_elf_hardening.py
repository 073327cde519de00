#!/usr/bin/python3
"""The hold on a Linux program's protections, on small programs built here
with Debian's flags and each with one of them left out: the whole set
passes, and each one left out is named, also where only the build can tell
(stack clash protection asked for by every compile command, the
control-flow note on every object).
  test_elf_hardening.py SCRIPT     SCRIPT: scripts/hardening/elf_hardening.py
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else ""
# A copy of unknown length, which the fortified build checks.
SOURCE = '#include <stdio.h>\n#include <string.h>\nint main(int argc, char **argv) { char b[64]; ' \
         'strcpy(b, argv[argc - 1]); return puts(b); }\n'
COMPILE = ["-O2", "-fstack-protector-strong", "-D_FORTIFY_SOURCE=2", "-fstack-clash-protection",
           "-fcf-protection", "-fPIE"]
LINK = ["-pie", "-Wl,-z,relro", "-Wl,-z,now"]


class ElfHardening(unittest.TestCase):
    def build(self, compile_flags, link_flags, recorded=None):
        """A build folder as CMake leaves it: gui/main.o, the program and
        compile_commands.json with the command (or recorded in its place)."""
        build = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ["rm", "-rf", build])
        os.makedirs(os.path.join(build, "gui"))
        source, obj, program = (os.path.join(build, n) for n in ("main.c", "gui/main.o", "program"))
        with open(source, "w") as f:
            f.write(SOURCE)
        command = ["gcc", *compile_flags, "-c", "-o", obj, source]
        subprocess.run(command, check=True)
        subprocess.run(["gcc", *link_flags, "-o", program, obj], check=True)
        with open(os.path.join(build, "compile_commands.json"), "w") as f:
            json.dump([{"directory": build, "command": " ".join(recorded or command), "file": source}], f)
        return program, build

    def check(self, program, build):
        return subprocess.run([SCRIPT, program, build], capture_output=True, text=True)

    def test_every_protection_passes(self):
        run = self.check(*self.build(COMPILE, LINK))
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("has every protection", run.stdout)

    def test_each_left_out_is_named(self):
        def without(flags, flag, instead=()):
            return [f for f in flags if f != flag] + list(instead)

        for what, compile_flags, link_flags, named in [
            ("no stack protector", without(COMPILE, "-fstack-protector-strong", ["-fno-stack-protector"]), LINK,
             "Stack protected"),
            ("no fortify", without(COMPILE, "-D_FORTIFY_SOURCE=2", ["-U_FORTIFY_SOURCE"]), LINK,
             "Fortify Source functions"),
            ("lazy binding", COMPILE, without(LINK, "-Wl,-z,now", ["-Wl,-z,lazy"]), "Immediate binding"),
            ("no PIE", without(COMPILE, "-fPIE"), without(LINK, "-pie", ["-no-pie"]),
             "Position Independent Executable"),
            ("an object without the control-flow note", without(COMPILE, "-fcf-protection", ["-fcf-protection=none"]),
             LINK, "Control flow integrity"),
        ]:
            with self.subTest(what):
                run = self.check(*self.build(compile_flags, link_flags))
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertTrue(run.stderr.endswith(f"lacks: {named}\n"), run.stderr)

    def test_a_command_without_stack_clash_protection(self):
        # The probes show in no function of so small a program: the build's
        # command is what tells.
        recorded = ["gcc", *[f for f in COMPILE if f != "-fstack-clash-protection"], "-c", "main.c"]
        run = self.check(*self.build(COMPILE, LINK, recorded))
        self.assertEqual(run.returncode, 1, run.stdout)
        self.assertTrue(run.stderr.endswith("lacks: Stack clash protection\n"), run.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
