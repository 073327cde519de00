"""SPDX 2.3 documents in the tag-value form, read and written: the release's
own bill of materials and the one that Qt's build writes. Every reader of
such a document in this project goes through parse(), so that the writer,
the CycloneDX form and the checks can never read one differently.

A document is its header (the tags before the first element), its elements
(packages, files and extracted licences, in their order) and its
relationships. An element keeps its fields in order, as (tag, value) pairs;
a value that spans lines, or any free text, is written between <text> tags.
"""

import re

# Fields whose values are free text, which SPDX puts between <text> tags.
FREE_TEXT = {
    "DocumentComment",
    "CreatorComment",
    "PackageCopyrightText",
    "PackageComment",
    "PackageDescription",
    "PackageSummary",
    "PackageSourceInfo",
    "FileCopyrightText",
    "FileComment",
    "ExtractedText",
    "LicenseComment",
}
STARTS = {"PackageName": "package", "FileName": "file", "LicenseID": "licence"}
NO_VALUE = ("", "NOASSERTION", "NONE")


class Malformed(Exception):
    """A document that is not SPDX tag-value, with the line that shows it."""


class Element:
    def __init__(self, kind, fields=None):
        self.kind = kind
        self.fields = list(fields or [])

    def get(self, tag, default=None):
        """The last value of tag, as Qt's SBOM repeats none but ExternalRef."""
        values = self.all(tag)
        return values[-1] if values else default

    def all(self, tag):
        return [v for t, v in self.fields if t == tag]

    def add(self, tag, value):
        """Adds tag: value; an empty or missing value adds nothing."""
        if value not in (None, ""):
            self.fields.append((tag, value))

    @property
    def id(self):
        return self.get("SPDXID")

    @property
    def name(self):
        return self.get({"package": "PackageName", "file": "FileName", "licence": "LicenseID"}[self.kind])

    def licence(self):
        """What the element is licensed under: the concluded licence, else the
        declared one; None when neither is stated."""
        for tag in ("PackageLicenseConcluded", "PackageLicenseDeclared"):
            if self.get(tag) not in (None, *NO_VALUE):
                return self.get(tag)
        return None


class Document:
    def __init__(self, header=None, elements=None, relationships=None):
        self.header = list(header or [])
        self.elements = list(elements or [])
        self.relationships = list(relationships or [])

    def header_values(self, tag):
        return [v for t, v in self.header if t == tag]

    def packages(self):
        return [e for e in self.elements if e.kind == "package"]

    def by_id(self):
        return {e.id: e for e in self.elements if e.kind != "licence"}

    def related(self, kind):
        """subject: [objects] of every relationship of the kind, in order."""
        result = {}
        for subject, k, obj in self.relationships:
            if k == kind:
                result.setdefault(subject, []).append(obj)
        return result

    def licence_texts(self):
        return {e.name: e.get("ExtractedText", "") for e in self.elements if e.kind == "licence"}

    def write(self):
        """The document as tag-value text: the header, each element after an
        empty line, and the relationships, sorted, after another."""
        lines = [_line(t, v) for t, v in self.header]
        for element in self.elements:
            lines.append("")
            lines.extend(_line(t, v) for t, v in element.fields)
        lines.append("")
        lines.extend(sorted({f"Relationship: {a} {k} {b}" for a, k, b in self.relationships}))
        return "\n".join(lines) + "\n"


def _line(tag, value):
    if "</text>" in value:
        raise ValueError(f"a {tag} holds </text>: {value}")
    if "\n" in value or tag in FREE_TEXT and value not in NO_VALUE:
        value = f"<text>{value}</text>"
    return f"{tag}: {value}"


def parse(text):
    """The document that text holds. Every line that is neither empty nor a
    comment must be TAG: value, and a <text> must end; the text between its
    tags loses the line ends at its start and end."""
    document = Document()
    current = None
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if not line.strip() or line.startswith("#"):
            continue
        m = re.fullmatch(r"([A-Za-z]+): (.*)", line, re.S)
        if not m:
            raise Malformed(f"line {i} is not TAG: value: {line[:80]}")
        tag, value = m[1], m[2]
        if value.startswith("<text>"):
            start = i
            value = value[len("<text>"):]
            while "</text>" not in value:
                if i >= len(lines):
                    raise Malformed(f"the <text> of line {start} never ends")
                value += "\n" + lines[i]
                i += 1
            value = value[: value.index("</text>")].strip("\n")
        if tag == "Relationship":
            parts = value.split()
            if len(parts) != 3:
                raise Malformed(f"line {i} is not a relationship of two elements: {value}")
            document.relationships.append(tuple(parts))
        elif tag in STARTS:
            current = Element(STARTS[tag], [(tag, value)])
            document.elements.append(current)
        elif current is None:
            document.header.append((tag, value))
        else:
            current.fields.append((tag, value))
    return document


def spdx_id(text):
    """text as the part of an SPDXID, which only letters, digits, "." and "-"
    may make up: every other byte becomes "-"."""
    return re.sub(rb"[^A-Za-z0-9.-]", b"-", text.encode()).decode()


def read(path):
    with open(path, encoding="utf-8") as f:
        return parse(f.read())
