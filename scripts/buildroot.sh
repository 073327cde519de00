#!/bin/sh
# The build roots, each a Debian system of its own in the cache:
#
#   buildroot.sh [--root KIND] [--emulate] path
#                                  makes the root if it is missing; prints its folder
#   buildroot.sh [--root KIND] [--emulate] run CMD [ARG...]
#                                  runs CMD inside the root, in the current folder
#   buildroot.sh [--root KIND] fresh CMD [ARG...]
#                                  runs CMD as on a fresh machine of the kind: in a
#                                  throwaway copy of a bare root (debootstrap's
#                                  minimal system, nothing else installed), so
#                                  that what CMD installs or changes there is
#                                  gone when it ends
#   buildroot.sh [--root KIND] upgrade
#                                  makes the root anew from Debian's archive
#                                  as it is now, with its published updates:
#                                  another root, if any package has changed
#
# KIND is one of:
#   debian13        (the default) Debian 13, in which the Windows program is
#                   built, tested and packaged, and the Linux build is tried
#                   on Debian 13's Qt
#   arm64           Debian 12 for amd64 with arm64 beside it (Debian's
#                   multiarch): the cross-compilers and Qt's arm64 -dev
#                   packages, in which the arm64 .deb is cross-built against
#                   the Qt of Debian 12, so that it installs on 12 and 13
#   debian12        a bare Debian 12 for amd64, for fresh steps alone (a
#                   fresh Debian 13 is the debian13 kind's bare root)
#   debian12-arm64  bare arm64 systems, for fresh steps alone, which run
#   debian13-arm64  under emulation; they also hold what the .deb's checks
#                   drive a desktop with (packages/root/desktop-packages),
#                   and Debian 13 what the apt repository's station check
#                   runs (apt/root/station-packages), as every package
#                   costs seconds under emulation
#
# With --emulate (always for the bare arm64 systems) the step runs arm64
# programs as if they were the machine's own: Debian 13's qemu-user, from
# the debian13 root, is registered for them with binfmt_misc, in a user
# namespace of the step's own that maps every user and group as it is, so
# that the registration is the step's alone and goes with it; the
# machine's own binfmt_misc is left as it is.
#
# The root is made with mmdebstrap (debootstrap for another architecture)
# into the cache folder (PELLIX_CACHE, else
# $XDG_CACHE_HOME/pellix-flasher, else ~/.cache/pellix-flasher), outside the
# repository, and keyed by the suite, its apt sources and the package list,
# and by the exact version of every package installed in it: it is reused
# while they stay as they are and made anew when one of the first changes;
# upgrade makes a new one. With PELLIX_BUILD_RECORD naming a release's build
# record (scripts/record/build_record.py), the root is made from it instead:
# every package at the version that the record lists, from the mirror given
# (for versions that have left Debian's archive, a dated snapshot of it), and
# a version that the mirror lacks is named, and the script exits with 3
# (LACKING below) before anything is installed. Its
# packages come from its own apt sources, which name the Debian mirror that
# the host's own apt sources use (so a machine behind a local mirror or proxy
# works as it is), or the one that PELLIX_DEBIAN_MIRROR and
# PELLIX_DEBIAN_SECURITY_MIRROR name; the host's proxy setting for apt
# (Acquire::http::Proxy) goes along. The host needs debootstrap, bubblewrap
# and python3-debian (install-deps.sh roots), and its own packages and apt
# sources are left as they are.
#
# The bare root is made the same way, beside the root, and kept as
# it was bootstrapped but for its apt sources (and the arm64 systems' desktop
# packages, above); a fresh step sees it through an
# overlay whose changes lie in a folder of the cache that goes with the step
# (an emulated one, through a copy there).
#
# A step sees the root's files, plus /proc, /dev, this repository and the
# cache folder, each at its own path. Those are mounted in a mount and process
# namespace of the step's own, which bubblewrap makes: when the step ends,
# however it ends (done, failed, interrupted, killed), every process it
# started ends with it and its mounts go, and none of them is ever seen
# outside it. An emulated step is entered by this script's own code
# (--step-init), as bubblewrap cannot mount the binfmt_misc of a user
# namespace that registers the emulator for the step alone. Every process of
# a step holds a lock on its root, by which a root in use is never removed.
#
# What goes into the cache is made under ordinary conditions only: with
# PELLIX_CACHE_READONLY=yes (a build under a moved clock, another umask or
# locale sets it) a missing root is an error, not made. A root that holds
# files dated in the future was made under a moved clock; it is named and
# made anew, as is one that a killed run left half-made.
#
#   buildroot.sh --help   prints this text and does nothing else
set -eu
# shellcheck source=lib/help.sh
. "$(dirname "$0")/lib/help.sh"
PROG=buildroot
# shellcheck source=lib/messages.sh
. "$(dirname "$0")/lib/messages.sh"
here=$(cd "$(dirname "$0")" && pwd)
self=$here/buildroot.sh
repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${PELLIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pellix-flasher}

# The exit code that says: the mirror lacks versions of the build record.
LACKING=3
KIND=debian13
EMULATE=
while [ $# -gt 0 ]; do
    case $1 in
    --root)
        [ $# -ge 2 ] || fail "--root needs a KIND"
        KIND=$2
        shift 2
        ;;
    --emulate)
        EMULATE=yes
        shift
        ;;
    *) break ;;
    esac
done

# Per kind: the suite; the architecture that debootstrap makes (none for the
# host's) and the one added beside it; the folders' prefix in the cache; the
# name of its paragraph in a build record; and the packages installed (none
# for a kind that only has its bare root).
ARCH=
FOREIGN=
PACKAGES=
BARE_PACKAGES=
case $KIND in
debian13)
    SUITE=trixie
    ROOT_NAME=debian13
    RECORD_NAME=build-root
    DESCRIPTION="Debian 13 ($SUITE)"
    # Qt's host tools and Debian 13's Qt for Linux; the MinGW-w64 compilers
    # (posix threads); Wine 10, NSIS and osslsigncode for the programs and
    # packages, and the trust store against which a signature is checked by
    # default; a virtual display and what drives and photographs it; the
    # tools that the package checks use, and what the reproducibility check
    # varies (a second locale, REPRO_LOCALE, and a moved clock);
    # strip-nondeterminism, which puts the ZIP's entries in order where
    # CPack cannot be told to; pefile, with which the Windows files'
    # protections are read; python3-debian, which reads and writes the build
    # record, and cyclonedx-lib with jsonschema, which validate the CycloneDX
    # bill of materials; python3-yaml, which writes and reads the Windows
    # package manager's manifests; apt-ftparchive (apt-utils), gpg and sqv,
    # which make, sign and check the apt repository as Debian 13's apt
    # checks it; and qemu-user, whose static emulators run the
    # arm64 programs of the other kinds (Debian 13 packages qemu-user-static
    # as qemu-user now, and Debian 12's older one cannot run a program that
    # starts others the way Qt does).
    PACKAGES="
appstream
apt-utils
binutils
binutils-mingw-w64-x86-64
cmake
desktop-file-utils
dpkg-dev
faketime
file
fonts-dejavu-core
g++
g++-mingw-w64-x86-64-posix
gcc-mingw-w64-x86-64-posix
gpg
gpg-agent
ca-certificates
imagemagick
libgl-dev
locales
make
ninja-build
nsis
openssl
osslsigncode
procps
python3-cyclonedx-lib
python3-debian
python3-jsonschema
python3-pefile
python3-yaml
qemu-user
qt6-base-dev
qt6-base-dev-tools
qt6-qpa-plugins
sqv
strace
strip-nondeterminism
unzip
wine
wine64
x11-utils
xauth
xdg-utils
xdotool
xvfb
xz-utils
"
    ;;
arm64)
    SUITE=bookworm
    FOREIGN=arm64
    ROOT_NAME=debian12-arm64-cross
    RECORD_NAME=arm64-root
    DESCRIPTION="Debian 12 ($SUITE) with arm64"
    # The cross-compilers, and Qt's arm64 libraries with its amd64 host
    # tools; what the arm64 tests call on the build machine (windres for the
    # Windows resources' test, the desktop file and AppStream validators)
    # and their display plugin and fonts; dpkg's tools for the .deb; the
    # hardening check; python3-debian for the build record; and, as in the
    # debian13 root, what the reproducibility check varies.
    PACKAGES="
appstream
binutils-mingw-w64-x86-64
ca-certificates
cmake
crossbuild-essential-arm64
desktop-file-utils
devscripts
dpkg-dev
faketime
file
fonts-dejavu-core
libgl-dev:arm64
locales
ninja-build
python3-debian
qt6-base-dev-tools
qt6-base-dev:arm64
qt6-qpa-plugins:arm64
"
    ;;
debian12)
    SUITE=bookworm
    ROOT_NAME=debian12
    RECORD_NAME=
    DESCRIPTION="Debian 12 ($SUITE)"
    ;;
debian12-arm64 | debian13-arm64)
    BARE_PACKAGES=$(sed '/^#/d' "$here/packages/root/desktop-packages")
    case $KIND in
    debian12-*) SUITE=bookworm DESCRIPTION="arm64 Debian 12 (bookworm)" ;;
    *)
        SUITE=trixie DESCRIPTION="arm64 Debian 13 (trixie)"
        # The apt repository's station check runs on this one
        # (tests/release/arm64-deb.sh).
        BARE_PACKAGES="$BARE_PACKAGES
$(sed '/^#/d' "$here/apt/root/station-packages")"
        ;;
    esac
    ARCH=arm64
    ROOT_NAME=$KIND
    RECORD_NAME=
    EMULATE=yes
    ;;
*)
    fail "no root of the kind $KIND: debian13, arm64, debian12, debian12-arm64 or debian13-arm64"
    ;;
esac
# shellcheck source=record/reproducibility.sh
. "$here/record/reproducibility.sh"

# host_mirror RELEASE: the address of the archive that the host's apt sources
# (sources.list or deb822 .sources, as apt itself reads them) take RELEASE's
# main component from, without its trailing slash; nothing if none does.
# apt-get takes a second to start, so it is asked once, and not again by
# the step's first process, to which the addresses are handed on.
host_targets=
if [ -z "${PELLIX_DEBIAN_MIRROR:-}" ] || [ -z "${PELLIX_DEBIAN_SECURITY_MIRROR:-}" ]; then
    # shellcheck disable=SC2016 # apt's own placeholders, not the shell's
    host_targets=$(apt-get indextargets --format '$(RELEASE) $(COMPONENT) $(REPO_URI)' 2>/dev/null || true)
fi
host_mirror() {
    printf '%s\n' "$host_targets" |
        awk -v release="$1" '$1 == release && $2 == "main" { sub("/$", "", $3); print $3; exit }'
}

# The mirror: the one the host takes its own release's packages from, and the
# security archive beside it. Debian's archive layout is the same on every
# mirror, so the suite changes and the addresses stay.
codename=$( (. /etc/os-release && echo "${VERSION_CODENAME:-}") 2>/dev/null || true)
MIRROR=${PELLIX_DEBIAN_MIRROR:-$(host_mirror "$codename")}
SECURITY_MIRROR=${PELLIX_DEBIAN_SECURITY_MIRROR:-$(host_mirror "$codename-security")}
[ -n "$MIRROR" ] || fail "the host's apt sources name no Debian mirror for its release '$codename'; set PELLIX_DEBIAN_MIRROR"
[ -n "$SECURITY_MIRROR" ] || SECURITY_MIRROR=${MIRROR%/debian}/debian-security
PROXY=$(apt-config dump --format '%v' Acquire::http::Proxy 2>/dev/null | head -n 1)
SOURCES="deb $MIRROR $SUITE main
deb $MIRROR $SUITE-updates main
deb $SECURITY_MIRROR $SUITE-security main
deb-src $MIRROR $SUITE main
deb-src $MIRROR $SUITE-updates main
deb-src $SECURITY_MIRROR $SUITE-security main"

# What bootstraps a root of the kind (bootstrap, below) goes into the keys
# too: a root made another way is another root.
BOOTSTRAP=mmdebstrap
[ -z "$ARCH" ] || BOOTSTRAP=debootstrap
key=$(printf '%s\n%s\n%s\n%s\n' "$SUITE $ARCH $FOREIGN $BOOTSTRAP" "$SOURCES" "$PACKAGES" "$REPRO_LOCALE" | sha256sum | cut -c1-12)
# A root's folder is named by that key and by the list of the packages
# installed in it, each at its version: a root made later, from a newer
# archive, is another folder, and none is changed in place.
ROOT_PREFIX="$cache/$ROOT_NAME-root-$key"
# root_of LIST: the folder of the root that holds LIST's packages.
root_of() {
    echo "$ROOT_PREFIX-$(printf '%s\n' "$1" | sha256sum | cut -c1-12)"
}
ROOT=
RECORD_LIST=
if [ -n "${PELLIX_BUILD_RECORD:-}" ]; then
    [ -f "$PELLIX_BUILD_RECORD" ] || fail "PELLIX_BUILD_RECORD names no file: $PELLIX_BUILD_RECORD"
    [ -n "$RECORD_NAME" ] || fail "a root of the kind $KIND is not made from a build record"
    RECORD_LIST=$("$here/record/build_record.py" packages "$PELLIX_BUILD_RECORD" "$RECORD_NAME") ||
        fail "$PELLIX_BUILD_RECORD is no build record with a paragraph $RECORD_NAME"
    ROOT=$(root_of "$RECORD_LIST")
fi
bare_key=$(printf '%s\n%s\n%s\n' "$SUITE $ARCH $BOOTSTRAP" "$SOURCES" "$BARE_PACKAGES" | sha256sum | cut -c1-12)
BARE_ROOT="$cache/$ROOT_NAME-bare-$bare_key"

# passes VARIABLE: whether a step sees VARIABLE of its caller's environment:
# this project's settings, the time that builds write (SOURCE_DATE_EPOCH),
# and the caller's time zone and locale and the clock that faketime moved
# for it, so that a build in the root can be made under other ones.
passes() {
    case $1 in
    PELLIX_* | SOURCE_DATE_EPOCH | TZ | LC_ALL | FAKETIME | CI | TERM) return 0 ;;
    *) return 1 ;;
    esac
}

# ---- an emulated step's first process (the first argument is --step-init) ----
# The first process of the emulated step's own user, mount and process
# namespaces. Registers the emulator, mounts what the step sees, runs it
# chrooted, and on the way out, also when interrupted, ends what is left of
# it and unmounts again.
if [ "${1:-}" = --step-init ]; then
    shift
    root=$1
    dir=$2
    emulator=$3
    shift 3
    mounted=""
    # shellcheck disable=SC2317 # called by the trap below
    cleanup() {
        trap - EXIT HUP INT TERM
        # This shell is the namespace's first process: -1 reaches every other.
        kill -KILL -1 2>/dev/null || true
        for m in $mounted; do
            umount -R "$m" 2>/dev/null || umount -R -l "$m" 2>/dev/null || true
        done
    }
    trap cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' HUP TERM
    # The user namespace's map is written by the step's caller once this
    # process is in it; until then it is nobody's, and may mount nothing.
    tries=0
    until [ -n "$(cat /proc/self/uid_map)" ]; do
        tries=$((tries + 1))
        [ "$tries" -lt 500 ] || fail "the user namespace was given no map of its users"
        sleep 0.01
    done
    mount --make-rprivate /
    # A binfmt_misc of this user namespace's own, which the machine's does
    # not see; the emulator is opened now (F), so the chrooted step needs no
    # copy of it. The entry is Debian's own for qemu-user.
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    conf=${emulator%%/usr/*}/usr/share/qemu/binfmt.d/qemu-aarch64.conf
    [ -f "$conf" ] || fail "no $conf: the debian13 root lacks qemu-user"
    sed "s|:/usr/libexec/|:${emulator%%/usr/*}/usr/libexec/|" "$conf" >/proc/sys/fs/binfmt_misc/register
    # mount_at TARGET MOUNT-ARGS...: mounts onto TARGET inside the root.
    mount_at() {
        _target=$root$1
        shift
        mkdir -p "$_target"
        mount "$@" "$_target"
        mounted="$_target $mounted"
    }
    mount_at /proc -t proc proc
    mount_at /dev --rbind /dev
    # In a user namespace a folder with mounts beneath it (such as the /proc
    # that a step mounts in a root that it makes in the cache) can only be
    # bound together with them.
    mount_at "$cache" --rbind "$cache"
    mount_at "$repo" --rbind "$repo"
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    # Only what the step asks for (passes), and the root's own PATH and
    # HOME. Values pass as they are, blanks, quotes and wildcards included.
    # shellcheck disable=SC2016 # expanded by the step's shell, in the root
    set -- sh -c 'cd "$0" && exec "$@"' "$dir" "$@"
    [ -z "${FAKETIME:-}" ] || set -- env LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 "$@"
    for variable in $(env | sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)=.*/\1/p'); do
        passes "$variable" || unset "$variable"
    done
    HOME=/root
    PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin
    LANG=C.UTF-8
    TERM=${TERM:-dumb}
    PELLIX_CACHE=$cache
    export HOME PATH LANG TERM PELLIX_CACHE
    # In the background, so that a signal's trap runs at once rather than
    # once the step is done; with the caller's input and SIGINT, which a
    # command in the background would not get.
    env --default-signal=INT chroot "$root" "$@" 0<&0 &
    step=$!
    status=0
    wait "$step" || status=$?
    exit "$status"
fi

# hold FOLDER: takes a shared lock on the root FOLDER as file descriptor 7,
# which every process of the step inherits, so that the root is seen in use
# (in_use) while any of them runs, in whichever namespace, even once its
# caller was killed.
hold() {
    mkdir -p "$cache/.in-use"
    exec 7>"$cache/.in-use/${1##*/}"
    flock -s 7
}

# in_root ROOT CMD...: runs CMD inside ROOT, in the current folder when the
# root can see it (this repository or the cache), else in /, and returns its
# exit status. ROOT "overlay:SCRATCH" is a fresh step's: the bare root
# below, the step's changes in SCRATCH above. A signal that ends this shell
# ends the step too, and so does this shell's own death, however it dies.
in_root() {
    _root=$1
    shift
    _dir=$(pwd)
    case "$_dir/" in
    "$repo"/* | "$cache"/*) ;;
    *) _dir=/ ;;
    esac
    case "$_root" in
    overlay:*) hold "$BARE_ROOT" ;;
    *) hold "$_root" ;;
    esac
    # The step starts in the background (_step), so that a signal's trap
    # runs at once rather than once the step is done.
    if [ "$EMULATE" = yes ]; then
        start_emulated "$_root" "$_dir" "$@"
    else
        start_bubblewrap "$_root" "$_dir" "$@"
    fi
    trap 'kill -KILL "$_step" 2>/dev/null' HUP INT TERM
    _status=0
    wait "$_step" || _status=$?
    while kill -0 "$_step" 2>/dev/null; do
        _status=0
        wait "$_step" || _status=$?
    done
    trap - HUP INT TERM
    exec 7>&-
    return "$_status"
}

# start_bubblewrap ROOT DIR CMD...: starts the step, in bubblewrap's mount and process
# namespaces: when its first process ends, every process it started ends
# with it, and its mounts go with the namespace; none is ever seen outside
# it. It sees the root's files, /proc, /dev, this repository and the cache,
# each at its own path, and of the environment only what the step asks for
# (passes) and the root's own PATH and HOME. Values pass as they are,
# blanks, quotes and wildcards included.
start_bubblewrap() {
    command -v bwrap >/dev/null || fail "bubblewrap is missing (scripts/install-deps.sh roots)"
    # Overlays came with 0.9: Debian 13 has 0.12, and so has Debian 12's
    # security archive.
    bwrap --help | grep -q -- '--overlay-src' ||
        fail "this bubblewrap cannot lay a fresh step's changes over the bare root: it needs 0.9 or later ($(bwrap --version))"
    _root=$1
    _dir=$2
    shift 2
    # Everything below goes before the command, which bubblewrap takes as
    # what follows its options.
    set -- -- "$@"
    # bubblewrap takes its options in the order given: the environment is
    # cleared first, the root mounted before what is mounted into it.
    set -- --proc /proc --dev-bind /dev /dev --bind "$cache" "$cache" --bind "$repo" "$repo" \
        --ro-bind-try /etc/resolv.conf /etc/resolv.conf --unshare-pid --die-with-parent \
        --chdir "$_dir" "$@"
    for _variable in $(env | sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)=.*/\1/p'); do
        case $_variable in
        PELLIX_CACHE | PELLIX_DEBIAN_MIRROR | PELLIX_DEBIAN_SECURITY_MIRROR) ;; # set below
        *)
            passes "$_variable" || continue
            eval "_value=\${$_variable-}"
            # shellcheck disable=SC2154 # set by the eval above
            set -- --setenv "$_variable" "$_value" "$@"
            ;;
        esac
    done
    [ -z "${FAKETIME:-}" ] || set -- --setenv LD_PRELOAD /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 "$@"
    set -- --setenv HOME /root --setenv PATH /usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin \
        --setenv LANG C.UTF-8 --setenv TERM "${TERM:-dumb}" --setenv PELLIX_CACHE "$cache" \
        --setenv PELLIX_DEBIAN_MIRROR "$MIRROR" --setenv PELLIX_DEBIAN_SECURITY_MIRROR "$SECURITY_MIRROR" "$@"
    case "$_root" in
    overlay:*)
        _scratch=${_root#overlay:}
        mkdir -p "$_scratch/upper" "$_scratch/work"
        set -- --overlay-src "$BARE_ROOT" --overlay "$_scratch/upper" "$_scratch/work" / "$@"
        ;;
    *) set -- --bind "$_root" / "$@" ;;
    esac
    set -- --clearenv "$@"
    # With the caller's input and SIGINT, which a command in the background
    # would not get.
    env --default-signal=INT setpriv --pdeathsig KILL bwrap "$@" 0<&0 &
    _step=$!
}

# start_emulated ROOT DIR CMD...: starts the emulated step. bubblewrap cannot mount
# a binfmt_misc of the step's own, which registers the emulator for the step
# alone, so this step is entered by hand: a user, mount and process
# namespace of its own (unshare), whose first process (--step-init) mounts
# what the step sees, registers the emulator and runs the step chrooted.
start_emulated() {
    _root=$1
    _dir=$2
    shift 2
    _emulator=$(emulator)
    env --default-signal=INT PELLIX_DEBIAN_MIRROR="$MIRROR" PELLIX_DEBIAN_SECURITY_MIRROR="$SECURITY_MIRROR" \
        setpriv --pdeathsig KILL \
        unshare --user --mount --pid --fork --kill-child=TERM \
        sh "$self" --root "$KIND" --step-init "$_root" "$_dir" "$_emulator" "$@" &
    _step=$!
    # unshare is in its user namespace once its namespace differs from ours.
    _ours=$(readlink /proc/self/ns/user)
    while [ "$(readlink "/proc/$_step/ns/user" 2>/dev/null || echo "$_ours")" = "$_ours" ]; do
        kill -0 "$_step" 2>/dev/null || break
        sleep 0.01
    done
    for _map in uid_map gid_map; do
        echo "0 0 4294967295" >"/proc/$_step/$_map" 2>/dev/null ||
            warn "could not write the $_map of the emulated step's namespace"
    done
}

# emulator: the arm64 emulator, in the debian13 root (made if missing).
emulator() {
    _qemu="$("$self" path)/usr/libexec/qemu-binfmt/aarch64-binfmt-P" || fail "no debian13 root for the emulator"
    [ -e "$_qemu" ] || fail "no arm64 emulator $_qemu"
    echo "$_qemu"
}

# bootstrap FOLDER: the kind's minimal system into FOLDER (Debian's minbase:
# what is essential, and apt), with the apt sources and proxy of the root.
# mmdebstrap makes one of the machine's own architecture. One of another
# architecture is made by debootstrap, unpacked here and set up under
# emulation (its second stage) in an emulated step, told that it runs in a
# container, where device files cannot be made: mmdebstrap would run its
# packages' scripts under the machine's own binfmt_misc, which is never
# touched.
bootstrap() {
    rm -rf "$1"
    mkdir -p "$cache"
    _log=$cache/bootstrap-$ROOT_NAME.log
    if [ -z "$ARCH" ]; then
        command -v mmdebstrap >/dev/null || fail "mmdebstrap is missing (scripts/install-deps.sh roots)"
        mmdebstrap --variant=minbase --mode=root ${PROXY:+--aptopt="Acquire::http::Proxy \"$PROXY\""} \
            "$SUITE" "$1" "deb $MIRROR $SUITE main" >"$_log" 2>&1 || {
            tail -20 "$_log" >&2
            fail "mmdebstrap failed; the whole log is $_log"
        }
    else
        command -v debootstrap >/dev/null || fail "debootstrap is missing (scripts/install-deps.sh roots)"
        env ${PROXY:+http_proxy="$PROXY"} debootstrap --variant=minbase --arch="$ARCH" --foreign \
            "$SUITE" "$1" "$MIRROR" >"$_log" 2>&1 || {
            tail -20 "$_log" >&2
            fail "debootstrap failed; the whole log is $_log"
        }
        in_root "$1" env container=lxc /debootstrap/debootstrap --second-stage >>"$_log" 2>&1 || {
            tail -20 "$_log" >&2
            fail "debootstrap's second stage, under emulation, failed; the whole log is $_log"
        }
    fi
    printf '%s\n' "$SOURCES" >"$1/etc/apt/sources.list"
    [ -z "$PROXY" ] || printf 'Acquire::http::Proxy "%s";\n' "$PROXY" >"$1/etc/apt/apt.conf.d/90pellix-proxy"
}

# in_use FOLDER: whether a step runs in FOLDER (a root, or the bare root
# below a fresh step): one of its processes holds the root's lock (hold).
in_use() {
    _lock=$cache/.in-use/${1##*/}
    [ -e "$_lock" ] || return 1
    ! flock -n -x "$_lock" true
}

# make_bare: the bare root, made as make_root makes the root.
make_bare() {
    warn "making the bare $DESCRIPTION root $BARE_ROOT"
    bootstrap "$BARE_ROOT.partial"
    if [ -n "$BARE_PACKAGES" ]; then
        # Updated again once they are in, for the indexes that they add to
        # apt's (appstream's), which every fresh step would fetch and read
        # anew under emulation otherwise.
        _log=$cache/bootstrap-$ROOT_NAME.log
        # shellcheck disable=SC2086,SC2016 # one argument a package; expanded in the root
        in_root "$BARE_ROOT.partial" env DEBIAN_FRONTEND=noninteractive sh -c \
            'apt-get update -qq && apt-get install -y -qq --no-install-recommends "$@" &&
                apt-get update -qq && apt-get clean' \
            sh $BARE_PACKAGES >>"$_log" 2>&1 || {
            tail -20 "$_log" >&2
            fail "installing $BARE_PACKAGES failed; the whole log is $_log"
        }
    fi
    touch "$BARE_ROOT.partial/.pellix-bare"
    mv "$BARE_ROOT.partial" "$BARE_ROOT"
    for old in "$cache/$ROOT_NAME"-bare-*; do
        [ "$old" = "$BARE_ROOT" ] || in_use "$old" || rm -rf "$old"
    done
}

# list_of FOLDER: the packages installed in the root FOLDER, a line each,
# NAME=VERSION, as a build record lists them; also written to the root's
# /.pellix-packages, the paragraph that a build record takes.
list_of() {
    in_root "$1" "$repo/scripts/record/build_record.py" environment "$RECORD_NAME" >"$1/.pellix-packages"
    "$repo/scripts/record/build_record.py" packages "$1/.pellix-packages" "$RECORD_NAME"
}

# make_root: debootstrap into a folder beside the roots, install the
# packages, then give it the name that its package list makes, so that a
# root is only ever found whole. With a build record (RECORD_LIST), every
# package at the version that the record gives: a version that the mirror
# lacks is named, and one that the record lacks is removed again.
make_root() {
    if [ -n "$RECORD_LIST" ]; then
        partial="$ROOT.partial"
        warn "making the $DESCRIPTION root $ROOT from the build record $PELLIX_BUILD_RECORD"
    else
        partial="$ROOT_PREFIX.partial"
        warn "making the $DESCRIPTION root $ROOT_PREFIX-* from the archive as it is"
    fi
    bootstrap "$partial"
    printf 'APT::Install-Recommends "false";\nAPT::Install-Suggests "false";\n' \
        >"$partial/etc/apt/apt.conf.d/90pellix"
    [ -z "$FOREIGN" ] || in_root "$partial" dpkg --add-architecture "$FOREIGN"
    log=$cache/root-packages-$ROOT_NAME.log
    if [ -n "$RECORD_LIST" ]; then
        # A dated snapshot of Debian's archive serves versions that have left
        # it; its Release files are past their Valid-Until by then. apt still
        # checks their signatures, and every version is pinned.
        printf 'Acquire::Check-Valid-Until "false";\n' >"$partial/etc/apt/apt.conf.d/91pellix-record"
        # shellcheck disable=SC2086,SC2046 # one argument a package
        in_root "$partial" sh -c 'apt-get update -qq && apt-cache madison "$@"' sh \
            $(printf '%s\n' "$RECORD_LIST" | sed 's/=.*//') >"$partial.available" 2>"$log" || {
            tail -30 "$log" >&2
            fail "reading the mirror's packages failed; the whole log is $log"
        }
        lacking=$(printf '%s\n' "$RECORD_LIST" | awk -F ' [|] ' '
            FNR == NR { gsub(/ /, "", $1); gsub(/ /, "", $2); have[$1 "=" $2] = 1; next }
            !($0 in have) { sub(/=/, " "); print "  " $0 }' "$partial.available" -)
        rm -f "$partial.available"
        if [ -n "$lacking" ]; then
            rm -rf "$partial"
            printf '%s\n' "$lacking" >&2
            warn "FAIL: the mirror $MIRROR lacks these versions of the record (above): give a snapshot of Debian's archive from the record's time as PELLIX_DEBIAN_MIRROR and PELLIX_DEBIAN_SECURITY_MIRROR"
            exit "$LACKING"
        fi
        # shellcheck disable=SC2086,SC2016 # one argument a package; expanded in the root
        in_root "$partial" env DEBIAN_FRONTEND=noninteractive sh -c \
            'apt-get install -y -qq --allow-downgrades "$@" && apt-get clean' sh $RECORD_LIST >>"$log" 2>&1 || {
            tail -30 "$log" >&2
            fail "installing the record's packages failed; the whole log is $log"
        }
        extra=$(list_of "$partial" | grep -vxF "$RECORD_LIST" | sed 's/=.*//' || true)
        if [ -n "$extra" ]; then
            # shellcheck disable=SC2086,SC2016 # one argument a package
            in_root "$partial" env DEBIAN_FRONTEND=noninteractive sh -c \
                'apt-get purge -y -qq --allow-remove-essential "$@"' sh $extra >>"$log" 2>&1 || {
                tail -30 "$log" >&2
                fail "removing what the record lacks failed ($extra); the whole log is $log"
            }
        fi
    else
        # shellcheck disable=SC2086,SC2016 # one argument a package; expanded in the root
        in_root "$partial" env DEBIAN_FRONTEND=noninteractive sh -c \
            'apt-get update -qq && apt-get install -y -qq "$@" && apt-get clean' sh $PACKAGES >"$log" 2>&1 || {
            tail -30 "$log" >&2
            fail "installing the root's packages failed; the whole log is $log"
        }
    fi
    # shellcheck disable=SC2016 # expanded in the root
    in_root "$partial" sh -c 'localedef -i "${0%%.*}" -f "${0#*.}" "$0"' "$REPRO_LOCALE" >>"$log" 2>&1 ||
        fail "making the locale $REPRO_LOCALE failed; the whole log is $log"
    list=$(list_of "$partial")
    if [ -n "$RECORD_LIST" ]; then
        [ "$list" = "$RECORD_LIST" ] || {
            "$repo/scripts/record/build_record.py" compare "$PELLIX_BUILD_RECORD" "$RECORD_NAME" "$partial/.pellix-packages" >&2 || true
            fail "the root made from the record does not hold exactly its packages (above)"
        }
        printf '%s\n' "$RECORD_LIST" >"$partial/.pellix-record"
    else
        ROOT=$(root_of "$list")
    fi
    # shellcheck disable=SC2086 # one line a package
    printf '%s\n' "$SUITE" $PACKAGES >"$partial/.pellix-root"
    if [ -d "$ROOT" ]; then
        # The archive has not changed since that root was made.
        rm -rf "$partial"
        warn "$ROOT has the same packages already; it stays"
    else
        mv "$partial" "$ROOT"
    fi
    # Other roots are out of date, but for those a step runs in; a root made
    # from a record leaves the others as they are.
    if [ -z "$RECORD_LIST" ]; then
        for old in "$cache/$ROOT_NAME"-root-*; do
            [ "$old" = "$ROOT" ] || in_use "$old" || rm -rf "$old"
        done
    fi
    warn "done: $ROOT, $(printf '%s\n' "$list" | wc -l) packages"
}

# usable FOLDER MARKER WHAT: whether FOLDER was made whole under ordinary
# conditions (MARKER is its last step). One that a stopped run left
# half-made, or that holds files dated in the future, is named and removed.
usable() {
    if [ -d "$1.partial" ]; then
        warn "$3 $1.partial was left half-made by a run that was stopped; it goes"
        rm -rf "$1.partial"
    fi
    [ -f "$1/$2" ] || return 1
    _future=$(find "$1" -xdev -newermt "@$(($(date +%s) + 60))" -print -quit 2>/dev/null)
    [ -n "$_future" ] || return 0
    warn "$3 $1 holds files dated in the future ($_future): made under a moved clock, it is made anew"
    rm -rf "$1"
    return 1
}

# make_if_missing FOLDER MARKER WHAT MAKER: runs MAKER unless FOLDER is
# usable; refused where the cache is read-only.
make_if_missing() {
    ! usable "$1" "$2" "$3" || return 0
    [ "${PELLIX_CACHE_READONLY:-}" != yes ] ||
        fail "$3 $1 is missing, and this run may not make it (PELLIX_CACHE_READONLY=yes): make it first under ordinary conditions (scripts/buildroot.sh path)"
    "$4"
}

# find_root: sets ROOT to the newest usable root of this key that was made
# from the archive (not from a record), or to nothing.
find_root() {
    if [ -d "$ROOT_PREFIX.partial" ]; then
        warn "the build root $ROOT_PREFIX.partial was left half-made by a run that was stopped; it goes"
        rm -rf "$ROOT_PREFIX.partial"
    fi
    ROOT=
    for _candidate in "$ROOT_PREFIX"-*; do
        [ ! -f "$_candidate/.pellix-record" ] || continue
        usable "$_candidate" .pellix-root "the build root" || continue
        if [ -z "$ROOT" ] || [ -n "$(find "$_candidate/.pellix-root" -newer "$ROOT/.pellix-root")" ]; then
            ROOT=$_candidate
        fi
    done
}

# ensure_root [anew]: the root of the build record, or the newest one made
# from the archive; made if missing, or with "anew" from the archive as it
# is now (which is another root if any package has changed since).
ensure_root() {
    mkdir -p "$cache"
    # One maker at a time; the others wait and then find it made.
    exec 9>"$cache/.$ROOT_NAME-root.lock"
    flock 9
    if [ -n "$RECORD_LIST" ]; then
        make_if_missing "$ROOT" .pellix-root "the build root" make_root
    else
        find_root
        if [ -z "$ROOT" ] || [ "${1:-}" = anew ]; then
            [ "${PELLIX_CACHE_READONLY:-}" != yes ] ||
                fail "the build root $ROOT_PREFIX-* is missing, and this run may not make it (PELLIX_CACHE_READONLY=yes): make it first under ordinary conditions (scripts/buildroot.sh path)"
            make_root
        fi
    fi
    exec 9>&-
}

ensure_bare() {
    mkdir -p "$cache"
    exec 9>"$cache/.$ROOT_NAME-bare.lock"
    flock 9
    make_if_missing "$BARE_ROOT" .pellix-bare "the bare root" make_bare
    exec 9>&-
}

[ "$(id -u)" -eq 0 ] || fail "needs root, to mount and chroot"
case "${1:-}" in
path | run | upgrade)
    [ -n "$PACKAGES" ] || fail "$DESCRIPTION is a bare system, for fresh steps alone"
    ;;
esac
case "${1:-}" in
path)
    ensure_root
    echo "$ROOT"
    ;;
run)
    shift
    [ $# -gt 0 ] || fail "usage: buildroot.sh run CMD [ARG...]"
    ensure_root
    status=0
    in_root "$ROOT" "$@" || status=$?
    exit "$status"
    ;;
fresh)
    shift
    [ $# -gt 0 ] || fail "usage: buildroot.sh fresh CMD [ARG...]"
    ensure_bare
    # A step's changes are named by its caller's process, so that those of a
    # step whose caller was killed outright go with the next step.
    for old in "$cache"/fresh.*; do
        [ ! -d "$old" ] || kill -0 "${old##*.}" 2>/dev/null || rm -rf "$old"
    done
    scratch=$cache/fresh.$$
    mkdir "$scratch"
    status=0
    if [ "$EMULATE" = yes ]; then
        # overlayfs in a user namespace cannot rename a folder of the layer
        # below, which dpkg does as it unpacks: an emulated step gets a copy.
        cp -a --reflink=auto "$BARE_ROOT" "$scratch/root"
        in_root "$scratch/root" "$@" || status=$?
    else
        in_root "overlay:$scratch" "$@" || status=$?
    fi
    rm -rf "$scratch"
    exit "$status"
    ;;
upgrade)
    [ -z "$RECORD_LIST" ] || fail "a root made from a build record has the record's versions; it is not upgraded"
    ensure_root anew
    ;;
*)
    fail "usage: buildroot.sh [--root KIND] [--emulate] path | run CMD [ARG...] | fresh CMD [ARG...] | upgrade"
    ;;
esac
