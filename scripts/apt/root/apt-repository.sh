#!/bin/sh
# Makes the maker's apt repository of a release, the folder that is
# published as it is on a static web server at PELLIX_APT_URL:
#   apt-repository.sh OUT FACTS DEB...
#
#   dists/SUITE/Release              what the suite holds, with the checksums
#   dists/SUITE/InRelease            of its indices; signed when PELLIX_APT_KEY
#   dists/SUITE/Release.gpg          names the maker's OpenPGP key (sign-apt.sh)
#   dists/SUITE/main/binary-ARCH/Packages
#                                    the index of each DEB's architecture
#   pool/main/P/NAME/*.deb           the DEBs
#   NAME.pgp                         when signed: the public key that stations
#                                    trust the repository by
#   NAME.sources                     the deb822 apt source that stations add,
#                                    naming the repository and, in Signed-By,
#                                    where the README puts the key
#
# With PELLIX_SIGNATURES holding a release's apt/ signatures (InRelease,
# Release.gpg and the key, at their places), they are attached instead, and
# must fit the Release made here.
#
# FACTS is the release's package-facts.sh: the suite, and the Origin and
# Label that apt and unattended-upgrades know the repository by. Made with
# apt-ftparchive (apt-utils) in the Debian 13 build root. The same DEBs and
# SOURCE_DATE_EPOCH, which gives the Release's Date, give the same unsigned
# folder byte for byte; a signature is the key's and the moment's. OUT must
# not exist yet.
set -eu
umask 022
PROG=apt-repository
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../.." && pwd)
# shellcheck source=../../lib/messages.sh
. "$scripts/lib/messages.sh"
[ $# -ge 3 ] || fail "usage: apt-repository.sh OUT FACTS DEB..."
out=$(realpath -m "$1")
# shellcheck source=/dev/null # written by CMake
. "$2"
shift 2
: "${SOURCE_DATE_EPOCH:?the time of the commit, in seconds since 1970}"
command -v apt-ftparchive >/dev/null || fail "apt-ftparchive is missing (apt-utils)"
[ ! -e "$out" ] || fail "$out is there already"
suite=$PELLIX_APT_SUITE
name=$PELLIX_PACKAGE_NAME
pool=pool/main/$(printf %.1s "$name")/$name
mkdir -p "$out/$pool"
architectures=
for deb; do
    arch=$(dpkg-deb -f "$deb" Architecture)
    [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "$deb is not a $name package"
    cp "$deb" "$out/$pool/"
    architectures="$architectures $arch"
done
# shellcheck disable=SC2086 # one architecture a word
architectures=$(printf '%s\n' $architectures | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//')

cd "$out"
# The checksums that apt takes: SHA-256 and SHA-512 (apt no longer trusts
# MD5 or SHA-1 alone).
set -- -o APT::FTPArchive::MD5=false -o APT::FTPArchive::SHA1=false
for arch in $architectures; do
    mkdir -p "dists/$suite/main/binary-$arch"
    apt-ftparchive "$@" --arch "$arch" packages "$pool" >"dists/$suite/main/binary-$arch/Packages"
done
# apt-ftparchive writes the time of the run unless it is given one.
date=$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
apt-ftparchive "$@" \
    -o APT::FTPArchive::Release::Origin="$PELLIX_APT_ORIGIN" \
    -o APT::FTPArchive::Release::Label="$PELLIX_APT_LABEL" \
    -o APT::FTPArchive::Release::Suite="$suite" \
    -o APT::FTPArchive::Release::Codename="$suite" \
    -o APT::FTPArchive::Release::Architectures="$architectures" \
    -o APT::FTPArchive::Release::Components=main \
    -o APT::FTPArchive::Release::Description="$PELLIX_APP_NAME, from $PELLIX_VENDOR_COMPANY" \
    -o APT::FTPArchive::Release::Date="$date" \
    release "dists/$suite" >"$out/Release.new"
mv "$out/Release.new" "dists/$suite/Release"

cat >"$name.sources" <<SOURCES
Types: deb
URIs: ${PELLIX_APT_URL:-https://$PELLIX_VENDOR_HOST/apt}
Suites: $suite
Components: main
Signed-By: $PELLIX_APT_KEYRING
SOURCES

attached=${PELLIX_SIGNATURES:-}/apt
if [ -n "${PELLIX_APT_KEY:-}" ]; then
    sh "$scripts/signing/root/sign-apt.sh" "dists/$suite" "$name.pgp"
    say "signed: dists/$suite/InRelease and Release.gpg, and the key $name.pgp"
elif [ -n "${PELLIX_SIGNATURES:-}" ] && [ -f "$attached/dists/$suite/InRelease" ]; then
    # A release's signatures, attached to this rebuild: they must be those
    # of this very Release.
    cp "$attached/dists/$suite/InRelease" "$attached/dists/$suite/Release.gpg" "dists/$suite/"
    cp "$attached/$name.pgp" .
    sh "$scripts/signing/root/sign-apt.sh" --check "dists/$suite" "$name.pgp" ||
        fail "the attached signatures of the apt repository do not fit its Release"
    say "the attached signatures of dists/$suite, by the key $name.pgp"
else
    say "WARNING: the apt repository is unsigned, as PELLIX_APT_KEY names no key: apt refuses it until it is signed"
fi
say "$out: $suite for $architectures"
