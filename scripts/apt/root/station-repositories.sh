#!/bin/sh
# The apt repositories that the stations' check serves (check-apt.sh), made
# from a release's files in the Debian 13 build root:
#   station-repositories.sh FILES FACTS SERVED
#
#   SERVED/new                the release's repository, FILES/apt, signed
#                             by a throwaway key that the stations trust
#   SERVED/old                the same .debs under the version before,
#                             made as the release makes its repository, a
#                             day older, signed by that key
#   SERVED/packages-changed   new, with each Packages index changed after
#                             it was signed
#   SERVED/deb-replaced       new, with each .deb of its pool replaced by
#                             another (old's, under new's name)
#   SERVED/other-key          new, signed by another key
#   SERVED/unsigned           new, without InRelease and Release.gpg
#   SERVED/trusted.pgp        the public part of the stations' key
#   SERVED/NAME.sources       the release's deb822 source
#
# A release signed by the maker's key carries it (NAME.pgp): its signatures
# are checked here as Debian 13's apt checks them. The stations trust the
# throwaway key instead, since the version before cannot be signed with the
# maker's.
set -eu
umask 022
PROG=station-repositories
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../.." && pwd)
# shellcheck source=../../lib/messages.sh
. "$scripts/lib/messages.sh"
# shellcheck source=../../lib/version.sh
. "$scripts/lib/version.sh"
[ -f /.pellix-root ] || fail "runs inside the build root: scripts/apt/check-apt.sh starts it there"
[ $# -eq 3 ] || fail "usage: station-repositories.sh FILES FACTS SERVED"
files=$1
facts=$2
served=$3
# shellcheck source=/dev/null # written by CMake
. "$facts"
name=$PELLIX_PACKAGE_NAME
suite=$PELLIX_APT_SUITE
release=$files/apt
[ -f "$release/dists/$suite/Release" ] || fail "the release has no apt repository: no apt/dists/$suite/Release"
[ -f "$release/$name.sources" ] || fail "the release has no apt/$name.sources"
rm -rf "$served"
mkdir -p "$served"

work=$(mktemp -d)
GNUPGHOME=$work/gnupg
export GNUPGHOME
mkdir -m 700 "$GNUPGHOME"
cleanup() {
    gpgconf --kill all 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

if [ -f "$release/dists/$suite/InRelease" ]; then
    sh "$scripts/signing/root/sign-apt.sh" --check "$release/dists/$suite" "$release/$name.pgp" ||
        fail "the release's apt repository is signed, but not so that apt takes it (above)"
    say "the release's signatures by $name.pgp: as Debian 13's apt takes them"
else
    say "the release's apt repository is unsigned"
fi

# Two throwaway keys, of the kind that Debian 13's apt takes.
for key in trusted other; do
    gpg --batch --quiet --passphrase '' --quick-generate-key "$key station key <$key@stations.invalid>" \
        ed25519 sign never 2>/dev/null || fail "gpg could not make a key"
    gpg --batch --export-secret-keys "$key@stations.invalid" >"$work/$key.key"
done
# sign REPOSITORY KEY: signs REPOSITORY's suite anew with KEY.
sign() {
    rm -f "$1/dists/$suite/InRelease" "$1/dists/$suite/Release.gpg"
    PELLIX_APT_KEY=$work/$2.key sh "$scripts/signing/root/sign-apt.sh" "$1/dists/$suite" "$work/$2.pgp"
}

cp -R "$release" "$served/new"
rm -f "$served/new/$name.pgp"
sign "$served/new" trusted
cp "$work/trusted.pgp" "$served/trusted.pgp"
cp "$release/$name.sources" "$served/"

# The version before, as its release would have made it: each .deb with the
# one version changed, in a repository of its own, a day older.
version_B=$PELLIX_VERSION
version_A=$(version_before "$version_B") || fail "no version comes before $version_B"
epoch=$(date -d "$(sed -n 's/^Date: //p' "$release/dists/$suite/Release")" +%s)
mkdir "$work/old"
for deb in "$files/${name}_${version_B}"_*.deb; do
    arch=$(dpkg-deb -f "$deb" Architecture)
    rm -rf "$work/unpacked"
    dpkg-deb -R "$deb" "$work/unpacked"
    sed -i "s/^Version: .*/Version: $version_A/" "$work/unpacked/DEBIAN/control"
    dpkg-deb --root-owner-group -Zxz -b "$work/unpacked" "$work/old/${name}_${version_A}_$arch.deb" >/dev/null
done
SOURCE_DATE_EPOCH=$((epoch - 86400)) sh "$here/apt-repository.sh" "$served/old" "$facts" "$work"/old/*.deb >/dev/null
sign "$served/old" trusted

cp -R "$served/new" "$served/packages-changed"
for index in "$served"/packages-changed/dists/"$suite"/main/binary-*/Packages; do
    sed -i 's/^Description: .*/& (changed)/' "$index"
done
cp -R "$served/new" "$served/deb-replaced"
for deb in "$served"/deb-replaced/pool/main/*/"$name"/*.deb; do
    arch=$(dpkg-deb -f "$deb" Architecture)
    cp "$work/old/${name}_${version_A}_$arch.deb" "$deb"
done
cp -R "$served/new" "$served/other-key"
sign "$served/other-key" other
cp -R "$served/new" "$served/unsigned"
rm "$served/unsigned/dists/$suite/InRelease" "$served/unsigned/dists/$suite/Release.gpg"
# Each repository's files are as old as its Release says, as a web server
# serves them once published: apt asks for a file only if it is newer than
# the one it has.
for repository in "$served"/*/; do
    date=$(sed -n 's/^Date: //p' "$repository/dists/$suite/Release")
    find "$repository" -exec touch -h -d "$date" {} +
done
say "$served: new ($version_B), old ($version_A), packages-changed, deb-replaced, other-key, unsigned"
