#!/bin/sh
# In the build root: the signing script signs the Windows simulator of the
# Windows tests' build, which still runs. The simulator ends by itself and
# needs only the compiler's runtime.
set -eu
PROG="signing-script"
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/lib/messages.sh
. "$repo/scripts/lib/messages.sh"
[ -f /.pellix-root ] || fail "runs inside the build root (scripts/buildroot.sh run)"
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
pthreads=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
WINEPATH="Z:$runtime;Z:$pthreads" sh "$repo/scripts/signing/root/check-signing.sh" \
    "$repo/build-windows/bin/pellix_flash.exe" --run --version
