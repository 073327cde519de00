#!/bin/sh
# Makes sure that the Qt for 64-bit Windows is in the cache, and prints its
# prefix as the last line: scripts/windows/root/qt-mingw.sh, run from the host inside
# the Debian 13 build root (scripts/buildroot.sh), which it makes if it is
# missing. Progress goes to standard error.
#
#   qt-mingw.sh --help   prints this text and does nothing else
set -eu
# shellcheck source=lib/help.sh
. "$(dirname "$0")/lib/help.sh"
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/buildroot.sh" run sh "$here/windows/root/qt-mingw.sh" "$@"
