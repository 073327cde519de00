#!/usr/bin/python3
"""The release's bill of materials as a CycloneDX 1.6 JSON document, written
from its SPDX 2.3 document (sbom.sh), so that both say the same: one model,
written two ways. Germany's BSI TR-03183-2 asks for CycloneDX 1.5 or later
(or SPDX 2.2.1 or later), in JSON or XML.

  sbom_cyclonedx.py SPDX OUT      writes OUT from SPDX, and validates it against
                             CycloneDX 1.6's JSON schema first
  sbom_cyclonedx.py --check FILE  validates FILE against that schema

Validation is python3-cyclonedx-lib's (Debian 13, in the build root); a
document that fails it is not written, and the errors are named. The same
SPDX document gives the same bytes.

The mapping: the SPDX package that the ZIP's program is generated from is the
document's subject (metadata.component). Every other package is a component,
with its version, supplier, licence expression, copyright, package URL, CPE
and checksums; the files of a package (CONTAINS) are components of type
"file" within it, with their SHA-1 and SHA-256, and so is every package that
only one package contains (Qt's modules and the compiler's runtime in the
ZIP). DEPENDS_ON becomes the dependency graph; a package that is only
recommended (OPTIONAL_DEPENDENCY_OF) has the scope "optional"; the build
record (METAFILE_OF) is the subject's "build-meta" reference; what a file
is generated from and what the installer is a variant of are properties.
"""

import json
import os
import re
import sys
import uuid

PROG = "sbom-cyclonedx"
PURPOSE_TYPES = {
    "APPLICATION": "application",
    "LIBRARY": "library",
    "FRAMEWORK": "framework",
    "OPERATING-SYSTEM": "operating-system",
    "ARCHIVE": "file",
    "INSTALL": "application",
    "FILE": "file",
    "SOURCE": "file",
}
HASHES = {"SHA1": "SHA-1", "SHA256": "SHA-256", "SHA512": "SHA-512"}


class Refused(Exception):
    pass


def read_spdx(text):
    """The elements of an SPDX tag-value document, in their order: each a dict
    of tag to a list of values, keyed "kind" (document, package, file,
    licence); and the relationships as (subject, type, object)."""
    elements = [{"kind": "document"}]
    relationships = []
    lines = text.split("\n")
    i = 0
    starts = {"PackageName": "package", "FileName": "file", "LicenseID": "licence"}
    while i < len(lines):
        line = lines[i]
        i += 1
        if not line.strip():
            continue
        tag, sep, value = line.partition(": ")
        if not sep:
            raise Refused(f"line {i} is no tag and value: {line[:60]}")
        if value.startswith("<text>"):
            value = value[len("<text>"):]
            while "</text>" not in value:
                if i >= len(lines):
                    raise Refused(f"a <text> from line {i} never ends")
                value += "\n" + lines[i]
                i += 1
            value = value[: value.index("</text>")]
        if tag == "Relationship":
            parts = value.split()
            if len(parts) != 3:
                raise Refused(f"line {i}: a relationship of other than three parts: {value}")
            relationships.append(tuple(parts))
            continue
        if tag in starts:
            elements.append({"kind": starts[tag]})
        elements[-1].setdefault(tag, []).append(value)
    return elements, relationships


def first(element, tag, default=None):
    values = element.get(tag)
    return values[0] if values else default


def asserted(value):
    return value not in (None, "", "NOASSERTION", "NONE")


def supplier(value):
    """An SPDX "Organization: NAME (EMAIL)" as a CycloneDX organisation."""
    m = re.fullmatch(r"(?:Organization|Person): (.*?)(?: \((.*)\))?", value or "")
    if not m:
        return None
    entity = {"name": m[1]}
    if m[2]:
        entity["contact"] = [{"email": m[2]}]
    return entity


def hashes(element, tag):
    result = []
    for value in element.get(tag, []):
        algorithm, _, digest = value.partition(": ")
        if algorithm in HASHES:
            result.append({"alg": HASHES[algorithm], "content": digest})
    return result


def package_component(p, scope=None):
    purpose = first(p, "PrimaryPackagePurpose", "LIBRARY")
    c = {"type": PURPOSE_TYPES.get(purpose, "library"), "bom-ref": first(p, "SPDXID"), "name": first(p, "PackageName")}
    org = supplier(first(p, "PackageSupplier"))
    if org:
        c["supplier"] = org
    if asserted(first(p, "PackageVersion")):
        c["version"] = first(p, "PackageVersion")
    text = " ".join(v for v in (first(p, "PackageSummary"), first(p, "PackageDescription"), first(p, "PackageComment")) if v)
    if text:
        c["description"] = text
    if scope:
        c["scope"] = scope
    h = hashes(p, "PackageChecksum")
    if h:
        c["hashes"] = h
    licence = first(p, "PackageLicenseConcluded")
    if not asserted(licence):
        licence = first(p, "PackageLicenseDeclared")
    if asserted(licence):
        c["licenses"] = [{"expression": licence}]
    if asserted(first(p, "PackageCopyrightText")):
        c["copyright"] = first(p, "PackageCopyrightText")
    for ref in p.get("ExternalRef", []):
        category, kind, locator = (ref.split(" ", 2) + ["", ""])[:3]
        if kind == "purl" and "purl" not in c:
            c["purl"] = locator
        elif kind == "cpe23Type" and "cpe" not in c:
            c["cpe"] = locator
    references = []
    if asserted(first(p, "PackageHomePage")):
        references.append({"type": "website", "url": first(p, "PackageHomePage")})
    if asserted(first(p, "PackageDownloadLocation")):
        references.append({"type": "distribution", "url": first(p, "PackageDownloadLocation")})
    if references:
        c["externalReferences"] = references
    properties = []
    for tag, name in (("PackageFileName", "spdx:fileName"), ("PackageSourceInfo", "spdx:sourceInfo")):
        if asserted(first(p, tag)):
            properties.append({"name": name, "value": first(p, tag)})
    if properties:
        c["properties"] = properties
    return c


def file_component(f):
    return {
        "type": "file",
        "bom-ref": first(f, "SPDXID"),
        "name": first(f, "FileName").removeprefix("./"),
        "hashes": hashes(f, "FileChecksum"),
    }


def convert(spdx_text):
    elements, relationships = read_spdx(spdx_text)
    document = elements[0]
    if first(document, "SPDXVersion") != "SPDX-2.3":
        raise Refused("not an SPDX 2.3 document")
    by_id = {}
    for e in elements[1:]:
        if e["kind"] in ("package", "file"):
            ident = first(e, "SPDXID")
            if ident in by_id:
                raise Refused(f"the SPDXID {ident} is given twice")
            by_id[ident] = e
    for subject, kind, obj in relationships:
        for ident in (subject, obj):
            if ident != "SPDXRef-DOCUMENT" and ident not in by_id:
                raise Refused(f"a relationship names {ident}, which the document does not describe")

    # The subject: the package that the files named the program are made of.
    generated = {}
    for subject, kind, obj in relationships:
        if kind == "GENERATED_FROM":
            generated.setdefault(subject, []).append(obj)
    apps = [ident for ident, e in by_id.items()
            if e["kind"] == "package" and first(e, "PrimaryPackagePurpose") == "APPLICATION"]
    if len(apps) != 1:
        raise Refused(f"not one application package: {' '.join(apps) or 'none'}")
    subject_id = apps[0]

    contains = {}
    for subject, kind, obj in relationships:
        if kind == "CONTAINS" and obj != subject_id:
            contains.setdefault(obj, []).append(subject)
    optional = {subject for subject, kind, _ in relationships if kind == "OPTIONAL_DEPENDENCY_OF"}

    components = {}
    for ident, e in by_id.items():
        if ident == subject_id:
            continue
        if e["kind"] == "file":
            components[ident] = file_component(e)
        else:
            components[ident] = package_component(e, "optional" if ident in optional else None)
        if ident in generated:
            components[ident].setdefault("properties", []).extend(
                {"name": "spdx:generatedFrom", "value": g} for g in generated[ident])
    for subject, kind, obj in relationships:
        if kind == "VARIANT_OF":
            components[subject].setdefault("properties", []).append({"name": "spdx:variantOf", "value": obj})

    # What one package alone contains goes inside it; the rest stays on top.
    top = []
    for ident, e in by_id.items():
        if ident == subject_id:
            continue
        holders = contains.get(ident, [])
        if len(holders) == 1 and holders[0] != subject_id:
            components[holders[0]].setdefault("components", []).append(components[ident])
        else:
            top.append(components[ident])

    subject = package_component(by_id[subject_id])
    for record, kind, obj in relationships:
        if kind == "METAFILE_OF" and obj == subject_id:
            meta = {"type": "build-meta", "url": first(by_id[record], "PackageFileName", record)}
            if hashes(by_id[record], "PackageChecksum"):
                meta["hashes"] = hashes(by_id[record], "PackageChecksum")
            subject.setdefault("externalReferences", []).append(meta)

    depends = {}
    for subject_ref, kind, obj in relationships:
        if kind == "DEPENDS_ON":
            depends.setdefault(subject_ref, []).append(obj)
        elif kind == "OPTIONAL_DEPENDENCY_OF":
            depends.setdefault(obj, []).append(subject_ref)
    dependencies = [{"ref": ref, "dependsOn": sorted(set(targets))} for ref, targets in depends.items()]

    created = first(document, "Created")
    creators = document.get("Creator", [])
    manufacturer = next((supplier(c) for c in creators if c.startswith("Organization: ")), None)
    tools = [{"type": "application", "name": c[len("Tool: "):]} for c in creators if c.startswith("Tool: ")]
    metadata = {"timestamp": created, "tools": {"components": tools}, "component": subject}
    if manufacturer:
        metadata["manufacturer"] = manufacturer
        metadata["supplier"] = manufacturer
    namespace = first(document, "DocumentNamespace")
    return {
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        "serialNumber": f"urn:uuid:{uuid.uuid5(uuid.NAMESPACE_URL, namespace)}",
        "version": 1,
        "metadata": metadata,
        "components": top,
        "dependencies": dependencies,
    }


def validate(text):
    """The errors of CycloneDX 1.6's JSON schema in text, or None."""
    try:
        from cyclonedx.schema import SchemaVersion
        from cyclonedx.validation.json import JsonStrictValidator
    except ImportError as missing:
        raise Refused(f"python3-cyclonedx-lib is missing ({missing}): validation runs in the build root")
    error = JsonStrictValidator(SchemaVersion.V1_6).validate_str(text)
    return str(error) if error else None


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], encoding="utf-8") as f:
            error = validate(f.read())
        if error:
            raise Refused(f"{argv[2]} is not valid CycloneDX 1.6: {error}")
        print(f"{PROG}: {argv[2]} is valid CycloneDX 1.6")
        return 0
    if len(argv) != 3:
        raise Refused("usage: sbom_cyclonedx.py SPDX OUT | --check FILE")
    with open(argv[1], encoding="utf-8") as f:
        bom = convert(f.read())
    text = json.dumps(bom, indent=2, ensure_ascii=False) + "\n"
    error = validate(text)
    if error:
        raise Refused(f"the document made of {argv[1]} is not valid CycloneDX 1.6: {error}")
    with open(argv[2] + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(argv[2] + ".new", argv[2])
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except Refused as refused:
        print(f"{PROG}: FAIL: {refused}", file=sys.stderr)
        sys.exit(1)
