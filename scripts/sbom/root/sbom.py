#!/usr/bin/python3
"""The bill of materials of a release and the third-party notices of its
Windows packages, written and checked. Runs in the Debian 13 build root,
whose dpkg knows the MinGW-w64 packages that the runtime DLLs come from and
which has python3-debian and python3-cyclonedx-lib.

  sbom.py write SPDX CDX FACTS QT_PREFIX ZIP INSTALLER RECORD FILE...
      writes the SBOM as SPDX 2.3 tag-value (SPDX) and as CycloneDX 1.6
      JSON (CDX), both from one model. FACTS is the package-facts.sh of the
      Windows build, QT_PREFIX the Qt for Windows it carries
      (scripts/qt-mingw.sh), ZIP, INSTALLER and each FILE that is a .deb
      (one an architecture) the packages, a FILE that is a folder the apt
      repository of the .debs (scripts/apt/root/apt-repository.sh), each
      other FILE a winget manifest of the installer
      (scripts/windows/root/winget.py), RECORD the build record
      (scripts/record/build_record.py). SOURCE_DATE_EPOCH is the time the
      documents say they were made, PELLIX_COMMIT the full hash of the commit.
  sbom.py notices OUT QT_PREFIX DOC_DIR SOURCE_ARCHIVE QT_TARGET...
      writes THIRD-PARTY-NOTICES.txt for the Windows packages. DOC_DIR is
      where the MinGW-w64 packages keep their copyright files
      (/usr/share/doc), SOURCE_ARCHIVE the name of the release file that
      holds Qt's source, QT_TARGETs the names in Qt's SBOM of the modules and
      plugins that ship (Core Gui Widgets QWindowsIntegrationPlugin ...).
  sbom.py check SPDX ZIP NOTICES RECORD FILE...
      refuses an SPDX document that is not well-formed SPDX 2.3, that misses
      a file of a package (each FILE a .deb, the apt repository or a winget
      manifest, as for write) or lists one the package lacks, that gives a wrong checksum, or whose versions of Qt and the libraries inside it differ
      from those that NOTICES (the ZIP's THIRD-PARTY-NOTICES.txt) names
  sbom.py check-cyclonedx CDX SPDX
      refuses a CDX that is not valid CycloneDX 1.6, or not the form of SPDX
  sbom.py check-notices NOTICES QT_PREFIX COVERED
      refuses notices that miss what Qt's SBOM lists for the shipped Qt;
      writes the third-party packages it found covered to COVERED, a line
      each: NAME TAB VERSION TAB LICENCE.

  sbom.py --help   prints this text and does nothing else

Every command exits 0 when all is well and 1, naming what is wrong, when
not; a file is written whole or not at all.
"""

import os
import sys

import checks
import cyclonedx_form
import notices
import release_sbom
import spdx
from refused import Refused

PROG = "sbom"


def say(message):
    print(f"{PROG}: {message}", flush=True)


def put(path, text, newline=None):
    """Writes path whole, or not at all."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path + ".new", "w", encoding="utf-8", errors="surrogateescape", newline=newline) as f:
        f.write(text)
    os.replace(path + ".new", path)


def debs_and_metafiles(files):
    """The .deb packages among FILE arguments, and the release's other files
    that describe them, as (path, name in the release, kind): each file of
    a folder (the apt repository, by its path below the folder's name) for
    the .debs, each other file (a winget manifest) for the installer."""
    debs, metafiles = [], []
    for f in files:
        if f.endswith(".deb"):
            debs.append(f)
        elif os.path.isdir(f):
            top = os.path.basename(os.path.normpath(f))
            for folder, _, names in sorted(os.walk(f)):
                for n in sorted(names):
                    path = os.path.join(folder, n)
                    metafiles.append((path, os.path.join(top, os.path.relpath(path, f)), "apt"))
        else:
            metafiles.append((f, os.path.basename(f), "winget"))
    return debs, metafiles


def write(spdx_path, cdx_path, facts, qt, zip_path, installer, record, *files):
    document = release_sbom.document(facts, qt, zip_path, installer, record, *debs_and_metafiles(files))
    text = document.write()
    # The CycloneDX form is made from what the SPDX text says, as the check
    # makes it again: a field that the text could not carry shows at once.
    cdx = cyclonedx_form.text(spdx.parse(text))
    put(spdx_path, text)
    put(cdx_path, cdx)


def write_notices(out, qt, doc, archive, *targets):
    if not targets:
        raise Refused("no Qt target named")
    put(out, notices.write(qt, doc, archive, targets), newline="")


def check(spdx_path, zip_path, notices_path, record, *files):
    with open(notices_path, encoding="utf-8", errors="surrogateescape") as f:
        for line in checks.check_sbom(spdx_path, zip_path, f.read(), record, *debs_and_metafiles(files)):
            say(line)


def check_cyclonedx(cdx_path, spdx_path):
    with open(cdx_path, encoding="utf-8") as f:
        cdx = f.read()
    error = cyclonedx_form.validate(cdx)
    if error:
        raise Refused(f"{cdx_path} is not valid CycloneDX 1.6: {error}")
    if cyclonedx_form.text(spdx.read(spdx_path)) != cdx:
        raise Refused(f"{cdx_path} is not the CycloneDX form of {os.path.basename(spdx_path)}")
    say(f"{os.path.basename(cdx_path)}: valid CycloneDX 1.6, the same bill of materials as {os.path.basename(spdx_path)}")


def check_notices(notices_path, qt, covered):
    with open(notices_path, "rb") as f:
        found = checks.check_notices(f.read(), qt)
    put(covered, "".join(f"{name}\t{version}\t{licence}\n" for name, version, licence in found))


# Each verb with the least and the most arguments it takes.
VERBS = {
    "write": (write, 8, None),
    "notices": (write_notices, 5, None),
    "check": (check, 5, None),
    "check-cyclonedx": (check_cyclonedx, 2, 2),
    "check-notices": (check_notices, 3, 3),
}


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    verb, least, most = VERBS.get(argv[1] if len(argv) > 1 else "", (None, 0, 0))
    given = len(argv) - 2
    if verb is None or given < least or most is not None and given > most:
        print(f"{PROG}: usage: see sbom.py --help", file=sys.stderr)
        return 2
    verb(*argv[2:])
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (Refused, spdx.Malformed, OSError) as refused:
        print(f"{PROG}: FAIL: {refused}", file=sys.stderr)
        sys.exit(1)
