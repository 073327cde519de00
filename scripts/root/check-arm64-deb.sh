#!/bin/sh
# Inside a fresh emulated arm64 Debian (buildroot.sh --root debian12-arm64 or
# debian13-arm64 fresh): installs what a desktop and the checks need, then
# checks the arm64 .deb as check-deb.sh does on the machine itself, with a
# whole simulated run in the started program:
#   check-arm64-deb.sh [--wait] DEB FACTS SIMULATOR
# With --wait, what is installed first is installed while DEB, FACTS and
# SIMULATOR are still being made: the check waits for the three (up to an
# hour), as most of its time goes to installing under emulation. Run by
# scripts/check-arm64.sh.
set -eu
PROG=check-arm64-deb
here=$(cd "$(dirname "$0")" && pwd)
lib=$(cd "$here/../lib" && pwd)
# shellcheck source=../lib/messages.sh
. "$lib/messages.sh"
wait=
if [ "${1:-}" = --wait ]; then
    wait=yes
    shift
fi
[ $# -eq 3 ] || fail "usage: check-arm64-deb.sh [--wait] DEB FACTS SIMULATOR"
[ "$(dpkg --print-architecture)" = arm64 ] || fail "runs in an arm64 system, not $(dpkg --print-architecture)"
say "$(. /etc/os-release && echo "$PRETTY_NAME") on $(uname -m)"
export DEBIAN_FRONTEND=noninteractive
started=$(date +%s)
# Packages come without what they only recommend: under emulation every
# package costs seconds, and the .deb is shown to run with what it depends
# on alone. (Installed on Debian 12 and 13 for amd64, it gets its
# recommends as well.)
printf 'APT::Install-Recommends "false";\n' >/etc/apt/apt.conf.d/90pellix-no-recommends
# A virtual display and what drives it, and the menus' and software
# centres' validators, as on a desktop that has them.
apt-get update -qq
apt-get install -y -qq xvfb xauth xdotool x11-utils xclip \
    desktop-file-utils appstream >/dev/null
say "a virtual display and the validators installed in $(($(date +%s) - started)) s"
if [ -n "$wait" ]; then
    say "waiting for $*"
    deadline=$(($(date +%s) + 3600))
    until [ -f "$1" ] && [ -f "$2" ] && [ -f "$3" ]; do
        [ "$(date +%s)" -lt "$deadline" ] || fail "not there within an hour: $*"
        sleep 2
    done
fi
started=$(date +%s)
xvfb-run -a -s '-screen 0 1024x768x24' sh "$lib/check-deb.sh" "$@"
say "the .deb checked in $(($(date +%s) - started)) s"
