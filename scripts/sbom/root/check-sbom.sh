#!/bin/sh
# Checks the SBOM of a release (scripts/sbom/root/sbom.sh) against the packages it
# describes:
#   check-sbom.sh SPDX ZIP NOTICES [RECORD [DEB...]]
# NOTICES is the THIRD-PARTY-NOTICES.txt of the ZIP, RECORD the release's
# build record. Fails when the document is not well-formed SPDX 2.3 (header,
# tag-value lines, one SPDXID each, a name, download location and SHA-1
# where SPDX wants them, relationships between elements it defines, a text
# for every LicenseRef it uses); when a file of the ZIP or of a .deb is not
# listed in its package with its SHA-256, or one is listed that the package
# lacks; when a package's own SHA-256 is wrong, or the build record is not
# listed with its own; or when the versions of Qt, FreeType, HarfBuzz,
# libpng, zlib and PCRE2 differ from those that NOTICES names. Prints what
# it compared.
#
# It reads the SPDX text itself rather than with the generator's code, so that
# a fault in how both read SPDX cannot hide.
set -eu
PROG=check-sbom
# shellcheck source=../../lib/messages.sh
. "$(dirname "$0")/../../lib/messages.sh"

[ $# -ge 3 ] || fail "usage: check-sbom.sh SPDX ZIP NOTICES [RECORD [DEB...]]"
spdx=$1
zip=$2
notices=$3
record=${4:-}
shift 3
[ $# -eq 0 ] || shift
for file in "$spdx" "$zip" "$notices" ${record:+"$record"} "$@"; do
    [ -s "$file" ] || fail "$file is missing or empty"
done
# The sections of NOTICES whose versions the SBOM must give, by their titles
# there, which Qt's attribution files set.
LIBRARIES="Freetype 2
HarfBuzz-NG
LibPNG
Data Compression Library (zlib)
PCRE2"

LC_ALL=C
export LC_ALL
work=$(mktemp -d "${TMPDIR:-/tmp}/check-sbom.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM
tab=$(printf '\t')

# ---- The document, read into tables ----
#   header        TAG TAB value, of the lines before the first package or file
#   elements      KIND TAB SPDXID TAB name TAB version TAB file name TAB SHA-256 TAB has SHA-1 TAB download
#   relationships A TAB TYPE TAB B
#   defined       the LicenseIDs that have an ExtractedText
#   used          the LicenseRefs that licence fields name
# A value is one line, or <text> up to </text> over several.
awk -F '\t' -v dir="$work" '
function flush() {
    if (kind != "")
        print kind "\t" id "\t" name "\t" version "\t" filename "\t" sha256 "\t" sha1 "\t" download > (dir "/elements")
    kind = id = name = version = filename = sha256 = sha1 = download = ""
}
function bad(msg) {
    print "line " NR ": " msg > (dir "/errors")
    exit 1
}
intext { if (index($0, "</text>")) intext = 0; next }
/^$/ || /^#/ { next }
!/^[A-Za-z]+: / { bad("not a TAG: value line: " $0) }
{
    tag = $0
    sub(/: .*/, "", tag)
    v = substr($0, length(tag) + 3)
    if (v ~ /^<text>/ && !index(v, "</text>"))
        intext = 1
}
tag == "PackageName" { flush(); kind = "package"; name = v; next }
tag == "FileName" { flush(); kind = "file"; name = v; next }
tag == "LicenseID" { flush(); licence = v; next }
tag == "ExtractedText" { if (licence != "") print licence > (dir "/defined"); next }
tag == "SPDXID" && kind == "" && !doc { doc = 1; print "SPDXID\t" v > (dir "/header"); next }
tag == "SPDXID" { if (id != "") bad("a second SPDXID for " id); id = v; next }
tag == "PackageVersion" { version = v; next }
tag == "PackageFileName" { filename = v; next }
tag == "PackageDownloadLocation" { download = v; next }
tag ~ /^(Package|File)Checksum$/ && v ~ /^SHA256: / { sha256 = substr(v, 9); next }
tag ~ /^(Package|File)Checksum$/ && v ~ /^SHA1: / { sha1 = "yes"; next }
tag == "Relationship" {
    if (split(v, w, " ") != 3) bad("not a relationship of two elements: " v)
    print w[1] "\t" w[2] "\t" w[3] > (dir "/relationships")
    next
}
tag ~ /^(PackageLicense(Concluded|Declared|InfoFromFiles)|LicenseConcluded|LicenseInfoInFile)$/ {
    while (match(v, /LicenseRef-[A-Za-z0-9.-]+/)) {
        print substr(v, RSTART, RLENGTH) > (dir "/used")
        v = substr(v, RSTART + RLENGTH)
    }
    next
}
kind == "" && licence == "" { print tag "\t" v > (dir "/header") }
END { if (intext) bad("a <text> that never ends"); flush() }
' "$spdx" || fail "$spdx is not tag-value SPDX: $(cat "$work/errors" 2>/dev/null)"
for table in header elements relationships defined used; do
    [ -f "$work/$table" ] || : >"$work/$table"
done

# ---- SPDX 2.3, well-formed ----
[ "$(head -n 1 "$spdx")" = "SPDXVersion: SPDX-2.3" ] || fail "the first line is not SPDXVersion: SPDX-2.3"
# header TAG: the one value of TAG in the header.
header() {
    _v=$(awk -F '\t' -v t="$1" '$1 == t { print $2 }' "$work/header")
    { [ -n "$_v" ] && [ "$(echo "$_v" | wc -l)" -eq 1 ]; } || fail "the header has no single $1"
    echo "$_v"
}
[ "$(header DataLicense)" = CC0-1.0 ] || fail "the DataLicense is not CC0-1.0"
[ "$(header SPDXID)" = SPDXRef-DOCUMENT ] || fail "the document is not SPDXRef-DOCUMENT"
header DocumentName >/dev/null
case "$(header DocumentNamespace)" in
*'#'* | *' '*) fail "the DocumentNamespace is not a URI without #" ;;
*://*) ;;
*) fail "the DocumentNamespace is not a URI" ;;
esac
awk -F '\t' '$1 == "Creator" { n++ } END { exit !n }' "$work/header" || fail "the header names no Creator"
header Created | grep -Eqx '[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z' ||
    fail "Created is not a UTC time YYYY-MM-DDThh:mm:ssZ"

awk -F '\t' '$2 == "" { print $1 " " $3; exit 1 }' "$work/elements" >"$work/bad" ||
    fail "an element without SPDXID: $(cat "$work/bad")"
{ echo SPDXRef-DOCUMENT; cut -f 2 "$work/elements"; } >"$work/ids"
twice=$(sort "$work/ids" | uniq -d)
[ -z "$twice" ] || fail "SPDXIDs defined more than once: $twice"
odd=$(grep -Evx 'SPDXRef-[A-Za-z0-9.-]+' "$work/ids" || true)
[ -z "$odd" ] || fail "SPDXIDs of other characters than letters, digits, . and -: $odd"
awk -F '\t' '$1 == "package" && $8 == "" { print $3; exit 1 }' "$work/elements" >"$work/bad" ||
    fail "a package without PackageDownloadLocation: $(cat "$work/bad")"
awk -F '\t' '$1 == "file" && $7 == "" { print $3; exit 1 }' "$work/elements" >"$work/bad" ||
    fail "a file without the SHA-1 that SPDX 2.3 requires: $(cat "$work/bad")"
[ -s "$work/relationships" ] || fail "the document has no relationships"
awk -F '\t' 'NR == FNR { id[$1] = 1; next }
    !($1 in id) || !($3 in id || $3 == "NONE" || $3 == "NOASSERTION") || $2 !~ /^[A-Z_]+$/ { print; exit 1 }' \
    "$work/ids" "$work/relationships" >"$work/bad" ||
    fail "a relationship with an element the document does not define: $(tr '\t' ' ' <"$work/bad")"
grep -q "^SPDXRef-DOCUMENT${tab}DESCRIBES${tab}" "$work/relationships" || fail "the document DESCRIBES nothing"
undefined=$(sort -u "$work/used" | awk 'NR == FNR { d[$0] = 1; next } !($0 in d)' "$work/defined" -)
[ -z "$undefined" ] || fail "LicenseRefs used and not defined with an ExtractedText: $undefined"

# ---- Every file of a package, with its SHA-256 ----
# package_files FILE: checks that the package whose PackageFileName is FILE's
# name has FILE's SHA-256 and CONTAINS exactly the files under $work/unpacked,
# each with its SHA-256; says how many.
package_files() {
    _name=$(basename "$1")
    _id=$(awk -F '\t' -v f="$_name" '$1 == "package" && $5 == f { print $2 }' "$work/elements")
    { [ -n "$_id" ] && [ "$(echo "$_id" | wc -l)" -eq 1 ]; } || fail "no single package with PackageFileName $_name"
    _sum=$(sha256sum <"$1" | cut -d ' ' -f 1)
    awk -F '\t' -v i="$_id" -v s="$_sum" '$2 == i && $6 == s { found = 1 } END { exit !found }' "$work/elements" ||
        fail "the package $_name is not listed with its SHA-256 $_sum"
    # "./name TAB SHA-256" of what the package lists, and of what it holds.
    awk -F '\t' -v i="$_id" '
        NR == FNR { if ($1 == i && $2 == "CONTAINS") c[$3] = 1; next }
        $1 == "file" && ($2 in c) { print $3 "\t" $6 }' \
        "$work/relationships" "$work/elements" | sort >"$work/listed"
    (cd "$work/unpacked" && find . -type f | sort | while IFS= read -r _file; do
        printf '%s\t%s\n' "$_file" "$(sha256sum <"$_file" | cut -d ' ' -f 1)"
    done) >"$work/held"
    [ -s "$work/held" ] || fail "$_name holds no files"
    _missing=$(awk -F '\t' 'NR == FNR { l[$0] = 1; next } !($0 in l) { print $1 " " $2 }' "$work/listed" "$work/held")
    [ -z "$_missing" ] || fail "files of $_name that the SBOM does not list with this SHA-256: $_missing"
    _extra=$(awk -F '\t' 'NR == FNR { h[$0] = 1; next } !($0 in h) { print $1 " " $2 }' "$work/held" "$work/listed")
    [ -z "$_extra" ] || fail "files that the SBOM lists in $_name and it does not hold so: $_extra"
    say "$(wc -l <"$work/held") files of $_name, each with its SHA-256"
}
mkdir "$work/unpacked"
unzip -qq "$zip" -d "$work/unpacked" || fail "cannot unpack $zip"
package_files "$zip"
for deb; do
    rm -rf "$work/unpacked"
    mkdir "$work/unpacked"
    dpkg-deb -x "$deb" "$work/unpacked" || fail "cannot unpack $deb"
    package_files "$deb"
done
if [ -n "$record" ]; then
    _name=$(basename "$record")
    _sum=$(sha256sum <"$record" | cut -d ' ' -f 1)
    awk -F '\t' -v f="$_name" -v s="$_sum" '$1 == "package" && $5 == f && $6 == s { found = 1 } END { exit !found }' \
        "$work/elements" || fail "the build record $_name is not listed with its SHA-256 $_sum"
    say "the build record $_name, with its SHA-256"
fi

# ---- The versions that the notices name ----
tr -d '\r' <"$notices" >"$work/notices"
# versions_of VERSION NAME...: every package NAME has PackageVersion VERSION.
versions_of() {
    _version=$1
    shift
    for _package in "$@"; do
        _have=$(awk -F '\t' -v n="$_package" '$1 == "package" && $3 == n { print $4 }' "$work/elements")
        [ -n "$_have" ] || fail "the SBOM has no package $_package, which the notices name"
        [ "$_have" = "$_version" ] ||
            fail "the SBOM gives $_package the version $(echo "$_have" | tr '\n' ' ')where the notices give $_version"
    done
}
qt=$(sed -n 's/^They are Qt \([^ ,]*\), built .*/\1/p' "$work/notices")
[ -n "$qt" ] || fail "the notices name no Qt version"
# The Qt modules and plugins, by their names in Qt's SBOM, as the notices list
# their DLLs: "    Qt6Core.dll    (Core)".
modules=$(sed -n 's/^    [^ ]*\.dll  *(\([A-Za-z0-9]*\))$/\1/p' "$work/notices" | tr '\n' ' ')
[ -n "$modules" ] || fail "the notices list no Qt DLLs"
# shellcheck disable=SC2086
versions_of "$qt" $modules
say "Qt $qt: $modules"
echo "$LIBRARIES" | while IFS= read -r title; do
    # The section that TITLE heads: its Version and SBOM packages lines.
    awk -v t="$title" '
        prev ~ /^-+$/ && length(prev) == 72 && $0 == t { found = 1 }
        found && /^Version: / { print substr($0, 10) }
        found && /^SBOM packages: / { print substr($0, 16); exit }
        { prev = $0 }' "$work/notices" >"$work/section"
    [ "$(wc -l <"$work/section")" -eq 2 ] || fail "the notices have no section $title with its version and packages"
    version=$(head -n 1 "$work/section")
    packages=$(tail -n 1 "$work/section" | sed 's/, / /g')
    # shellcheck disable=SC2086
    versions_of "$version" $packages
    say "$title $version: $packages"
done

echo "check-sbom: PASS"
