#!/usr/bin/python3
"""The manifests by which the Windows package manager (winget) installs the
release's installer, in its multi-file format: a version, an installer and a
default-locale manifest. Runs in the Debian 13 build root, which has
python3-yaml.

  winget.py write FACTS INSTALLER DIR
      writes the three manifests for INSTALLER (the file that ships, signed
      where the release is) into DIR, named as the community repository
      names them (ID.yaml, ID.installer.yaml, ID.locale.en-US.yaml). FACTS
      is the package-facts.sh of the Windows build. PELLIX_WINGET_ID is the
      package identifier and PELLIX_WINGET_URL the address that the maker
      publishes the installer at; both have defaults from FACTS.
  winget.py switches DIR SCOPE
      prints the switches that winget gives the installer to install for
      SCOPE (user or machine) without a window, one a line
  winget.py check DIR INSTALLER ENTRIES
      refuses manifests whose facts do not fit INSTALLER and what it wrote
      into the list of installed apps: its SHA-256, and for each scope the
      entry's key (the product code), DisplayName, DisplayVersion and
      Publisher, and the hive (HKCU for user, HKLM for machine). ENTRIES
      holds, a line each, SCOPE TAB HIVE TAB KEY TAB NAME TAB VALUE, as the
      installer wrote them when run with that scope's switches.

  winget.py --help   prints this text and does nothing else

Every command exits 0 when all is well, and 1, naming the field that does
not fit, when not.
"""

import hashlib
import os
import sys

import yaml
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "lib"))
import package_facts  # noqa: E402

PROG = "winget"
MANIFEST_VERSION = "1.9.0"
LOCALE = "en-US"
# The installer's switches (packaging/windows/NSIS.template.in): NSIS's
# silent one, and the scope's.
SILENT = "/S"
SCOPE_SWITCHES = {"user": "/CurrentUser", "machine": "/AllUsers"}
HIVES = {"user": "HKCU", "machine": "HKLM"}


class Refused(Exception):
    pass


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest().upper()


def identifier(facts):
    return os.environ.get("PELLIX_WINGET_ID") or facts["PELLIX_WINGET_ID"]


def manifests(facts, installer):
    """The three manifests, by file name, as dictionaries in winget's order."""
    ident = identifier(facts)
    version = facts["PELLIX_VERSION"]
    url = os.environ.get("PELLIX_WINGET_URL") or (
        f"https://{facts['PELLIX_VENDOR_HOST']}/download/{os.path.basename(installer)}")
    home = f"https://{facts['PELLIX_VENDOR_HOST']}/"
    head = {"PackageIdentifier": ident, "PackageVersion": version}
    code = facts["PELLIX_UNINSTALL_KEY"]
    digest = sha256(installer)
    installers = []
    for scope, switch in SCOPE_SWITCHES.items():
        entry = {"Architecture": "x64", "Scope": scope, "InstallerUrl": url, "InstallerSha256": digest,
                 "InstallerSwitches": {"Custom": switch}}
        if scope == "machine":
            # For all users it asks for administrator rights itself.
            entry["ElevationRequirement"] = "elevatesSelf"
        installers.append(entry)
    return {
        f"{ident}.yaml": dict(head, DefaultLocale=LOCALE, ManifestType="version",
                              ManifestVersion=MANIFEST_VERSION),
        f"{ident}.installer.yaml": dict(
            head, InstallerType="nullsoft",
            InstallerSwitches={"Silent": SILENT, "SilentWithProgress": SILENT},
            UpgradeBehavior="install", ProductCode=code,
            AppsAndFeaturesEntries=[{"DisplayName": facts["PELLIX_DISPLAY_NAME"],
                                     "Publisher": facts["PELLIX_VENDOR_COMPANY"],
                                     "DisplayVersion": version, "ProductCode": code}],
            Installers=installers, ManifestType="installer", ManifestVersion=MANIFEST_VERSION),
        f"{ident}.locale.{LOCALE}.yaml": dict(
            head, PackageLocale=LOCALE, Publisher=facts["PELLIX_VENDOR_COMPANY"], PublisherUrl=home,
            PackageName=facts["PELLIX_APP_NAME"], PackageUrl=home, License=facts["PELLIX_LICENSE"],
            ShortDescription=facts["PELLIX_SUMMARY"], ManifestType="defaultLocale",
            ManifestVersion=MANIFEST_VERSION),
    }


def kind_of(name):
    return "installer" if name.endswith(".installer.yaml") else (
        "defaultLocale" if ".locale." in name else "version")


def text_of(name, manifest):
    schema = f"https://aka.ms/winget-manifest.{kind_of(name)}.{MANIFEST_VERSION}.schema.json"
    return (f"# yaml-language-server: $schema={schema}\n"
            + yaml.safe_dump(manifest, sort_keys=False, allow_unicode=True, width=1000))


def write(facts_path, installer, folder):
    os.makedirs(folder, exist_ok=True)
    for name, manifest in manifests(package_facts.read(facts_path), installer).items():
        path = os.path.join(folder, name)
        with open(path + ".new", "w", encoding="utf-8", newline="\n") as f:
            f.write(text_of(name, manifest))
        os.replace(path + ".new", path)
        print(f"{PROG}: {path}")


def read_manifests(folder):
    """The installer and default-locale manifests found in folder."""
    found = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".yaml"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                manifest = yaml.safe_load(f)
            found[manifest.get("ManifestType")] = manifest
    for kind in ("version", "installer", "defaultLocale"):
        if kind not in found:
            raise Refused(f"ManifestType: no {kind} manifest in {folder}")
    return found


def installer_of(found, scope):
    for entry in found["installer"].get("Installers", []):
        if entry.get("Scope") == scope:
            return entry
    raise Refused(f"Installers: no installer for the scope {scope}")


def switches(folder, scope):
    found = read_manifests(folder)
    entry = installer_of(found, scope)
    merged = dict(found["installer"].get("InstallerSwitches", {}), **entry.get("InstallerSwitches", {}))
    for name in ("Silent", "Custom"):
        if merged.get(name):
            print(merged[name])


def read_entries(path):
    entries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            scope, hive, key, name, value = line.rstrip("\n").split("\t")
            entries.setdefault(scope, {"hive": hive, "key": key, "values": {}})["values"][name] = value
    return entries


def check(folder, installer, entries_path):
    found = read_manifests(folder)
    manifest = found["installer"]
    entries = read_entries(entries_path)
    ident, version = found["version"]["PackageIdentifier"], found["version"]["PackageVersion"]
    for kind in ("installer", "defaultLocale"):
        for field, value in (("PackageIdentifier", ident), ("PackageVersion", version)):
            if found[kind].get(field) != value:
                raise Refused(f"{field}: the {kind} manifest says {found[kind].get(field)!r}, the version manifest {value!r}")
    digest = sha256(installer)
    apps = manifest.get("AppsAndFeaturesEntries") or [{}]
    for scope in SCOPE_SWITCHES:
        entry = installer_of(found, scope)
        if str(entry.get("InstallerSha256", "")).upper() != digest:
            raise Refused(f"InstallerSha256: {entry.get('InstallerSha256')} for {scope}, but the installer's is {digest}")
        if scope not in entries:
            raise Refused(f"Scope: the installer wrote no entry when run for {scope}")
        wrote = entries[scope]
        if wrote["hive"] != HIVES[scope]:
            raise Refused(f"Scope: run for {scope}, the installer wrote its entry in {wrote['hive']}, not {HIVES[scope]}")
        code = entry.get("ProductCode", manifest.get("ProductCode"))
        for field, said in (("ProductCode", code), ("AppsAndFeaturesEntries ProductCode", apps[0].get("ProductCode"))):
            if said != wrote["key"]:
                raise Refused(f"{field}: {said!r}, but the installer's entry is {wrote['key']!r}")
        for field, said, name in (
                ("AppsAndFeaturesEntries DisplayName", apps[0].get("DisplayName"), "DisplayName"),
                ("AppsAndFeaturesEntries DisplayVersion", apps[0].get("DisplayVersion"), "DisplayVersion"),
                ("PackageVersion", version, "DisplayVersion"),
                ("AppsAndFeaturesEntries Publisher", apps[0].get("Publisher"), "Publisher"),
                ("Publisher", found["defaultLocale"].get("Publisher"), "Publisher")):
            if said != wrote["values"].get(name):
                raise Refused(f"{field}: {said!r}, but the installer wrote {name} {wrote['values'].get(name)!r}")
    print(f"{PROG}: {ident} {version}: the hash, product code, version, name and publisher fit the installer, in both scopes")


def main(arguments):
    if arguments[:1] in (["-h"], ["--help"]):
        print(__doc__.strip())
        return 0
    verbs = {"write": (write, 3), "switches": (switches, 2), "check": (check, 3)}
    if not arguments or arguments[0] not in verbs or len(arguments) - 1 != verbs[arguments[0]][1]:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    verb, _ = verbs[arguments[0]]
    try:
        verb(*arguments[1:])
    except Refused as refusal:
        print(f"{PROG}: FAIL: {refusal}", file=sys.stderr)
        return 1
    except (OSError, ValueError, KeyError, yaml.YAMLError) as error:
        print(f"{PROG}: FAIL: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
