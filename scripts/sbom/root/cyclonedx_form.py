"""The release's bill of materials as a CycloneDX 1.6 JSON document, written
from the same model as its SPDX 2.3 document (spdx.Document), so that both
say the same. Germany's BSI TR-03183-2 asks for CycloneDX 1.5 or later (or
SPDX 2.2.1 or later), in JSON or XML. A document is validated against
CycloneDX 1.6's JSON schema with python3-cyclonedx-lib (Debian 13, in the
build root) before it is given out. The same model gives the same bytes.

The mapping: the SPDX package that the ZIP's program is generated from is the
document's subject (metadata.component). Every other package is a component,
with its version, supplier, licence expression, copyright, package URL, CPE
and checksums; the files of a package (CONTAINS) are components of type
"file" within it, with their checksums, and so is every package that
only one package contains (Qt's modules and the compiler's runtime in the
ZIP). DEPENDS_ON becomes the dependency graph; a package that is only
recommended (OPTIONAL_DEPENDENCY_OF) has the scope "optional"; the build
record (METAFILE_OF) is the subject's "build-meta" reference; what a file
is generated from and what the installer is a variant of are properties.
"""

import json
import re
import uuid

from refused import Refused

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
    for value in element.all(tag):
        algorithm, _, digest = value.partition(": ")
        if algorithm in HASHES:
            result.append({"alg": HASHES[algorithm], "content": digest})
    return result


def package_component(p, scope=None):
    purpose = p.get("PrimaryPackagePurpose", "LIBRARY")
    c = {"type": PURPOSE_TYPES.get(purpose, "library"), "bom-ref": p.get("SPDXID"), "name": p.get("PackageName")}
    org = supplier(p.get("PackageSupplier"))
    if org:
        c["supplier"] = org
    if asserted(p.get("PackageVersion")):
        c["version"] = p.get("PackageVersion")
    text = " ".join(v for v in (p.get("PackageSummary"), p.get("PackageDescription"), p.get("PackageComment")) if v)
    if text:
        c["description"] = text
    if scope:
        c["scope"] = scope
    h = hashes(p, "PackageChecksum")
    if h:
        c["hashes"] = h
    licence = p.get("PackageLicenseConcluded")
    if not asserted(licence):
        licence = p.get("PackageLicenseDeclared")
    if asserted(licence):
        c["licenses"] = [{"expression": licence}]
    if asserted(p.get("PackageCopyrightText")):
        c["copyright"] = p.get("PackageCopyrightText")
    for ref in p.all("ExternalRef"):
        category, kind, locator = (ref.split(" ", 2) + ["", ""])[:3]
        if kind == "purl" and "purl" not in c:
            c["purl"] = locator
        elif kind == "cpe23Type" and "cpe" not in c:
            c["cpe"] = locator
    references = []
    if asserted(p.get("PackageHomePage")):
        references.append({"type": "website", "url": p.get("PackageHomePage")})
    if asserted(p.get("PackageDownloadLocation")):
        references.append({"type": "distribution", "url": p.get("PackageDownloadLocation")})
    if references:
        c["externalReferences"] = references
    properties = []
    for tag, name in (("PackageFileName", "spdx:fileName"), ("PackageSourceInfo", "spdx:sourceInfo")):
        if asserted(p.get(tag)):
            properties.append({"name": name, "value": p.get(tag)})
    if properties:
        c["properties"] = properties
    return c


def file_component(f):
    return {
        "type": "file",
        "bom-ref": f.get("SPDXID"),
        "name": f.get("FileName").removeprefix("./"),
        "hashes": hashes(f, "FileChecksum"),
    }


def convert(document):
    """The CycloneDX form of an SPDX document (spdx.Document)."""
    if document.header_values("SPDXVersion") != ["SPDX-2.3"]:
        raise Refused("not an SPDX 2.3 document")
    relationships = document.relationships
    by_id = {}
    for e in document.elements:
        if e.kind in ("package", "file"):
            if e.id in by_id:
                raise Refused(f"the SPDXID {e.id} is given twice")
            by_id[e.id] = e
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
            if e.kind == "package" and e.get("PrimaryPackagePurpose") == "APPLICATION"]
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
        if e.kind == "file":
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
            meta = {"type": "build-meta", "url": by_id[record].get("PackageFileName", record)}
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

    created = document.header_values("Created")[0]
    creators = document.header_values("Creator")
    manufacturer = next((supplier(c) for c in creators if c.startswith("Organization: ")), None)
    tools = [{"type": "application", "name": c[len("Tool: "):]} for c in creators if c.startswith("Tool: ")]
    metadata = {"timestamp": created, "tools": {"components": tools}, "component": subject}
    if manufacturer:
        metadata["manufacturer"] = manufacturer
        metadata["supplier"] = manufacturer
    namespace = document.header_values("DocumentNamespace")[0]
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


def text(document):
    """The CycloneDX document of an SPDX one, as validated JSON text."""
    result = json.dumps(convert(document), indent=2, ensure_ascii=False) + "\n"
    error = validate(result)
    if error:
        raise Refused(f"the CycloneDX form is not valid CycloneDX 1.6: {error}")
    return result
