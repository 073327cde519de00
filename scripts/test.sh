#!/bin/sh
# Installs what is missing, builds, and runs every test headless: first in a
# normal build (build/), then in one with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), where any report fails its test.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
"$root/scripts/build.sh" build
ctest --test-dir "$root/build" --output-on-failure --parallel "$(nproc)"
"$root/scripts/build.sh" build-asan -DPELLIX_SANITIZE=ON
ctest --test-dir "$root/build-asan" --output-on-failure --parallel "$(nproc)"
