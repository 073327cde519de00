"""What a package holds, file by file, with the checksums that the SBOM
gives: the Windows ZIP (zipfile) and a .deb (python3-debian). Anything but
files and folders (a link) is refused: it would have no checksum and go
unlisted. The SBOM and its check both read packages through here.
"""

import hashlib
import stat
import zipfile

from debian import debfile

from refused import Refused

ALGORITHMS = ("sha1", "sha256", "sha512")


def _digests(data):
    return {a: hashlib.new(a, data).hexdigest() for a in ALGORITHMS}


class File:
    """A file of a package: its name as "./path" and its digests."""

    def __init__(self, name, data):
        self.name = name
        self.digest = _digests(data)


def digests(path):
    with open(path, "rb") as f:
        return _digests(f.read())


def _sorted(files):
    # By name, byte for byte, whatever the locale.
    return sorted(files, key=lambda f: f.name.encode())


def zip_files(path):
    try:
        archive = zipfile.ZipFile(path)
    except (OSError, zipfile.BadZipFile) as e:
        raise Refused(f"cannot read {path}: {e}")
    with archive:
        files = []
        for info in archive.infolist():
            mode = info.external_attr >> 16
            if info.is_dir():
                continue
            # A ZIP made elsewhere may give no type at all: a file.
            if stat.S_IFMT(mode) not in (0, stat.S_IFREG):
                raise Refused(f"neither a file nor a folder in {path}: {info.filename}")
            files.append(File("./" + info.filename, archive.read(info)))
    return _sorted(files)


def zip_text(path, name):
    """The text of one file of a ZIP."""
    with zipfile.ZipFile(path) as archive:
        try:
            return archive.read(name).decode("utf-8")
        except KeyError:
            raise Refused(f"no {name} in {path}")


def deb(path):
    try:
        return debfile.DebFile(path)
    except (OSError, debfile.DebError) as e:
        raise Refused(f"cannot read {path}: {e}")


def deb_files(path):
    data = deb(path).data.tgz()
    files = []
    for member in data.getmembers():
        if member.isdir():
            continue
        if not member.isfile():
            raise Refused(f"neither a file nor a folder in {path}: {member.name}")
        name = str(member.name)
        name = name if name.startswith("./") else "./" + name
        files.append(File(name, data.extractfile(member).read()))
    return _sorted(files)


def deb_control(path):
    return deb(path).debcontrol()
