#!/bin/sh
# The package step signs the release's Windows build with a throwaway
# certificate (scripts/signing/root/check-signed-packages.sh, in the build root),
# under a description with a blank and a wildcard, which must reach the
# build root as it is.
set -eu
PROG="signed-packages"
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/lib/messages.sh
. "$repo/scripts/lib/messages.sh"
build=$repo/build-windows-release
[ -f "$build/package-facts.sh" ] || fail "no Windows release build in $build"
# shellcheck source=/dev/null # written by CMake
. "$build/package-facts.sh"
PELLIX_SIGN_DESCRIPTION="$PELLIX_APP_NAME *" \
    "$repo/scripts/buildroot.sh" run sh "$repo/scripts/signing/root/check-signed-packages.sh" "$build"
