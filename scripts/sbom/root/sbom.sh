#!/bin/sh
# Writes the SBOM of a release: one SPDX 2.3 document, in the tag-value form
# that Qt's own SBOM has, of what the packages contain:
#   sbom.sh OUT_FILE BUILD_FACTS QT_PREFIX ZIP INSTALLER RECORD DEB...
#
# BUILD_FACTS is the package-facts.sh of the Windows build; QT_PREFIX the Qt
# for Windows that it carries (scripts/qt-mingw.sh); ZIP, INSTALLER and each
# DEB (one an architecture) the packages, RECORD the record of what built them
# (scripts/record/build_record.py). The environment gives SOURCE_DATE_EPOCH, the
# time that the document says it was made, and PELLIX_COMMIT, the full hash
# of the git commit that the packages were built from. Run inside the Debian 13 build
# root, whose dpkg knows the MinGW-w64 packages that the runtime DLLs come
# from.
#
# Described: the program (version, maker, licence, commit); the ZIP with
# every file it holds and its SHA-256; the installer, which installs the
# same folder; each .deb with its files and the packages it depends on; the
# Qt modules and plugins that ship, with the third-party code built into them
# as Qt's SBOM names it (read by windows/qt-sbom.awk, as the notices read
# it); the MinGW-w64 runtime. The same packages give the same bytes: no
# clock, host, user or temporary path goes in, and every list is sorted or
# in the order of its source. The build record is listed with its SHA-256,
# as a file that describes the program. scripts/sbom/root/check-sbom.sh checks the result.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
PROG=sbom
# shellcheck source=../../lib/messages.sh
. "$here/../../lib/messages.sh"
# shellcheck source-path=SCRIPTDIR source=mingw-runtime.sh
. "$here/mingw-runtime.sh"
LC_ALL=C
export LC_ALL

[ $# -ge 7 ] || fail "usage: sbom.sh OUT_FILE BUILD_FACTS QT_PREFIX ZIP INSTALLER RECORD DEB..."
out=$1
facts=$2
qt=$3
zip=$4
installer=$5
record=$6
shift 6
debs="$*"
for file in "$facts" "$zip" "$installer" "$record" "$qt/.complete" "$@"; do
    [ -f "$file" ] || fail "$file is missing"
done
case "${SOURCE_DATE_EPOCH:-}" in
'' | *[!0-9]*) fail "SOURCE_DATE_EPOCH must be the time of the commit, in seconds since 1970" ;;
esac
case "${PELLIX_COMMIT:-}" in
*[!0-9a-f]*) fail "PELLIX_COMMIT must be the full hash of the commit" ;;
esac
[ ${#PELLIX_COMMIT} -eq 40 ] || fail "PELLIX_COMMIT must be the full hash of the commit, 40 hex digits"
# shellcheck source=/dev/null
. "$facts"
set -- "$qt"/sbom/qtbase-*.spdx
{ [ $# -eq 1 ] && [ -f "$1" ]; } || fail "no single SBOM of Qt in $qt/sbom"
qt_sbom=$1
doc=/usr/share/doc

work=$(mktemp -d "${TMPDIR:-/tmp}/sbom.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM
tab=$(printf '\t')

# spdx_id TEXT: TEXT as the part of an SPDXID that only letters, digits, "."
# and "-" may make up.
spdx_id() {
    printf '%s' "$1" | tr -c 'A-Za-z0-9.-' '-'
}
sha() {
    "sha${1}sum" <"$2" | cut -d ' ' -f 1
}
relate() {
    echo "Relationship: $1 $2 $3" >>"$work/relationships"
}
# text VALUE: VALUE as a free-text field, which may span lines.
text() {
    case "$1" in
    *'</text>'*) fail "a text holds </text>: $1" ;;
    esac
    printf '<text>%s</text>\n' "$1"
}

# ---- The files of a package ----
# unpacked DIR KIND: "SPDXID TAB ./name TAB SHA-1 TAB SHA-256" for each file
# under DIR, sorted by name. Anything but files and folders (a link) fails:
# it would have no checksum and go unlisted.
unpacked() {
    _odd=$(cd "$1" && find . ! -type f ! -type d)
    [ -z "$_odd" ] || fail "neither files nor folders in the $2: $_odd"
    (cd "$1" && find . -type f) | sort | while IFS= read -r _name; do
        printf '%s\t%s\t%s\t%s\n' "SPDXRef-File-$2-$(spdx_id "${_name#./}")" "$_name" \
            "$(sha 1 "$1/$_name")" "$(sha 256 "$1/$_name")"
    done
}
# files_of TABLE: the File entries of the files in TABLE.
files_of() {
    while IFS="$tab" read -r _id _name _sha1 _sha256; do
        # SPDX 2.3 requires SHA-1 for every file; SHA-256 is what counts.
        printf '\nFileName: %s\nSPDXID: %s\nFileChecksum: SHA1: %s\nFileChecksum: SHA256: %s\n' \
            "$_name" "$_id" "$_sha1" "$_sha256"
    done <"$1"
}
# verification_code TABLE: SPDX's package verification code, the SHA-1 of the
# files' sorted SHA-1s.
verification_code() {
    cut -f 3 "$1" | sort | tr -d '\n' | sha1sum | cut -d ' ' -f 1
}
# file_id TABLE NAME: the SPDXID of ./NAME in TABLE.
file_id() {
    awk -F '\t' -v n="./$2" '$2 == n { print $1 }' "$1"
}

mkdir "$work/zip"
unzip -qq "$zip" -d "$work/zip" || fail "cannot unpack $zip"
unpacked "$work/zip" zip >"$work/zip.files"
# Each .deb by its architecture: its files' table is $work/deb-ARCH.files.
deb_archs=
for deb in $debs; do
    arch=$(dpkg-deb -f "$deb" Architecture)
    mkdir "$work/deb-$arch"
    dpkg-deb -x "$deb" "$work/deb-$arch" || fail "cannot unpack $deb"
    unpacked "$work/deb-$arch" "deb-$arch" >"$work/deb-$arch.files"
    deb_archs="$deb_archs $arch"
done
# deb_of ARCH: the .deb for ARCH; deb_id_of ARCH: its SPDXID.
deb_of() {
    for _deb in $debs; do
        [ "$(dpkg-deb -f "$_deb" Architecture)" != "$1" ] || echo "$_deb"
    done
}
deb_id_of() {
    echo "SPDXRef-Package-$(spdx_id "$(basename "$(deb_of "$1")")")"
}

# The ZIP's folder of programs and DLLs is the program's.
exe=$PELLIX_EXECUTABLE_NAME.exe
bin=$(awk -F '\t' -v e="/$exe" 'substr($2, length($2) - length(e) + 1) == e { print substr($2, 3, length($2) - length(e) - 2) }' "$work/zip.files")
{ [ "$(echo "$bin" | wc -l)" -eq 1 ] && [ -n "$bin" ]; } || fail "not one $exe in $zip"

# ---- The packages' own facts ----
zip_name=$(basename "$zip")
installer_name=$(basename "$installer")
record_name=$(basename "$record")
record_sum=$(sha 256 "$record")
zip_sum=$(sha 256 "$zip")
installer_sum=$(sha 256 "$installer")
program_id=SPDXRef-Package-$(spdx_id "$PELLIX_PACKAGE_NAME")
zip_id=SPDXRef-Package-$(spdx_id "$zip_name")
installer_id=SPDXRef-Package-$(spdx_id "$installer_name")
record_id=SPDXRef-Package-$(spdx_id "$record_name")
supplier="Organization: $PELLIX_VENDOR_COMPANY ($PELLIX_VENDOR_EMAIL)"
# The program is under the MIT licence, which LICENSE is the text of; its
# copyright line is the one there.
licence_file=$work/zip/$bin/../LICENSE.txt
[ "$(head -n 1 "$licence_file")" = "MIT License" ] || fail "the ZIP's LICENSE.txt is not the MIT licence"
program_copyright=$(grep '^Copyright ' "$licence_file") || fail "no copyright line in the ZIP's LICENSE.txt"

# ---- Qt: the modules and plugins that the ZIP carries ----
# Every package of Qt's SBOM that installs a DLL the ZIP has at the same
# place ships; "NAME TAB SPDXID TAB DLL" for each package's DLL.
awk -v who=sbom "$(cat "$here/qt-sbom.awk")"'
END {
    for (i = 1; i <= npackages; i++)
        for (j = dlls_of(order[i]); j > 0; j--)
            print name[order[i]] "\t" order[i] "\t" dll[j]
}' "$qt_sbom" >"$work/qt-dlls"
# "NAME TAB SPDXID TAB FILE" for each: the package of Qt's, and the ZIP's file.
: >"$work/qt-shipped"
while IFS="$tab" read -r target package dll; do
    id=$(file_id "$work/zip.files" "$bin/$dll")
    [ -z "$id" ] || printf '%s\t%s\t%s\n' "$target" "$package" "$id" >>"$work/qt-shipped"
done <"$work/qt-dlls"
[ -s "$work/qt-shipped" ] || fail "the ZIP carries none of the DLLs of $qt_sbom"

# The shipped targets and what they reach along DEPENDS_ON, each as a package
# of Qt's SBOM with its SPDXID; what a package of Qt's says of itself is kept,
# except its files, which are Qt's build tree, not the packages'. The texts
# of the LicenseRefs that Qt defines go to qt-licences/.
mkdir "$work/qt-licences"
awk -v who=sbom -v targets="$(cut -f 1 "$work/qt-shipped" | sort -u | tr '\n' ' ')" \
    -v licences="$work/qt-licences" -v relationships="$work/relationships" \
    "$(cat "$here/qt-sbom.awk")"'
function put(tag, v) {
    if (v == "")
        return
    # Free text, or a value on more than one line, goes between <text> tags.
    if (tag ~ /^Package(CopyrightText|Comment|Description|Summary|SourceInfo)$/ && v !~ /^(NOASSERTION|NONE)$/ || index(v, "\n"))
        v = "<text>" v "</text>"
    print tag ": " v
}
END {
    walk(targets)
    for (i = 1; i <= npackages; i++) {
        id = order[i]
        if (!(id in reached))
            continue
        print ""
        print "PackageName: " name[id]
        print "SPDXID: " id
        put("PackageVersion", field[id, "PackageVersion"])
        put("PackageSupplier", field[id, "PackageSupplier"])
        put("PackageOriginator", field[id, "PackageOriginator"])
        l = field[id, "PackageDownloadLocation"]
        print "PackageDownloadLocation: " (l == "" ? "NOASSERTION" : l)
        print "FilesAnalyzed: false"
        put("PackageHomePage", field[id, "PackageHomePage"])
        put("PackageSourceInfo", field[id, "PackageSourceInfo"])
        for (k = 1; k <= 2; k++) {
            tag = k == 1 ? "PackageLicenseConcluded" : "PackageLicenseDeclared"
            l = field[id, tag]
            print tag ": " (l == "" ? "NOASSERTION" : l)
        }
        l = field[id, "PackageCopyrightText"]
        put("PackageCopyrightText", l == "" ? "NOASSERTION" : l)
        put("PackageSummary", field[id, "PackageSummary"])
        put("PackageDescription", field[id, "PackageDescription"])
        put("PackageComment", field[id, "PackageComment"])
        m = split(field[id, "ExternalRef"], refs, "\n")
        for (k = 1; k <= m; k++)
            print "ExternalRef: " refs[k]
        put("PrimaryPackagePurpose", field[id, "PrimaryPackagePurpose"])
        m = split(deps[id], d, " ")
        for (k = 1; k <= m; k++)
            print "Relationship: " id " DEPENDS_ON " d[k] > relationships
    }
    for (l in licenceText)
        printf "%s", licenceText[l] > (licences "/" l)
}' "$qt_sbom" >"$work/qt-packages"

# ---- The MinGW-w64 runtime: the ZIP's other DLLs ----
# Each comes from a Debian package of the build root, which dpkg names.
: >"$work/runtime-dlls"
awk -F '\t' -v b="./$bin/" 'index($2, b) == 1 && substr($2, length(b) + 1) ~ /^[^\/]*\.dll$/ { print $1 "\t" substr($2, length(b) + 1) }' \
    "$work/zip.files" | while IFS="$tab" read -r id dll; do
    grep -q "$tab$id\$" "$work/qt-shipped" && continue
    owner=$(dpkg -S "*/$dll" 2>/dev/null | sed -n 's/^\([^ ,:]*\): .*/\1/p' | sort -u)
    [ "$(echo "$owner" | wc -w)" -eq 1 ] || fail "$dll in the ZIP is neither Qt's nor of one Debian package: ${owner:-none}"
    printf '%s\t%s\t%s\n' "$owner" "$dll" "$id" >>"$work/runtime-dlls"
done

# debian_licence NAME: a licence name of a Debian copyright file as SPDX
# names it: Debian's "Expat" is SPDX's MIT; a name that Qt has the text of
# under SPDX's spelling is that; any other is a LicenseRef, whose text the
# copyright file gives.
debian_licence() {
    case "$1" in
    [Ee]xpat) echo MIT ;;
    *) (cd "$qt/licenses" && ls) | sed -n 's/\.txt$//p' | awk -v n="$1" '
           tolower($0) == tolower(n) { print; found = 1; exit }
           END { if (!found) print "LicenseRef-" n }' ;;
    esac
}
# winpthreads: the licences and copyright lines of the copyright file's
# paragraphs for its sources; the texts of the LicenseRefs go to
# debian-licences/.
mkdir "$work/debian-licences"
winpthreads() {
    dep5_winpthreads "$doc/$winpthreads_package/copyright" >"$work/dep5" || exit 1
    # Each paragraph: "Files: ...", "Copyright: ..." and lines that go on
    # with it, "Licence: NAME", an empty line and the licence's text.
    awk -v copyright="$work/winpthreads-copyright" '
        /^Files: / { part = "files"; next }
        /^Copyright: / { part = "copyright"; print substr($0, 12) > copyright; next }
        part == "copyright" && /^Licence: / { part = "licence"; print substr($0, 10); next }
        part == "copyright" { sub(/^[ \t]+/, ""); print > copyright }
    ' "$work/dep5" | sort -u >"$work/winpthreads-debian-licences"
    : >"$work/winpthreads-licences"
    while read -r lic; do
        spdx=$(debian_licence "$lic")
        echo "$spdx" >>"$work/winpthreads-licences"
        case "$spdx" in
        LicenseRef-*)
            awk -v l="$lic" '
                /^Files: / { if (p) exit }
                p == 2 { print }
                p == 1 && /^$/ { p = 2 }
                $0 == "Licence: " l { p = 1 }
            ' "$work/dep5" | awk '{ t[++n] = $0 } END { while (n && t[n] == "") n--; for (i = 1; i <= n; i++) print t[i] }' \
                >"$work/debian-licences/$spdx"
            ;;
        esac
    done <"$work/winpthreads-debian-licences"
}
winpthreads

# runtime_package PACKAGE: the SPDX package of a Debian package that DLLs of
# the ZIP come from.
runtime_package() {
    _facts=$(dpkg-query -W -f='${Version}\t${Architecture}' "$1") || fail "dpkg does not know $1"
    _version=${_facts%"$tab"*}
    _upstream=${_version#*:}
    _upstream=${_upstream%-*}
    _dlls=$(awk -F '\t' -v p="$1" '$1 == p { print $2 }' "$work/runtime-dlls" | sort |
        awk '{ s = s (NR > 1 ? ", " : "") $0 } END { print s }')
    case "$1" in
    "$gcc_package")
        _licence=$gcc_licence
        _copyright=$(gcc_copyright_notice "$doc/$1/copyright")
        ;;
    "$winpthreads_package")
        _licence=$(sort -u "$work/winpthreads-licences" | awk '{ s = s (NR > 1 ? " AND " : "") $0 } END { print s }')
        _copyright=$(awk '!seen[$0]++' "$work/winpthreads-copyright")
        ;;
    *) fail "no licence known for $1, which $_dlls come from" ;;
    esac
    [ -n "$_copyright" ] || fail "no copyright notice for $1"
    _origin=$(origin "$1")
    _origin=$(text "$_origin")
    _copyright=$(text "$_copyright")
    _comment=$(text "The Windows packages carry its $_dlls, stripped of debugging information.")
    # Debian's version in a purl: its + and the epoch's : escaped.
    _purl_version=$(printf '%s' "$_version" | sed 's/%/%25/g; s/+/%2B/g; s/:/%3A/g')
    cat <<TEXT

PackageName: $1
SPDXID: SPDXRef-Package-runtime-$(spdx_id "$1")
PackageVersion: $_upstream
PackageSupplier: Organization: Debian
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageSourceInfo: $_origin
PackageLicenseConcluded: $_licence
PackageLicenseDeclared: $_licence
PackageCopyrightText: $_copyright
PackageComment: $_comment
ExternalRef: PACKAGE-MANAGER purl pkg:deb/debian/$1@$_purl_version?arch=${_facts#*"$tab"}&distro=$codename
PrimaryPackagePurpose: LIBRARY
TEXT
}

codename=$(. /etc/os-release && echo "$VERSION_CODENAME")

# ---- What the .debs depend on, as their control files declare it ----
# debian_dependencies FIELD RELATIONSHIP: a package for each one that FIELD
# names (each alternative too) in any .deb, tied to each .deb that names it
# by RELATIONSHIP.
debian_dependencies() {
    for _arch in $deb_archs; do
        dpkg-deb -f "$(deb_of "$_arch")" "$1" | tr ',' '\n' | sed 's/^[ \t]*//; s/[ \t]*$//' | sed '/^$/d' |
            sed "s/^/$_arch$tab/"
    done | sort -t "$tab" -k 2 -k 1,1 | awk -F '\t' '
        { archs[$2] = archs[$2] " " $1 }
        !($2 in seen) { seen[$2] = 1; order[++n] = $2 }
        END { for (i = 1; i <= n; i++) print order[i] "\t" substr(archs[order[i]], 2) }' |
        while IFS="$tab" read -r item archs; do
            echo "$item" | tr '|' '\n' | sed 's/^[ \t]*//; s/[ (:].*//' | while read -r package; do
                _id=SPDXRef-Package-depends-$(spdx_id "$package")
                [ ! -f "$work/depends-$_id" ] || continue
                : >"$work/depends-$_id"
                _comment=$(text "$1: $item")
                cat <<TEXT

PackageName: $package
SPDXID: $_id
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageLicenseConcluded: NOASSERTION
PackageLicenseDeclared: NOASSERTION
PackageCopyrightText: NOASSERTION
PackageComment: $_comment
ExternalRef: PACKAGE-MANAGER purl pkg:deb/debian/$package
TEXT
                for _arch in $archs; do
                    case "$2" in
                    DEPENDS_ON) relate "$(deb_id_of "$_arch")" DEPENDS_ON "$_id" ;;
                    *) relate "$_id" "$2" "$(deb_id_of "$_arch")" ;;
                    esac
                done
            done
        done
}

# ---- Relationships ----
for id in "$zip_id" "$installer_id" "$record_id"; do
    relate SPDXRef-DOCUMENT DESCRIBES "$id"
done
relate "$record_id" METAFILE_OF "$program_id"
# contains TABLE PACKAGE: PACKAGE contains the files of TABLE and the program.
contains() {
    cut -f 1 "$work/$1.files" | while read -r _id; do
        relate "$2" CONTAINS "$_id"
    done
    relate "$2" CONTAINS "$program_id"
}
contains zip "$zip_id"
relate "$(file_id "$work/zip.files" "$bin/$exe")" GENERATED_FROM "$program_id"
for arch in $deb_archs; do
    relate SPDXRef-DOCUMENT DESCRIBES "$(deb_id_of "$arch")"
    contains "deb-$arch" "$(deb_id_of "$arch")"
    deb_program=$(file_id "$work/deb-$arch.files" "usr/bin/$PELLIX_EXECUTABLE_NAME")
    [ -n "$deb_program" ] || fail "no usr/bin/$PELLIX_EXECUTABLE_NAME in $(deb_of "$arch")"
    relate "$deb_program" GENERATED_FROM "$program_id"
done
# The installer holds the ZIP's folder and an uninstaller that NSIS makes;
# when the packages are signed, each has its own signature of the program,
# so that its files are not all the same bytes as the ZIP's.
relate "$installer_id" VARIANT_OF "$zip_id"
while IFS="$tab" read -r target package id; do
    relate "$zip_id" CONTAINS "$package"
    relate "$id" GENERATED_FROM "$package"
done <"$work/qt-shipped"
# shellcheck disable=SC2013 # package names hold no blanks
for package in $(cut -f 1 "$work/runtime-dlls" | sort -u); do
    relate "$zip_id" CONTAINS "SPDXRef-Package-runtime-$(spdx_id "$package")"
done
while IFS="$tab" read -r package dll id; do
    relate "$id" GENERATED_FROM "SPDXRef-Package-runtime-$(spdx_id "$package")"
done <"$work/runtime-dlls"

# ---- The document ----
created=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%dT%H:%M:%SZ)
# The same packages name the same document; other packages, another.
deb_names=
deb_sums=
for deb in $debs; do
    deb_names="$deb_names${deb_names:+ and }$(basename "$deb")"
    deb_sums="$deb_sums$(sha 256 "$deb")  $(basename "$deb")
"
done
packages_hash=$({ printf '%s  %s\n' "$zip_sum" "$zip_name" "$installer_sum" "$installer_name" "$record_sum" "$record_name" &&
    printf '%s' "$deb_sums"; } | sort | sha256sum | cut -c 1-16)
document_comment=$(text "What the packages of $PELLIX_APP_NAME $PELLIX_VERSION contain: the Windows ZIP $zip_name, the Windows installer $installer_name and the Linux packages $deb_names.")
source_info=$(text "Built from the git commit $PELLIX_COMMIT.")
program_copyright=$(text "$program_copyright")
record_comment=$(text "What built the packages: the systems that took part, each with the exact version of every package installed in it, the Qt source, the toolchain, the commit and its time.")
installer_comment=$(text "Installs the folder that $zip_name holds, with an uninstaller, Uninstall.exe, that the installer makes.")
zip_code=$(verification_code "$work/zip.files")
{
    cat <<TEXT
SPDXVersion: SPDX-2.3
DataLicense: CC0-1.0
SPDXID: SPDXRef-DOCUMENT
DocumentName: $PELLIX_PACKAGE_NAME-$PELLIX_VERSION
DocumentNamespace: https://$PELLIX_VENDOR_HOST/spdx/$PELLIX_PACKAGE_NAME-$PELLIX_VERSION-$packages_hash
Creator: $supplier
Creator: Tool: $PELLIX_PACKAGE_NAME-sbom-$PELLIX_VERSION
Created: $created
DocumentComment: $document_comment

PackageName: $PELLIX_APP_NAME
SPDXID: $program_id
PackageVersion: $PELLIX_VERSION
PackageSupplier: $supplier
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageSourceInfo: $source_info
PackageHomePage: https://$PELLIX_VENDOR_HOST/
PackageLicenseConcluded: MIT
PackageLicenseDeclared: MIT
PackageCopyrightText: $program_copyright
PrimaryPackagePurpose: APPLICATION

PackageName: $PELLIX_APP_NAME for Windows (ZIP)
SPDXID: $zip_id
PackageVersion: $PELLIX_VERSION
PackageFileName: $zip_name
PackageSupplier: $supplier
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: true
PackageVerificationCode: $zip_code
PackageChecksum: SHA256: $zip_sum
PackageLicenseConcluded: NOASSERTION
PackageLicenseDeclared: NOASSERTION
PackageCopyrightText: NOASSERTION
PrimaryPackagePurpose: ARCHIVE
TEXT
    files_of "$work/zip.files"
    cat <<TEXT

PackageName: $PELLIX_APP_NAME for Windows (installer)
SPDXID: $installer_id
PackageVersion: $PELLIX_VERSION
PackageFileName: $installer_name
PackageSupplier: $supplier
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageChecksum: SHA256: $installer_sum
PackageLicenseConcluded: NOASSERTION
PackageLicenseDeclared: NOASSERTION
PackageCopyrightText: NOASSERTION
PackageComment: $installer_comment
PrimaryPackagePurpose: INSTALL
TEXT
    for arch in $deb_archs; do
        deb=$(deb_of "$arch")
        cat <<TEXT

PackageName: $(dpkg-deb -f "$deb" Package)
SPDXID: $(deb_id_of "$arch")
PackageVersion: $(dpkg-deb -f "$deb" Version)
PackageFileName: $(basename "$deb")
PackageSupplier: $supplier
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: true
PackageVerificationCode: $(verification_code "$work/deb-$arch.files")
PackageChecksum: SHA256: $(sha 256 "$deb")
PackageLicenseConcluded: NOASSERTION
PackageLicenseDeclared: NOASSERTION
PackageCopyrightText: NOASSERTION
PackageComment: $(text "For Debian's $arch architecture.")
PrimaryPackagePurpose: INSTALL
TEXT
        files_of "$work/deb-$arch.files"
    done
    cat <<TEXT

PackageName: $PELLIX_APP_NAME build record
SPDXID: $record_id
PackageVersion: $PELLIX_VERSION
PackageFileName: $record_name
PackageSupplier: $supplier
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageChecksum: SHA256: $record_sum
PackageLicenseConcluded: NOASSERTION
PackageLicenseDeclared: NOASSERTION
PackageCopyrightText: NOASSERTION
PackageComment: $record_comment
PrimaryPackagePurpose: FILE
TEXT
    # shellcheck disable=SC2013 # package names hold no blanks
for package in $(cut -f 1 "$work/runtime-dlls" | sort -u); do
        runtime_package "$package"
    done
    cat "$work/qt-packages"
    debian_dependencies Depends DEPENDS_ON
    debian_dependencies Recommends OPTIONAL_DEPENDENCY_OF
} >"$work/body"

# Every LicenseRef that the document uses, with its text: from the Debian
# copyright file that names it, else as Qt defines it.
grep -E '^(PackageLicense[A-Za-z]*|LicenseConcluded|LicenseInfoInFile): ' "$work/body" |
    grep -o 'LicenseRef-[A-Za-z0-9.-]*' | sort -u >"$work/licence-refs" || true
{
    cat "$work/body"
    while read -r ref; do
        if [ -f "$work/debian-licences/$ref" ]; then
            extracted=$work/debian-licences/$ref
        elif [ -f "$work/qt-licences/$ref" ]; then
            extracted=$work/qt-licences/$ref
        else
            fail "no text for $ref"
        fi
        extracted=$(cat "$extracted")
        extracted=$(text "$extracted")
        printf '\nLicenseID: %s\nExtractedText: %s\nLicenseName: %s\n' "$ref" "$extracted" "${ref#LicenseRef-}"
    done <"$work/licence-refs"
    echo
    sort -u "$work/relationships"
} >"$work/sbom.spdx"

twice=$(sed -n 's/^SPDXID: //p' "$work/sbom.spdx" | sort | uniq -d)
[ -z "$twice" ] || fail "SPDXIDs given twice: $twice"
mkdir -p "$(dirname "$out")"
mv "$work/sbom.spdx" "$out"
