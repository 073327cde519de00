#!/bin/sh
# Inside a fresh, bare Debian system (buildroot.sh --root KIND fresh, for
# amd64 or, emulated, arm64): installs what a desktop and the checks need,
# then checks the .deb as a user meets it on a new machine
# (scripts/packages/root/check-deb.sh): apt-get resolves every package that it
# depends on from scratch; it is started from its menu entry and makes a
# whole simulated run; it is removed and purged, and leaves nothing behind:
#   check-fresh-deb.sh [--no-recommends] [--repository SERVED PORT] DEB FACTS SIMULATOR
# With --no-recommends, what the .deb only recommends is not installed:
# under emulation every package costs seconds, and this shows that what it
# depends on is enough. With --repository, the package comes from the
# maker's apt repository instead, served on 127.0.0.1:PORT
# (scripts/apt/root/station.sh: the refusals, the install, the upgrades),
# and, where its recommends are installed, the window is checked on a
# Wayland desktop as well (check-wayland.sh). Run by
# scripts/apt/check-apt.sh and scripts/arm64/check-arm64.sh.
set -eu
PROG=check-fresh-deb
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../lib/messages.sh
. "$here/../../lib/messages.sh"
# shellcheck source=../../lib/window.sh
. "$here/../../lib/window.sh"
recommends=yes
served=
while [ $# -gt 0 ]; do
    case $1 in
    --no-recommends)
        recommends=
        shift
        ;;
    --repository)
        [ $# -ge 3 ] || fail "--repository needs SERVED and PORT"
        served=$2
        port=$3
        shift 3
        ;;
    *) break ;;
    esac
done
[ $# -eq 3 ] || fail "usage: check-fresh-deb.sh [--no-recommends] [--repository SERVED PORT] DEB FACTS SIMULATOR"
[ -f /.pellix-bare ] || fail "runs in a fresh bare system (scripts/buildroot.sh --root KIND fresh)"
say "$(. /etc/os-release && echo "$PRETTY_NAME") on $(uname -m)"
export DEBIAN_FRONTEND=noninteractive
started=$(date +%s)
[ -n "$recommends" ] || printf 'APT::Install-Recommends "false";\n' >/etc/apt/apt.conf.d/90pellix-no-recommends
# What the checks drive the desktop with (desktop-packages), brought up to
# date where the system has them already.
apt-get update -qq
lists=$here/desktop-packages
[ -z "$served" ] || lists="$lists $here/../../apt/root/station-packages"
[ -z "$served" ] || [ -z "$recommends" ] || lists="$lists $here/wayland-packages"
# shellcheck disable=SC2046,SC2086 # one argument a package; a list a word
apt-get install -y -qq --no-install-recommends $(cat $lists | sed '/^#/d') >/dev/null
if dpkg-query -W -f='${Package}\n' 'libqt6*' 2>/dev/null | grep -q .; then
    fail "Qt is installed before the .deb: apt would not resolve it from scratch"
fi
say "what the checks drive the desktop with installed in $(($(date +%s) - started)) s"
started=$(date +%s)
if [ -n "$served" ]; then
    sh "$here/../../apt/root/station.sh" "$served" "$port" "$1" "$2"
    say "the apt repository checked in $(($(date +%s) - started)) s"
    started=$(date +%s)
    set -- --installed "$@"
fi
xvfb-run -n "$(free_display)" -s '-screen 0 1024x768x24 -noreset' sh "$here/check-deb.sh" "$@"
say "the .deb checked in $(($(date +%s) - started)) s"
