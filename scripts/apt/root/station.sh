#!/bin/sh
# Inside a fresh, bare Debian system: the maker's apt repository as a
# flashing station meets it, fetched over HTTP from the loopback address
# (check-apt.sh serves SERVED there, as station-repositories.sh made it):
#   station.sh SERVED PORT DEB FACTS
#
#   refusals   each of packages-changed, deb-replaced, other-key and unsigned
#              is refused by apt, and nothing is installed; the case is named
#   install    the key and the source added as the README says; apt-get
#              update says no warning, apt-get install brings the version
#              before (old)
#   upgrade    the repository moves to this release (new): unattended-upgrade
#              leaves the version before, and with the one line of
#              releasing.md brings DEB's version; the
#              package purged, the version before installed again, and
#              apt-get update && apt-get upgrade bring it too
#
# Ends with DEB's version installed from the repository, for check-deb.sh
# --installed to start and purge. The repository's address is the only
# change to the release's .sources: PORT's on 127.0.0.1, where SERVED/current
# points at the repository of the moment.
set -eu
PROG=station
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../lib/messages.sh
. "$here/../../lib/messages.sh"
[ -f /.pellix-bare ] || fail "runs in a fresh bare system (scripts/buildroot.sh --root KIND fresh)"
[ $# -eq 4 ] || fail "usage: station.sh SERVED PORT DEB FACTS"
served=$1
port=$2
deb=$3
# shellcheck source=/dev/null # written by CMake
. "$4"
package=$PELLIX_PACKAGE_NAME
version_B=$(dpkg-deb -f "$deb" Version)
version_A=$(sed -n 's/^Version: //p' "$served"/old/dists/*/main/binary-"$(dpkg --print-architecture)"/Packages)
PROG="station ($(. /etc/os-release && echo "$PRETTY_NAME") on $(dpkg --print-architecture))"
export DEBIAN_FRONTEND=noninteractive
sources=/etc/apt/sources.list.d/$package.sources
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# As the README has a user add them, but from the loopback address.
install -d -m 755 "$(dirname "$PELLIX_APT_KEYRING")"
install -m 644 "$served/trusted.pgp" "$PELLIX_APT_KEYRING"
sed "s|^URIs: .*|URIs: http://127.0.0.1:$port/current|" "$served/$package.sources" >"$sources"

# apt's configuration with the repository as its only source (APT_CONFIG),
# for the steps that need none of Debian's packages: under emulation each
# apt run that reads Debian's indexes costs seconds.
only=$work/repository-only.conf
printf 'Dir::Etc::SourceList "%s";\nDir::Etc::SourceParts "-";\n' "$sources" >"$only"

# serve CASE: the repository at the address becomes SERVED/CASE; what apt
# had fetched of the one before is forgotten only if it is refused.
serve() {
    ln -sfn "$1" "$served/current"
}
# update: apt-get update of the repository alone, keeping Debian's lists;
# its output in $work/update; fails on an error or a warning.
update() {
    _status=0
    APT_CONFIG=$only apt-get update -o APT::Get::List-Cleanup=false >"$work/update" 2>&1 || _status=$?
    [ "$_status" -eq 0 ] && ! grep -q '^[WE]:' "$work/update"
}
installed_version() {
    dpkg-query -W -f='${db:Status-Status} ${Version}' "$package" 2>/dev/null | sed -n 's/^installed //p'
}

# ---- refusals, with nothing installed ----
for case in packages-changed deb-replaced other-key unsigned; do
    case $case in
    packages-changed) what="a Packages index changed after signing" ;;
    deb-replaced) what="a .deb in the pool replaced" ;;
    other-key) what="a Release signed by another key" ;;
    unsigned) what="a repository without a signature" ;;
    esac
    rm -rf /var/lib/apt/lists/127.0.0.1*
    serve "$case"
    refused=
    if ! update; then
        refused="apt-get update: $(grep -m 1 '^E:' "$work/update" || tail -n 1 "$work/update")"
        # Nothing of the refused repository is taken.
        ! ls /var/lib/apt/lists/127.0.0.1*Packages >/dev/null 2>&1 ||
            fail "$what: apt-get update failed, yet took the repository's Packages"
    fi
    # A .deb replaced is refused only when it is fetched, after apt has
    # resolved what it depends on from Debian's packages.
    config=$only
    [ "$case" != deb-replaced ] || config=
    status=0
    APT_CONFIG=$config apt-get install -y -qq "$package" >"$work/install" 2>&1 || status=$?
    [ -n "$(installed_version)" ] && fail "$what: apt installed $package $(installed_version) all the same"
    [ "$status" -ne 0 ] || fail "$what: apt-get install succeeded"
    [ -n "$refused" ] || refused="apt-get install: $(grep -m 1 '^E:' "$work/install" || tail -n 1 "$work/install")"
    case $case in
    deb-replaced) [ -z "${refused##apt-get install*}" ] || fail "$what: refused by apt-get update, not by the download" ;;
    *) [ -z "${refused##apt-get update*}" ] || fail "$what: apt-get update took it" ;;
    esac
    say "refused, as it must be: $what ($refused)"
done
rm -rf /var/lib/apt/lists/127.0.0.1*

# ---- the version before, installed as the README says ----
# install_old: the version before, from the repository of its time, with
# what apt had of the later one forgotten (a server tells apt that an older
# file is not modified).
install_old() {
    rm -rf /var/lib/apt/lists/127.0.0.1*
    serve old
    update || {
        cat "$work/update" >&2
        fail "apt-get update of the version before's repository failed or warned (above)"
    }
    apt-get install -y -qq "$package" >"$work/install" 2>&1 || {
        cat "$work/install" >&2
        fail "apt-get install $package failed (above)"
    }
    [ "$(installed_version)" = "$version_A" ] || fail "apt-get install brought $(installed_version), not $version_A"
}
install_old
say "apt-get update with no warning, and apt-get install $package brought $version_A"

# ---- upgrades, once the repository moves to this release ----
# They see the repository alone (APT_CONFIG), so that they bring this
# package and none of Debian's updates since the bare system was made,
# which cost minutes under emulation and are not what is checked.
serve new
update || {
    cat "$work/update" >&2
    fail "apt-get update of this release's repository failed or warned (above)"
}
# unattended: unattended-upgrade, which must end well.
unattended() {
    _status=0
    APT_CONFIG=$only unattended-upgrade >"$work/unattended" 2>&1 || _status=$?
    [ "$_status" -eq 0 ] || {
        cat "$work/unattended" >&2
        fail "unattended-upgrade exited with $_status (above)"
    }
}
# Debian's own origins alone: the maker's is not among them.
unattended
[ "$(installed_version)" = "$version_A" ] || fail "unattended-upgrade upgraded $package without the repository's line"
printf '%s\n' "Unattended-Upgrade::Origins-Pattern:: \"origin=$PELLIX_APT_ORIGIN,label=$PELLIX_APT_LABEL\";" \
    >/etc/apt/apt.conf.d/52pellix-flasher-upgrades
unattended
[ "$(installed_version)" = "$version_B" ] ||
    fail "unattended-upgrade left $package at $(installed_version), not $version_B; it logged: $(tail -n 5 /var/log/unattended-upgrades/unattended-upgrades.log 2>/dev/null)"
say "unattended-upgrade left $version_A without the line of releasing.md, and with it brought $version_B"

apt-get purge -y -qq "$package" >/dev/null
install_old
serve new
{ update && APT_CONFIG=$only apt-get upgrade -y -qq >"$work/upgrade" 2>&1; } || {
    cat "$work/update" "$work/upgrade" >&2
    fail "apt-get update && apt-get upgrade failed (above)"
}
[ "$(installed_version)" = "$version_B" ] || fail "apt-get upgrade left $package at $(installed_version), not $version_B"
say "apt-get update && apt-get upgrade brought $version_B"
