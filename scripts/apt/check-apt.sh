#!/bin/sh
# Checks a release's apt repository on fresh, bare Debian systems, as a
# flashing station meets it over HTTP:
#   check-apt.sh FILES FACTS SIMULATOR SYSTEM...
#
# FILES is the release's folder, FACTS the package-facts.sh of its commit,
# SIMULATOR the simulator built for the SYSTEMs' architecture, SYSTEM a
# kind of scripts/buildroot.sh (debian12, debian13, debian12-arm64,
# debian13-arm64); FILES, FACTS and SIMULATOR lie in this repository or the
# cache. The repositories of the check (the release's, the version
# before's, and the four that apt must refuse: station-repositories.sh) are
# made in the Debian 13 build root and served on 127.0.0.1 alone
# (serve.py). In each SYSTEM, one after the other: the refusals, the
# install and the upgrades (scripts/apt/root/station.sh), then the
# installed program as scripts/packages/root/check-deb.sh checks it, on X11
# and, on amd64, on a Wayland desktop (check-wayland.sh), and its purge.
# PELLIX_WAYLAND_SHOTS, where set, is a folder (in this repository or the
# cache) that gets the Wayland screenshots. Needs root; exits 0 only if
# every SYSTEM passed.
#
#   check-apt.sh --help   prints this text and does nothing else
set -eu
# shellcheck source=../lib/help.sh
. "$(dirname "$0")/../lib/help.sh"
PROG=check-apt
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../lib/messages.sh
. "$root/scripts/lib/messages.sh"
[ $# -ge 4 ] || fail "usage: check-apt.sh FILES FACTS SIMULATOR SYSTEM..."
files=$(realpath -m "$1")
facts=$(realpath -m "$2")
simulator=$(realpath -m "$3")
shift 3
# shellcheck source=/dev/null # written by CMake
. "$facts"

# The served folder lies where the steps see it, one of this run's own.
served=$(mktemp -d "$root/build-apt-served.XXXXXX")
server=
finish() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    [ -z "$server" ] || wait "$server" 2>/dev/null || true
    rm -rf "$served"
}
trap finish EXIT
trap 'exit 1' HUP INT TERM
"$root/scripts/buildroot.sh" run sh "$root/scripts/apt/root/station-repositories.sh" "$files" "$facts" "$served/repositories" ||
    fail "could not make the repositories that the stations are served"
/usr/bin/python3 "$root/scripts/apt/serve.py" "$served/repositories" "$served/port" 2>"$served/requests.log" &
server=$!
tries=0
until [ -s "$served/port" ]; do
    kill -0 "$server" 2>/dev/null || fail "the loopback server ended: $(cat "$served/requests.log")"
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || fail "the loopback server took no port within 10 s"
    sleep 0.1
done
port=$(cat "$served/port")
say "the repositories on http://127.0.0.1:$port/"

failed=
for system; do
    # Under emulation every package costs seconds: what the .deb only
    # recommends is left out there (check-fresh-deb.sh).
    case $system in
    *-arm64) arch=arm64 recommends=--no-recommends ;;
    *) arch=amd64 recommends= ;;
    esac
    deb=$files/${PELLIX_PACKAGE_NAME}_${PELLIX_VERSION}_$arch.deb
    started=$(date +%s)
    if "$root/scripts/buildroot.sh" --root "$system" fresh sh "$root/scripts/packages/root/check-fresh-deb.sh" \
        $recommends --repository "$served/repositories" "$port" "$deb" "$facts" "$simulator"; then
        say "$system: PASS in $(($(date +%s) - started)) s"
    else
        warn "FAIL: $system: the apt repository or the program installed from it failed its checks (above)"
        failed="$failed $system"
    fi
done
say "apt fetched $(grep -c '"GET ' "$served/requests.log") files over HTTP from the loopback address"
[ -z "$failed" ] || fail "on$failed"
