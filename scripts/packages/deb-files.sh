#!/bin/sh
# The files that a .deb of the program holds, whatever its architecture: the
# front-end and its desktop files, never a simulator where the maker's
# flasher belongs. Prints them sorted, a line each, without the leading ./:
#   deb-files.sh FACTS       (FACTS: the build's package-facts.sh)
#   deb-files.sh FACTS DEB   the files that DEB holds, the same way
set -eu
# shellcheck source=/dev/null # written by CMake
. "$1"
if [ $# -eq 2 ]; then
    dpkg-deb -c "$2" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort
    exit 0
fi
app_id=$PELLIX_APP_ID
package=$PELLIX_PACKAGE_NAME
LC_ALL=C sort <<LIST
usr/bin/$PELLIX_EXECUTABLE_NAME
usr/share/applications/$app_id.desktop
usr/share/doc/$package/changelog.gz
usr/share/doc/$package/copyright
usr/share/icons/hicolor/128x128/apps/$app_id.png
usr/share/icons/hicolor/256x256/apps/$app_id.png
usr/share/icons/hicolor/32x32/apps/$app_id.png
usr/share/icons/hicolor/48x48/apps/$app_id.png
usr/share/icons/hicolor/64x64/apps/$app_id.png
usr/share/man/man1/$PELLIX_EXECUTABLE_NAME.1.gz
usr/share/metainfo/$app_id.metainfo.xml
LIST
