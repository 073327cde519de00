# shellcheck shell=sh
# Sourced by the checks that look at the Windows build and its packages,
# after they set CHECK to their name and `repo` to the repository: how they
# speak, what they read of the build, and a work folder whose Wine prefixes
# end with it.
#
#   fail, say, warn       as scripts/lib/messages.sh, under the name CHECK
#   read_facts FACTS      reads FACTS, a build's package-facts.sh; sets
#                         exe_name (the program's file) and base (the
#                         packages' name without the extension)
#   read_build BUILD_DIR  sets build to BUILD_DIR's absolute path and reads
#                         its package-facts.sh as read_facts does
#   open_work             makes the folder $work; however the check ends,
#                         the Wine server of every prefix that new_prefix
#                         made there ends, and the folder goes
#   new_prefix NAME       makes a fresh Wine prefix $work/NAME and exports
#                         WINEPREFIX naming it: a copy of one that wine.sh
#                         made for the check and in which nothing ran yet
#                         (Wine takes ten seconds to make one, cp two)
#   only_the_package      unsets WINEPATH and Qt's variables (QT_*), so that
#                         nothing helps Windows or Qt find files elsewhere
#                         than in what the check runs
: "${CHECK:?the check names itself in CHECK}"
: "${repo:?the check names the repository in repo}"
wine=$repo/scripts/windows/root/wine.sh
PROG=$CHECK
# shellcheck source=../../lib/messages.sh
. "$repo/scripts/lib/messages.sh"

read_facts() {
    [ -f "$1" ] || fail "no package facts at $1"
    # shellcheck source=/dev/null # written by CMake into the build tree
    . "$1"
    # shellcheck disable=SC2034 # used by the checks that source this
    exe_name=$PELLIX_EXECUTABLE_NAME.exe
    # shellcheck disable=SC2034 # used by the checks that source this
    base=$PELLIX_PACKAGE_NAME-$PELLIX_VERSION-win64
}

read_build() {
    [ -f "$1/package-facts.sh" ] || fail "no package-facts.sh in $1: configure the windows preset first"
    build=$(cd "$1" && pwd)
    read_facts "$build/package-facts.sh"
}

open_work() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$CHECK.XXXXXX")
    prefixes=""
    trap close_work EXIT
    trap 'exit 1' HUP INT PIPE TERM
}
close_work() {
    for prefix in $prefixes; do
        WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    done
    rm -rf "$work"
}

new_prefix() {
    _fresh=$work/.fresh-prefix
    [ -f "$_fresh/.pellix-ready" ] || WINEPREFIX=$_fresh "$wine" --init ||
        fail "could not make a Wine prefix in $_fresh"
    WINEPREFIX=$work/$1
    export WINEPREFIX
    prefixes="$prefixes $WINEPREFIX"
    cp -a "$_fresh" "$WINEPREFIX" || fail "could not copy a fresh Wine prefix to $WINEPREFIX"
}

only_the_package() {
    unset WINEPATH
    for _variable in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
        unset "$_variable"
    done
}
