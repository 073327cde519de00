"""What the Qt for Windows (scripts/qt-mingw.sh) says of itself: the SPDX
document that Qt's build writes ($QT_PREFIX/sbom/qtbase-*.spdx), its licence
texts (licenses/), its source package (src/) and its build options
(pellix/). The release's SBOM and the notices read Qt through this alone, so
that they can never disagree on what Qt is made of.
"""

import glob
import os
import re

import spdx
from refused import Refused

# The packages of Qt's SBOM that stand for third-party code inside Qt, by
# their SPDXIDs.
THIRD_PARTY = re.compile(r"-qt-3rdparty-sources-|-qt-bundled-3rdparty-module-")



def one(pattern):
    """The single file that the glob pattern names."""
    found = sorted(glob.glob(pattern))
    if len(found) != 1 or not os.path.isfile(found[0]):
        raise Refused(f"expected one file {pattern}, found: {' '.join(found) or 'none'}")
    return found[0]


class Qt:
    def __init__(self, prefix):
        self.prefix = prefix
        if not os.path.isfile(os.path.join(prefix, ".complete")):
            raise Refused(f"{prefix} is no complete Qt for Windows")
        with open(os.path.join(prefix, ".complete"), encoding="utf-8") as f:
            # The version of Debian's source package that it is built from.
            self.debian_version = f.read().strip()
        self.sbom_path = one(os.path.join(prefix, "sbom", "qtbase-*.spdx"))
        self.sbom = spdx.read(self.sbom_path)
        self.packages = self.sbom.packages()
        self.by_id = {p.id: p for p in self.packages}
        self.files = {e.id: e.name for e in self.sbom.elements if e.kind == "file"}
        self.depends = self.sbom.related("DEPENDS_ON")
        self.contains = self.sbom.related("CONTAINS")
        self.by_name = {}
        for p in self.packages:
            self.by_name.setdefault(p.name, []).append(p)

    @property
    def version(self):
        return self.named("qtbase").get("PackageVersion")

    def named(self, name):
        found = self.by_name.get(name, [])
        if len(found) != 1:
            raise Refused(f"Qt's SBOM has no single package named {name}")
        return found[0]

    def dlls(self, package):
        """The DLLs that a package installs, as the SBOM names them relative to
        Qt's bin/ or plugins/ folder ("Qt6Core.dll", "platforms/qwindows.dll"),
        newest relationship first, as the SBOM's build adds them."""
        names = [self.files.get(f, "") for f in reversed(self.contains.get(package.id, []))]
        return [re.sub(r"^\./(bin|plugins)/", "", n) for n in names if n.endswith(".dll")]

    def reached(self, names):
        """The packages that the packages named reach along DEPENDS_ON,
        themselves included, as a set of SPDXIDs."""
        queue = [self.named(n).id for n in names]
        seen = set(queue)
        for ident in queue:
            for dep in self.depends.get(ident, []):
                if dep in seen:
                    continue
                if dep not in self.by_id:
                    raise Refused(f"{self.by_id[ident].name} depends on {dep}, which Qt's SBOM does not describe")
                seen.add(dep)
                queue.append(dep)
        return seen

    def licence_text(self, ident):
        """Qt's own copy of a licence text, or None."""
        path = os.path.join(self.prefix, "licenses", f"{ident}.txt")
        if not os.path.isfile(path):
            return None
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            return f.read()

    def licence_names(self):
        """The licences that Qt has the texts of, by their SPDX names."""
        return sorted(n[: -len(".txt")] for n in os.listdir(os.path.join(self.prefix, "licenses")) if n.endswith(".txt"))


def comment_line(package, key):
    """The value of "KEY: value" in a package's comment, which Qt fills from
    the qt_attribution.json entry the package comes from; a file name may be
    on the line after its key."""
    lines = [line.lstrip(" \t") for line in (package.get("PackageComment") or "").split("\n")]
    for i, line in enumerate(lines):
        if line.startswith(f"{key}: "):
            return line[len(key) + 2:]
        if line == f"{key}:" and i + 1 < len(lines):
            return lines[i + 1]
    return ""


def licence_ids(expression):
    """The licence IDs of an SPDX licence expression, without its operators."""
    return [w for w in re.split(r"[ ()]+", expression) if w not in ("", "AND", "OR", "WITH")]
