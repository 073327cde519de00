#!/bin/sh
# Checks the THIRD-PARTY-NOTICES.txt of the Windows packages against the Qt
# that they carry:
#   check-notices.sh NOTICES_FILE QT_PREFIX
# QT_PREFIX is the Qt for Windows that the packages were built with
# (scripts/qt-mingw.sh). Fails when a third-party package that Qt's SBOM lists
# for a shipped Qt module or plugin has no section with its version, licence
# and copyright lines; when a licence text that a section names is missing
# from the appendix or differs from Qt's licenses/; when the FreeType credit,
# the winpthreads licence, the GCC Runtime Library Exception or the word on
# Qt's source is missing; or when a line does not end in CR LF. Prints the
# packages that it found covered.
#
# The expected packages are worked out here afresh rather than with the
# generator's code (scripts/sbom/root/third-party-notices.sh): those that the
# shipped targets reach through DEPENDS_ON, and besides, whatever the naming
# of Qt's SBOM marks as theirs (Core_Attribution_*, Bundled*), so that a
# change in how the SBOM ties them together cannot hide one from both.
set -eu
PROG=check-notices
# shellcheck source=../../lib/messages.sh
. "$(dirname "$0")/../../lib/messages.sh"

[ $# -eq 2 ] || fail "usage: check-notices.sh NOTICES_FILE QT_PREFIX"
notices=$1
qt=$2
# What the Windows packages ship of Qt (packaging/CMakeLists.txt), by the
# names in Qt's SBOM.
SHIPPED="Core Gui Widgets QWindowsIntegrationPlugin QModernWindowsStylePlugin QICOPlugin"

# shellcheck disable=SC2086
set -- $qt/sbom/qtbase-*.spdx
{ [ $# -eq 1 ] && [ -f "$1" ]; } || fail "no single SBOM in $qt/sbom"
sbom=$1
[ -s "$notices" ] || fail "$notices is missing or empty"

work=$(mktemp -d "${TMPDIR:-/tmp}/check-notices.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM
tab=$(printf '\t')

# Windows users read the file in Notepad.
awk '!/\r$/ { exit 1 }' "$notices" || fail "not every line of $notices ends in CR LF"
tr -d '\r' <"$notices" >"$work/notices"

# The SBOM's packages, "SPDXID TAB name TAB version TAB licence" a line; the
# copyright text of each goes to copyright/NAME.
mkdir "$work/copyright"
awk -v dir="$work/copyright" '
    function copyright(line) {
        sub(/^<text>/, "", line)
        sub(/<\/text>$/, "", line)
        if (line != "" && line != "NOASSERTION")
            print line > (dir "/" name)
    }
    # The copyright is one line, or <text> up to </text> over several.
    text { text = !index($0, "</text>"); copyright($0); next }
    /^PackageName: / { name = substr($0, 14); package = 1; next }
    /^FileName: / { package = 0; next }
    !package { next }
    /^SPDXID: / { id = $2; ids[++n] = id; names[id] = name; next }
    /^PackageVersion: / { version[id] = substr($0, 17); next }
    /^PackageLicenseConcluded: / { concluded[id] = substr($0, 26); next }
    /^PackageLicenseDeclared: / { declared[id] = substr($0, 25); next }
    /^PackageCopyrightText: / {
        line = substr($0, 23)
        text = line ~ /^<text>/ && !index(line, "</text>")
        copyright(line)
    }
    END {
        for (i = 1; i <= n; i++) {
            id = ids[i]
            l = concluded[id]
            if (l == "" || l == "NOASSERTION") l = declared[id]
            print id "\t" names[id] "\t" version[id] "\t" l
        }
    }' "$sbom" >"$work/packages"

# From the shipped targets along DEPENDS_ON, until nothing new turns up.
: >"$work/reached"
for name in $SHIPPED; do
    id=$(awk -F '\t' -v n="$name" '$2 == n { print $1 }' "$work/packages")
    [ "$(echo "$id" | wc -w)" -eq 1 ] || fail "Qt's SBOM has no single package named $name"
    echo "$id" >>"$work/reached"
done
grep '^Relationship: [^ ]* DEPENDS_ON ' "$sbom" | cut -d ' ' -f 2,4 >"$work/edges"
while :; do
    awk 'NR == FNR { r[$1] = 1; next } ($1 in r) && !($2 in r) { print $2 }' \
        "$work/reached" "$work/edges" | sort -u >"$work/new"
    [ -s "$work/new" ] || break
    cat "$work/new" >>"$work/reached"
done

# System libraries that Qt links are not Qt's to notice: WrapAtomic and WrapRt
# stand for the compiler's own atomics and real-time parts, which come with
# the MinGW-w64 runtime. Any other would be a DLL that the packages must carry
# and name.
system=$(awk -F '\t' 'NR == FNR { r[$1] = 1; next } ($1 in r) && $1 ~ /-system-3rdparty-/ { print $2 }' \
    "$work/reached" "$work/packages" | grep -vx 'WrapAtomic\|WrapRt' || true)
[ -z "$system" ] || fail "the shipped Qt uses system libraries that the notices do not cover: $system"

# The third-party packages expected: reached, or named as belonging to a
# shipped target or to a library that Qt bundles.
prefixes=$(echo "$SHIPPED" | sed 's/ /|/g')
awk -F '\t' -v names="^(($prefixes)_Attribution_|Bundled)" '
    NR == FNR { r[$1] = 1; next }
    $1 ~ /-qt-3rdparty-sources-|-qt-bundled-3rdparty-module-/ && ($1 in r || $2 ~ names)
' "$work/reached" "$work/packages" >"$work/expected"
[ -s "$work/expected" ] || fail "Qt's SBOM names no third-party package for $SHIPPED"

# section_of NAME: the body of the section whose "SBOM packages:" line names
# NAME. Sections are split at the rule lines of 72 "-" or "=".
section_of() {
    awk -v p="$1" '
        /^[-=]+$/ && length($0) == 72 { n++; next }
        { s[n] = s[n] $0 "\n" }
        /^SBOM packages: / {
            m = split(substr($0, 16), a, ", ")
            for (i = 1; i <= m; i++) if (a[i] == p) hit = n + 1
        }
        END { if (hit) printf "%s", s[hit - 1] }' "$work/notices"
}
# body_after TITLE [prefix]: the body of the section titled TITLE, or whose
# title starts with TITLE.
body_after() {
    awk -v t="$1" -v prefix="${2:-}" '
        /^[-=]+$/ && length($0) == 72 { n++; next }
        { s[n] = s[n] $0 "\n"; lines[n]++ }
        END {
            for (i = 1; i < n; i++)
                if (lines[i] == 1 && (s[i] == t "\n" || prefix && index(s[i], t) == 1)) {
                    printf "%s", s[i + 1]
                    exit
                }
        }' "$work/notices"
}
# has FILE TEXT: FILE has a line that is TEXT.
has() {
    grep -qxF -- "$2" "$1"
}

credit='^Portions of this software are copyright © [0-9]{4} The FreeType Project \(www\.freetype\.org\)\. All rights reserved\.$'
while IFS="$tab" read -r id name version licence; do
    section_of "$name" >"$work/section"
    [ -s "$work/section" ] || fail "no section for $name, which Qt's SBOM lists for the shipped Qt"
    has "$work/section" "Version: $version" || fail "the section of $name does not give its version $version"
    has "$work/section" "Licence: $licence" || fail "the section of $name does not give its licence $licence"
    if [ -f "$work/copyright/$name" ]; then
        while IFS= read -r line; do
            has "$work/section" "$line" || fail "the section of $name lacks the copyright line: $line"
        done <"$work/copyright/$name"
    fi
    case " $(echo "$licence" | tr '()' '  ') " in
    *" FTL "*)
        grep -Eq "$credit" "$work/section" || fail "the section of $name lacks the FreeType credit" ;;
    esac
done <"$work/expected"

# Every licence that the expected packages name has its text in the appendix:
# Qt's own copy where Qt has one.
awk -F '\t' '{
    n = split($4, w, /[ ()]+/)
    for (i = 1; i <= n; i++) if (w[i] !~ /^(AND|OR|WITH|)$/) print w[i]
}' "$work/expected" | sort -u >"$work/licences"
from_source=""
while read -r id; do
    body_after "Licence text: $id" >"$work/text"
    [ -s "$work/text" ] || fail "no licence text for $id"
    if [ -f "$qt/licenses/$id.txt" ]; then
        awk 'NR == FNR { have[$0] = 1; next } { sub(/\r$/, "") } NF && !($0 in have) { print; exit 1 }' \
            "$work/text" "$qt/licenses/$id.txt" >"$work/missing" ||
            fail "the licence text for $id differs from $qt/licenses/$id.txt at: $(cat "$work/missing")"
    else
        [ "$(grep -c . "$work/text")" -ge 3 ] || fail "the licence text for $id is too short to be one"
        from_source="$from_source $id"
    fi
done <"$work/licences"

# The MinGW-w64 runtime: winpthreads' MIT (expat) licence, and for libgcc and
# libstdc++ the GCC Runtime Library Exception with its text.
body_after libwinpthread-1.dll prefix >"$work/winpthreads"
{
    grep -q 'mingw-w64 project' "$work/winpthreads" &&
        has "$work/winpthreads" 'Permission is hereby granted, free of charge, to any person obtaining' &&
        grep -q '^THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND,' "$work/winpthreads"
} || fail "no winpthreads licence for libwinpthread-1.dll"
body_after libgcc_s_seh-1.dll prefix >"$work/gcc"
{
    grep -q 'libstdc++-6.dll' "$work/gcc" &&
        has "$work/gcc" 'GCC RUNTIME LIBRARY EXCEPTION' &&
        has "$work/gcc" 'Version 3.1, 31 March 2009' &&
        has "$work/gcc" 'You have permission to propagate a work of Target Code formed by'
} || fail "no GCC Runtime Library Exception for libgcc_s_seh-1.dll and libstdc++-6.dll"

# Which Qt it is and where its source is.
qt_version=$(awk -F '\t' '$2 == "qtbase" { print $3 }' "$work/packages")
grep -q "Qt $qt_version\\b" "$work/notices" || fail "the notices do not name Qt $qt_version"
grep -qF "$(cat "$qt/.complete")" "$work/notices" || fail "the notices do not name Debian's version of Qt's source"
grep -q 'qt-source\.tar\.xz' "$work/notices" || fail "the notices do not say where Qt's source is"

echo "check-notices: PASS"
echo "third-party packages of the shipped Qt $qt_version, each with its section:"
awk -F '\t' '{ printf "  %s %s (%s)\n", $2, $3, $4 }' "$work/expected"
[ -z "$from_source" ] || echo "licence texts not in $qt/licenses, found in the notices as taken from Qt's source:$from_source"
