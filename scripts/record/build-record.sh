#!/bin/sh
# The record of what built a release, in the spirit of Debian's .buildinfo:
# the commit and its time, the Qt source and the toolchain, and for each
# system that took part (the host, which builds the amd64 .deb, the arm64
# root, which cross-builds the arm64 one, and the build root, which builds
# the rest) its distribution and the exact version of every package
# installed in it.
#
#   build-record.sh environment NAME [PACKAGE...]
#       prints this system's paragraph, named NAME, leaving out PACKAGE...
#       (what the build makes, which may be installed while it runs)
#   build-record.sh write OUT HOST_PARAGRAPH ARM64_PARAGRAPH QT_PREFIX FACTS
#       in the build root: writes the record to OUT; SOURCE_DATE_EPOCH and
#       PELLIX_COMMIT come from the environment, as for the release
#   build-record.sh packages RECORD NAME
#       prints the packages of the paragraph NAME, a line each: NAME=VERSION
#   build-record.sh compare RECORD NAME PARAGRAPH
#       names each package whose version in PARAGRAPH (a paragraph that
#       "environment" printed) differs from RECORD's paragraph NAME, or that
#       only one of them has, and writes them as data to PARAGRAPH.differences;
#       exits 1 if any does
#
# The same systems give the same record, byte for byte: every list is in
# the C locale's order, and nothing of the time, the folder or the user
# goes in.
set -eu
PROG=build-record
# shellcheck source=../lib/messages.sh
. "$(dirname "$0")/../lib/messages.sh"
LC_ALL=C
export LC_ALL

# installed [PACKAGE...]: " name:arch (= version)" for every package that
# is installed (not merely known, or left with its configuration), but
# PACKAGE...
installed() {
    dpkg-query -W -f '${db:Status-Abbrev}\t${Package}:${Architecture}\t${Version}\n' |
        awk -F '\t' -v skip=" $* " '$1 ~ /^ii/ {
            name = $2; sub(/:.*/, "", name)
            if (index(skip, " " name " ") == 0) print " " $2 " (= " $3 ")"
        }' | sort
}

# paragraph RECORD NAME: the lines of RECORD's paragraph NAME.
paragraph() {
    awk -v name="$2" '/^Environment: / { p = ($2 == name) } /^$/ { p = 0 } p' "$1"
}

# versions: "name version" for each line of a paragraph's Installed field,
# read from standard input. The name has its architecture only where it is
# not the system's own (nor "all"), as apt names packages.
versions() {
    awk '/^Architecture: / { native = $2 }
        /^ [^ ]+ \(= .*\)$/ {
            name = $1
            if (i = index(name, ":")) {
                arch = substr(name, i + 1)
                name = substr(name, 1, i - 1)
                if (arch != native && arch != "all") name = name ":" arch
            }
            version = $0
            sub(/^ [^ ]+ \(= /, "", version)
            sub(/\)$/, "", version)
            print name " " version
        }'
}

case "${1:-}" in
environment)
    [ $# -ge 2 ] || fail "usage: build-record.sh environment NAME [PACKAGE...]"
    name=$2
    shift 2
    printf 'Environment: %s\n' "$name"
    printf 'Distribution: %s\n' "$(. /etc/os-release && echo "$PRETTY_NAME")"
    printf 'Architecture: %s\n' "$(dpkg --print-architecture)"
    echo "Installed:"
    installed "$@"
    ;;
write)
    [ $# -eq 6 ] || fail "usage: build-record.sh write OUT HOST_PARAGRAPH ARM64_PARAGRAPH QT_PREFIX FACTS"
    out=$2
    arm64=$4
    qt=$5
    : "${SOURCE_DATE_EPOCH:?the time of the commit}"
    : "${PELLIX_COMMIT:?the commit}"
    [ -f "$3" ] || fail "no paragraph of the host in $3"
    [ -f "$arm64" ] || fail "no paragraph of the arm64 root in $arm64"
    [ -f "$qt/.complete" ] || fail "no Qt for Windows in $qt"
    # shellcheck source=/dev/null
    . "$6"
    # The compilers and the tools around them, in each system: what the
    # lists below hold too, named here as the build uses them.
    host_tools=$(paragraph "$3" host | versions |
        awk '$1 ~ /^(g\+\+-[0-9]+|gcc-[0-9]+|binutils|cmake|ninja-build|qt6-base-dev|libc6-dev)$/ { print " host " $1 " (= " $2 ")" }')
    arm64_tools=$(paragraph "$arm64" arm64-root | versions |
        awk '$1 ~ /^(g\+\+-[0-9]+-aarch64-linux-gnu|gcc-[0-9]+-aarch64-linux-gnu|binutils-aarch64-linux-gnu|cmake|ninja-build|qt6-base-dev:arm64|qt6-base-dev-tools|libc6-dev-arm64-cross|libstdc\+\+-[0-9]+-dev-arm64-cross)$/ { print " arm64-root " $1 " (= " $2 ")" }')
    # shellcheck source=../windows/root/toolchain.sh
    . "$(dirname "$0")/../windows/root/toolchain.sh"
    # shellcheck disable=SC2086 # one argument a package
    root_tools=$(dpkg-query -W -f ' build-root ${Package} (= ${Version})\n' \
        $TOOLCHAIN_PACKAGES cmake ninja-build nsis)
    {
        echo "Format: 1"
        echo "Source: $PELLIX_PACKAGE_NAME"
        echo "Version: $PELLIX_VERSION"
        echo "Commit: $PELLIX_COMMIT"
        echo "Source-Date-Epoch: $SOURCE_DATE_EPOCH"
        echo "Qt-Source: qt6-base (= $(cat "$qt/.complete")), Debian's source package"
        echo "Toolchain:"
        printf '%s\n%s\n%s\n' "$host_tools" "$arm64_tools" "$root_tools"
        echo
        cat "$3"
        echo
        cat "$arm64"
        echo
        sh "$0" environment build-root
    } >"$out.new"
    mv "$out.new" "$out"
    ;;
packages)
    [ $# -eq 3 ] || fail "usage: build-record.sh packages RECORD NAME"
    [ -f "$2" ] || fail "no record $2"
    list=$(paragraph "$2" "$3" | versions | awk '{ print $1 "=" $2 }')
    [ -n "$list" ] || fail "$2 lists no packages of $3"
    printf '%s\n' "$list"
    ;;
compare)
    [ $# -eq 4 ] || fail "usage: build-record.sh compare RECORD NAME PARAGRAPH"
    [ -f "$2" ] || fail "no record $2"
    paragraph "$2" "$3" | versions >"$4.recorded"
    [ -s "$4.recorded" ] || fail "$2 lists no packages of $3"
    versions <"$4" >"$4.here"
    # PARAGRAPH.differences: one line per package that differs, in the order
    # of its name: NAME PACKAGE RECORDED HERE, with - for a version that
    # one side lacks. The same, said in words, on the output.
    awk -v name="$3" '
        FNR == NR { recorded[$1] = $2; next }
        { here[$1] = $2 }
        END {
            for (p in recorded)
                if (!(p in here)) print name, p, recorded[p], "-"
                else if (here[p] != recorded[p]) print name, p, recorded[p], here[p]
            for (p in here)
                if (!(p in recorded)) print name, p, "-", here[p]
        }' "$4.recorded" "$4.here" | LC_ALL=C sort >"$4.differences"
    rm -f "$4.recorded" "$4.here"
    awk '$3 == "-" { print $1 ": " $2 " " $4 " installed here, not in the record"; next }
        $4 == "-" { print $1 ": " $2 " " $3 " in the record, not installed here"; next }
        { print $1 ": " $2 " " $3 " in the record, " $4 " here" }' "$4.differences"
    [ ! -s "$4.differences" ]
    ;;
*)
    fail "usage: build-record.sh environment NAME [PACKAGE...] | write OUT HOST_PARAGRAPH ARM64_PARAGRAPH QT_PREFIX FACTS | packages RECORD NAME | compare RECORD NAME PARAGRAPH"
    ;;
esac
