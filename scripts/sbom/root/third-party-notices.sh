#!/bin/sh
# Writes THIRD-PARTY-NOTICES.txt for the Windows packages: the software by
# others that they carry beside the program (Qt, the third-party code built
# into Qt, the MinGW-w64 runtime), with copyright notices, licences, licence
# texts and where Qt's source is:
#   third-party-notices.sh QT_PREFIX DOC_DIR SOURCE_ARCHIVE OUT_FILE QT_TARGET...
# QT_PREFIX is the Qt for Windows that scripts/qt-mingw.sh made: its SBOM
# (sbom/), licence texts (licenses/), source package (src/) and build options
# (pellix/). DOC_DIR is the build root's /usr/share/doc, where the MinGW-w64
# packages keep their copyright files. SOURCE_ARCHIVE is the file name of the
# release file that holds Qt's corresponding source. QT_TARGETS are the names
# in Qt's SBOM of the modules and plugins that the packages ship (Core Gui
# Widgets QWindowsIntegrationPlugin ...). Run at build time inside the build
# root by packaging/CMakeLists.txt; scripts/sbom/root/check-notices.sh checks the
# result. The file gets CR LF line ends, for Notepad.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
PROG=third-party-notices
# shellcheck source=../../lib/messages.sh
. "$here/../../lib/messages.sh"
# shellcheck source-path=SCRIPTDIR source=mingw-runtime.sh
. "$here/mingw-runtime.sh"

[ $# -ge 5 ] || fail "usage: third-party-notices.sh QT_PREFIX DOC_DIR SOURCE_ARCHIVE OUT_FILE QT_TARGET..."
qt=$1
doc=$2
archive=$3
out=$4
shift 4
targets=$*

# one GLOB: the single file that GLOB names.
one() {
    # shellcheck disable=SC2086
    set -- $1
    { [ $# -eq 1 ] && [ -f "$1" ]; } || fail "expected one file, found: $*"
    echo "$1"
}
sbom=$(one "$qt/sbom/qtbase-*.spdx")
options=$qt/pellix/configure-options.txt
toolchain=$(one "$qt/pellix/*.cmake")
orig=$(one "$qt/src/*.orig.tar.xz")
dsc=$(one "$qt/src/*.dsc")
winpthreads_copyright=$doc/$winpthreads_package/copyright
gcc_copyright=$doc/$gcc_package/copyright
for file in "$qt/.complete" "$options" "$winpthreads_copyright" "$gcc_copyright"; do
    [ -f "$file" ] || fail "$file is missing"
done
debian_version=$(cat "$qt/.complete")

work=$(mktemp -d "${TMPDIR:-/tmp}/third-party-notices.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM

# rule CHAR: a line of 72 CHARs. A title between two rules starts a part
# (=) or a section (-); check-notices.sh finds them by that.
rule() {
    printf '%72s\n' '' | tr ' ' "$1"
}
part() {
    rule '='
    printf '%s\n' "$1"
    rule '='
}
section() {
    rule -
    printf '%s\n' "$1"
    rule -
}

# ---- What Qt's SBOM says ----
# Qt's build describes every module, plugin and bundled library in an SPDX
# tag-value document, with DEPENDS_ON relationships from each to what it is
# built from. Everything third-party that the shipped targets reach through
# them gets a section, so nothing that the built Qt names for them is left
# out; packages that the SBOM lists more than once with the same facts (zlib
# as a module, as private headers and as Gui's copy) share one section.
# The SBOM's "system" packages stand for libraries that Qt links from the
# system (here the compiler's atomics and real-time parts): not code inside
# Qt; what ships of the compiler has its own part below.
# Writes the sections to components.txt, the shipped DLLs to dlls.txt and, for
# each licence named, "ID TAB attribution-file TAB entry TAB packages" to
# licences.txt; prints Qt's version.
awk -v who=third-party-notices -v targets="$targets" -v sections="$work/components.txt" \
    -v dlls="$work/dlls.txt" -v licences="$work/licences.txt" -v rule="$(rule -)" \
    "$(cat "$here/qt-sbom.awk")"'
END {
    # What the shipped targets reach along DEPENDS_ON, and the DLLs they
    # install, as the SBOM names them.
    walk(targets)
    n = split(targets, t, " ")
    for (i = 1; i <= n; i++) {
        m = dlls_of(idOf[t[i]])
        if (!m)
            fail("the SBOM names no DLL for " t[i])
        for (j = 1; j <= m; j++) {
            f = dll[j]
            gsub(/\//, "\\", f)
            printf "    %-34s (%s)\n", f, t[i] > dlls
        }
    }
    # One group per distinct set of facts, in the order of the SBOM.
    ng = 0
    for (i = 1; i <= npackages; i++) {
        id = order[i]
        if (!(id in reached) || id !~ /-qt-3rdparty-sources-|-qt-bundled-3rdparty-module-/)
            continue
        title = comment_line(id, "Name")
        if (title == "")
            title = name[id]
        if (licence(id) == "" || licence(id) == "NOASSERTION")
            fail(name[id] " has no licence in the SBOM")
        key = title SUBSEP field[id, "PackageVersion"] SUBSEP licence(id) SUBSEP field[id, "PackageCopyrightText"]
        if (key in group) {
            g = group[key]
            names[g] = names[g] ", " name[id]
        } else {
            group[key] = ++ng
            first[ng] = id
            titles[ng] = title
            names[ng] = name[id]
        }
    }
    if (ng == 0)
        fail("the SBOM names no third-party package for " targets)
    # Sorted by title, for readers.
    for (i = 1; i <= ng; i++)
        sorted[i] = i
    for (i = 2; i <= ng; i++)
        for (j = i; j > 1 && tolower(titles[sorted[j - 1]]) > tolower(titles[sorted[j]]); j--) {
            g = sorted[j]
            sorted[j] = sorted[j - 1]
            sorted[j - 1] = g
        }
    for (i = 1; i <= ng; i++) {
        g = sorted[i]
        id = first[g]
        lic = licence(id)
        # The licence IDs of the expression, without its operators.
        ids = ""
        m = split(lic, w, /[ ()]+/)
        for (j = 1; j <= m; j++) {
            if (w[j] == "" || w[j] == "AND" || w[j] == "OR" || w[j] == "WITH")
                continue
            ids = ids (ids == "" ? "" : ", ") w[j]
            print w[j] "\t" comment_line(id, "Information extracted from") "\t" \
                comment_line(id, "Entry index") "\t" names[g] > licences
        }
        print rule > sections
        print titles[g] > sections
        print rule > sections
        print "Version: " field[id, "PackageVersion"] > sections
        print "Licence: " lic > sections
        print "Licence texts: " ids " (see the appendix)" > sections
        usage = comment_line(id, "Qt usage")
        if (usage != "")
            print "Qt usage: " usage > sections
        if (field[id, "PackageDownloadLocation"] !~ /^(NOASSERTION|NONE|)$/)
            print "Origin: " field[id, "PackageDownloadLocation"] > sections
        print "SBOM packages: " names[g] > sections
        print "" > sections
        copyright = field[id, "PackageCopyrightText"]
        if (copyright == "" || copyright == "NOASSERTION")
            copyright = "(The SBOM states no copyright.)"
        print copyright > sections
        # The FreeType Project License asks for this credit, with the year.
        if (lic ~ /(^|[ (])FTL([ )]|$)/) {
            year = 0
            rest = copyright
            while (match(rest, /(19|20)[0-9][0-9]/)) {
                if (substr(rest, RSTART, 4) + 0 > year)
                    year = substr(rest, RSTART, 4) + 0
                rest = substr(rest, RSTART + 4)
            }
            if (!year)
                fail("no year in the copyright of " names[g] " for the FreeType credit")
            print "" > sections
            print "Portions of this software are copyright \302\251 " year \
                " The FreeType Project (www.freetype.org). All rights reserved." > sections
        }
        print "" > sections
    }
    print field[idOf["qtbase"], "PackageVersion"]
}' "$sbom" >"$work/qt-version"
qt_version=$(cat "$work/qt-version")
[ -n "$qt_version" ] || fail "the SBOM gives no version for qtbase"

# licence_from_source ID: a licence that Qt's licenses/ lacks, from the
# licence files of the components that name it, which their
# qt_attribution.json entries in Qt's source give.
licence_from_source() {
    : >"$work/printed"
    awk -F '\t' -v id="$1" '$1 == id' "$work/licences.txt" | while IFS="$(printf '\t')" read -r _ json entry packages; do
        # /src_dir/qtbase/src/gui/painting/qt_attribution.json: the path
        # inside the tarball's one top folder.
        json=${json#/src_dir/qtbase/}
        { [ -n "$json" ] && [ -n "$entry" ]; } || fail "the SBOM does not say where $packages comes from"
        tar -xJOf "$orig" --wildcards --no-wildcards-match-slash "*/$json" >"$work/attribution.json" ||
            fail "no $json in $orig"
        # Entry ENTRY is the ENTRY-th object with an "Id", counted from 0 in
        # the file's order (the file holds one, or an array of them); its
        # licence file is "LicenseFile": "NAME" or "LicenseFiles": [NAME...].
        # shellcheck disable=SC2016 # jq's own variable
        names=$("${JQ:-jq}" -r --argjson n "$entry" '
            [.. | objects | select(has("Id"))][$n] // error("no entry")
            | (.LicenseFile // empty), (.LicenseFiles // [] | .[])' "$work/attribution.json") ||
            fail "no entry $entry in $json"
        [ -n "$names" ] || fail "no licence file for entry $entry of $json"
        for name in $names; do
            # The file is named relative to the attribution file's folder.
            path=$(printf '%s/%s\n' "${json%/*}" "$name" | awk -F / '{
                n = 0
                for (i = 1; i <= NF; i++)
                    if ($i == "..") n--
                    else if ($i != "." && $i != "") p[++n] = $i
                for (i = 1; i <= n; i++) printf "%s%s", p[i], (i < n ? "/" : "\n")
            }')
            grep -qxF "$path" "$work/printed" && continue
            echo "$path" >>"$work/printed"
            printf "(The licence file %s of Qt's source, which %s names.)\n\n" "$path" "$packages"
            tar -xJOf "$orig" --wildcards --no-wildcards-match-slash "*/$path" ||
                fail "no $path in $orig"
            echo
        done
    done
}

# The GCC runtime's copyright notice and the exception's text, from the
# copyright file of the package that ships the DLLs.
gcc_notice=$(gcc_copyright_notice "$gcc_copyright")
exception=$(awk '/^GCC RUNTIME LIBRARY EXCEPTION$/ { p = 1 } p { print } p && /requirements of the license of GCC\.$/ { exit }' "$gcc_copyright")
[ -n "$gcc_notice" ] || fail "no GCC copyright notice in $gcc_copyright"
case "$exception" in
*"requirements of the license of GCC.") ;;
*) fail "no whole GCC Runtime Library Exception in $gcc_copyright" ;;
esac
winpthreads_origin=$(origin "$winpthreads_package")
gcc_origin=$(origin "$gcc_package")

# ---- The notices ----
{
    cat <<TEXT
THIRD-PARTY NOTICES FOR PELLIX FLASHER FOR WINDOWS

This file names the software by others that the Windows packages of Pellix
Flasher (the ZIP file and the installer) carry beside the program, with their
copyright notices and licences, and says where Qt's source is.

Pellix Flasher itself is licensed under the MIT License: see LICENSE.txt
beside this file.

Pellix Flasher uses Qt, the application framework of The Qt Company Ltd. and
other contributors, under the GNU Lesser General Public License version 3
(LGPL-3.0-only). The folder licenses\\Qt beside this file holds the text of
the LGPL v3 and of the GNU General Public License v3 that it adds to.

  1. Qt
  2. Third-party code inside Qt
  3. The MinGW-w64 runtime
  Appendix: licence texts

TEXT
    part "1. QT"
    cat <<TEXT

These Qt libraries and plugins are in the bin folder:

$(cat "$work/dlls.txt")

They are Qt $qt_version, built from Debian's qt6-base source package,
version $debian_version, with Debian's patches applied. They were
cross-compiled for 64-bit Windows with MinGW-w64 (GCC), with the CMake
toolchain file $(basename "$toolchain") and these configure options:

$(sed 's/^/    /' "$options")

Qt's corresponding source is in the file
$archive, published beside these packages. It holds
Debian's source package, which "dpkg-source -x $(basename "$dsc")" unpacks
and patches:

$(for file in "$qt"/src/*; do echo "    $(basename "$file")"; done)

and the build's configure options (configure-options.txt) and toolchain file
($(basename "$toolchain")).

As section 4 of the LGPL v3 provides, you may replace these Qt files with
your own build of Qt $qt_version, for instance one made from that source with
changes of your own. Pellix Flasher loads the Qt libraries from its bin
folder and the plugins from the folders beneath it, at run time: copy your
build's files over them. A build made with the same compiler (MinGW-w64 GCC
for x86_64, POSIX threads) and the configure options above fits.

TEXT
    part "2. THIRD-PARTY CODE INSIDE QT"
    cat <<TEXT

Qt's build describes what it is made of in an SPDX SBOM (Software Bill of
Materials). These are the third-party packages that it lists for the Qt
libraries and plugins above, directly or through the Qt modules they build
on. Some serve only Qt's build, or other platforms (see "Qt usage"); they are
listed all the same. The licence texts are in the appendix; where a package
may be used under one licence or another (OR), all are given.

TEXT
    cat "$work/components.txt"
    part "3. THE MINGW-W64 RUNTIME"
    cat <<TEXT

The runtime libraries of the compiler are in the bin folder as well:
libwinpthread-1.dll, libgcc_s_seh-1.dll and libstdc++-6.dll.

TEXT
    section "libwinpthread-1.dll: winpthreads, of the MinGW-w64 project"
    cat <<TEXT
From $winpthreads_origin
Its copyright file says of the winpthreads sources:

TEXT
    dep5_winpthreads "$winpthreads_copyright" || exit 1
    section "libgcc_s_seh-1.dll and libstdc++-6.dll: the GCC runtime (libgcc, libstdc++)"
    cat <<TEXT
From $gcc_origin

$gcc_notice

libgcc (libgcc_s_seh-1.dll) and libstdc++ (libstdc++-6.dll) are licensed
under the GNU General Public License, version 3 or later, with version 3.1 of
the GCC Runtime Library Exception ($gcc_licence).
The GPL v3 text is licenses\\Qt\\GPL-3.0-only.txt beside this file. Pellix
Flasher and Qt were compiled with GCC; the exception, whose text follows,
allows such programs to be combined with these libraries and passed on under
their own licences.

$exception

TEXT
    part "APPENDIX: LICENCE TEXTS"
    echo
    echo "The licence texts that the sections above refer to, from Qt's source."
    echo
    # shellcheck disable=SC2013 # SPDX licence identifiers hold no blanks
    for id in $(cut -f1 "$work/licences.txt" | LC_ALL=C sort -u); do
        section "Licence text: $id"
        if [ -f "$qt/licenses/$id.txt" ]; then
            # Some texts end without a line end; awk adds it.
            awk '{ print }' "$qt/licenses/$id.txt"
        else
            licence_from_source "$id" || exit 1
        fi
        echo
    done
} >"$work/notices.txt"

# Notepad wants CR LF; texts that have CRs already keep one.
mkdir -p "$(dirname "$out")"
awk '{ sub(/\r$/, ""); printf "%s\r\n", $0 }' "$work/notices.txt" >"$work/out.txt"
mv "$work/out.txt" "$out"
