#!/bin/sh
# Installs what is missing, checks every shell script with shellcheck, builds,
# and runs every test headless: first in the
# development build (build/), then in one with AddressSanitizer, LeakSanitizer
# and UndefinedBehaviorSanitizer (build-asan/), where any report fails its
# test; last, the .deb is built, installed, started and removed again.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"
# The scripts that build, test and release are checked like the code.
find "$root" \( -path "$root/build*" -o -path "$root/.git" \) -prune -o -type f -name '*.sh' -print |
    LC_ALL=C sort | xargs shellcheck -x "$root/.ci/run"
for preset in dev asan; do
    "$root/scripts/build.sh" "$preset"
    ctest --preset "$preset" --parallel "$(nproc)"
done
"$root/scripts/test-package.sh"
