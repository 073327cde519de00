# shellcheck shell=sh
# Sourced by the release's scripts: conditions WHERE says in one line what a
# build ran under at WHERE (umask, time zone, locale, clock, folder, home
# and user), so that a log shows which of the conditions a rebuild varied
# reached the build and which were normalised before it.
conditions() {
    say "$1: umask $(umask), TZ=${TZ:-(unset)}, LC_ALL=${LC_ALL:-(unset)}, LANG=${LANG:-(unset)}," \
        "clock $(date -u +%Y-%m-%dT%H:%M:%SZ), folder $(pwd), HOME=${HOME:-(unset)}, user $(id -un) (USER=${USER:-(unset)})"
}
