#!/usr/bin/python3
"""The record of what built a release, a deb822 file in the manner of Debian's
.buildinfo: the commit and its time, the Qt source and the toolchain, and for
each system that took part (the host, which builds the amd64 .deb, the arm64
root, which cross-builds the arm64 one, and the build root, which builds the
rest) its distribution and the exact version of every package installed in
it, as a list of relations ("name:arch (= version)"), read with python3-debian.

  build_record.py environment NAME [PACKAGE...]
      prints this system's paragraph, named NAME, leaving out PACKAGE...
      (what the build makes, which may be installed while it runs)
  build_record.py write OUT HOST_PARAGRAPH ARM64_PARAGRAPH QT_PREFIX FACTS
      in the build root: writes the record to OUT; SOURCE_DATE_EPOCH and
      PELLIX_COMMIT come from the environment, as for the release
  build_record.py packages RECORD NAME
      prints the packages of the paragraph NAME, a line each, as apt-get
      install takes them: NAME=VERSION, with the architecture only where it
      is not the system's own (nor "all")
  build_record.py field RECORD FIELD
      prints FIELD of the record's first paragraph (Source, Version, Commit…)
  build_record.py compare RECORD NAME PARAGRAPH
      names each package whose version in PARAGRAPH (a paragraph that
      "environment" printed) differs from RECORD's paragraph NAME, or that
      only one of them has, and writes them as data to PARAGRAPH.differences,
      a line each: NAME PACKAGE RECORDED HERE, with - for a version that one
      side lacks; exits 1 if any does

The same systems give the same record, byte for byte: every list is in the C
locale's order, and nothing of the time, the folder or the user goes in. A
record whose entry lacks its version, or that has no paragraph NAME, is
refused: exit 1, naming what is wrong.
"""

import os
import re
import subprocess
import sys

from debian import deb822
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import package_facts  # noqa: E402

PROG = "build-record"
# The compilers and the tools around them, in each system: what the lists
# hold too, named in the record as the build uses them.
HOST_TOOLS = re.compile(r"^(g\+\+-[0-9]+|gcc-[0-9]+|binutils|cmake|ninja-build|qt6-base-dev|libc6-dev)$")
ARM64_TOOLS = re.compile(
    r"^(g\+\+-[0-9]+-aarch64-linux-gnu|gcc-[0-9]+-aarch64-linux-gnu|binutils-aarch64-linux-gnu|cmake"
    r"|ninja-build|qt6-base-dev:arm64|qt6-base-dev-tools|libc6-dev-arm64-cross|libstdc\+\+-[0-9]+-dev-arm64-cross)$"
)
# In the Debian 13 root: the Windows build's, and what makes the apt
# repository (apt-ftparchive).
BUILD_ROOT_TOOLS = ("cmake", "ninja-build", "nsis", "apt-utils")
# One entry of a list: name:arch (= version).
ENTRY = re.compile(r"^(?P<name>[a-z0-9][a-z0-9+.-]*)(?::(?P<arch>[a-z0-9-]+))? \(= (?P<version>[^ ()]+)\)$")


class Refused(Exception):
    pass


def c_sorted(items):
    # The C locale's order is that of the bytes.
    return sorted(items, key=lambda s: s.encode())


def relations(entries):
    """A deb822 field value: one relation a line, comma-separated."""
    return "\n" + ",\n".join(" " + e for e in entries)


def installed(leave_out=()):
    out = subprocess.run(
        ["dpkg-query", "-W", "-f", "${db:Status-Abbrev}\t${Package}\t${Architecture}\t${Version}\n"],
        check=True, capture_output=True, text=True).stdout
    entries = []
    for line in out.splitlines():
        status, name, arch, version = line.split("\t")
        if status.startswith("ii") and name not in leave_out:
            entries.append(f"{name}:{arch} (= {version})")
    return c_sorted(entries)


def os_release(key):
    with open("/etc/os-release") as f:
        for line in f:
            k, _, v = line.rstrip("\n").partition("=")
            if k == key:
                return v.strip('"')
    return ""


def environment(name, leave_out):
    para = deb822.Deb822()
    para["Environment"] = name
    para["Distribution"] = os_release("PRETTY_NAME")
    para["Architecture"] = subprocess.run(["dpkg", "--print-architecture"], check=True,
                                          capture_output=True, text=True).stdout.strip()
    para["Installed"] = relations(installed(leave_out))
    return para.dump()


def read_paragraphs(path):
    with open(path, encoding="utf-8") as f:
        return list(deb822.Deb822.iter_paragraphs(f, use_apt_pkg=False))


def paragraph(path, name):
    for para in read_paragraphs(path):
        if para.get("Environment") == name:
            return para
    raise Refused(f"{path} has no paragraph Environment: {name}")


def versions(para, where):
    """{name: version} of a paragraph's Installed list; the name carries its
    architecture only where it is not the system's own, nor "all"."""
    native = para.get("Architecture", "")
    result = {}
    for item in para.get("Installed", "").split(","):
        item = item.strip()
        if not item:
            continue
        m = ENTRY.match(item)
        if not m:
            raise Refused(f"{where}: an entry without its version: {item}")
        name, arch = m["name"], m["arch"]
        if arch and arch not in (native, "all"):
            name = f"{name}:{arch}"
        result[name] = m["version"]
    if not result:
        raise Refused(f"{where} lists no packages")
    return result


def packages(record, name):
    listed = versions(paragraph(record, name), f"{record}, {name}")
    return [f"{p}={v}" for p, v in sorted(listed.items(), key=lambda kv: kv[0].encode())]


def compare(record, name, here_path):
    recorded = versions(paragraph(record, name), f"{record}, {name}")
    here_paras = read_paragraphs(here_path)
    if not here_paras:
        raise Refused(f"{here_path} is no paragraph")
    here = versions(here_paras[0], here_path)
    rows = []
    for p in set(recorded) | set(here):
        r, h = recorded.get(p, "-"), here.get(p, "-")
        if r != h:
            rows.append((name, p, r, h))
    rows.sort(key=lambda row: row[1].encode())
    with open(here_path + ".differences", "w") as f:
        for row in rows:
            f.write(" ".join(row) + "\n")
    for _, p, r, h in rows:
        if r == "-":
            print(f"{name}: {p} {h} installed here, not in the record")
        elif h == "-":
            print(f"{name}: {p} {r} in the record, not installed here")
        else:
            print(f"{name}: {p} {r} in the record, {h} here")
    return 1 if rows else 0


def toolchain_packages():
    # Stated once, for the Qt's key and for the record.
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows", "root", "toolchain-packages")
    with open(path) as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def write(out, host_path, arm64_path, qt_prefix, facts_path):
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    commit = os.environ.get("PELLIX_COMMIT", "")
    if not epoch.isdigit():
        raise Refused("SOURCE_DATE_EPOCH must be the time of the commit")
    if not re.fullmatch(r"[0-9a-f]{40}", commit):
        raise Refused("PELLIX_COMMIT must be the full hash of the commit")
    try:
        with open(os.path.join(qt_prefix, ".complete")) as f:
            qt_version = f.read().strip()
    except OSError:
        raise Refused(f"no Qt for Windows in {qt_prefix}")
    facts = package_facts.read(facts_path)
    host = paragraph(host_path, "host")
    arm64 = paragraph(arm64_path, "arm64-root")
    build_root = deb822.Deb822(environment("build-root", ()).splitlines())
    host_versions = versions(host, host_path)
    arm64_versions = versions(arm64, arm64_path)
    root_versions = versions(build_root, "this build root")
    wanted = toolchain_packages() + list(BUILD_ROOT_TOOLS)
    missing = [p for p in wanted if p not in root_versions]
    if missing:
        raise Refused(f"the build root lacks {' '.join(missing)}")

    record = deb822.Deb822()
    record["Format"] = "1.0"
    record["Source"] = facts["PELLIX_PACKAGE_NAME"]
    record["Version"] = facts["PELLIX_VERSION"]
    record["Commit"] = commit
    record["Source-Date-Epoch"] = epoch
    record["Qt-Source"] = f"qt6-base (= {qt_version})"
    record["Toolchain-Host"] = relations(
        f"{p} (= {v})" for p, v in sorted(host_versions.items()) if HOST_TOOLS.match(p))
    record["Toolchain-Arm64-Root"] = relations(
        f"{p} (= {v})" for p, v in sorted(arm64_versions.items()) if ARM64_TOOLS.match(p))
    record["Toolchain-Build-Root"] = relations(f"{p} (= {root_versions[p]})" for p in wanted)
    text = "\n".join(para.dump() for para in (record, host, arm64, build_root))
    with open(out + ".new", "w") as f:
        f.write(text)
    os.replace(out + ".new", out)


def main(argv):
    usage = ("usage: build_record.py environment NAME [PACKAGE...] | write OUT HOST_PARAGRAPH "
             "ARM64_PARAGRAPH QT_PREFIX FACTS | packages RECORD NAME | field RECORD FIELD | compare RECORD NAME PARAGRAPH")
    verb = argv[1] if len(argv) > 1 else ""
    args = argv[2:]
    if verb in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if verb == "environment" and args:
        sys.stdout.write(environment(args[0], set(args[1:])))
    elif verb == "write" and len(args) == 5:
        write(*args)
    elif verb == "packages" and len(args) == 2:
        print("\n".join(packages(*args)))
    elif verb == "field" and len(args) == 2:
        paras = read_paragraphs(args[0])
        if not paras or args[1] not in paras[0]:
            raise Refused(f"{args[0]} has no field {args[1]}")
        print(paras[0][args[1]])
    elif verb == "compare" and len(args) == 3:
        return compare(*args)
    else:
        raise Refused(usage)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except Refused as refused:
        print(f"{PROG}: FAIL: {refused}", file=sys.stderr)
        sys.exit(1)
