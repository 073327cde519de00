# shellcheck shell=sh
# Sourced by the release's scripts: conditions WHERE says in one line what a
# build ran under at WHERE (umask, time zone, locale, clock, folder, home
# and user), so that a log shows which of the conditions a rebuild varied
# reached the build and which were normalised before it. Where
# PELLIX_CONDITIONS names a file (one that the build roots see too), the
# same goes into it as data, for the reproducibility check: a line of
# tab-separated fields, WHERE, umask, TZ, LC_ALL, LANG, the clock in seconds
# since 1970, folder, HOME, user and USER, with - for what is unset.
conditions() {
    say "$1: umask $(umask), TZ=${TZ:-(unset)}, LC_ALL=${LC_ALL:-(unset)}, LANG=${LANG:-(unset)}," \
        "clock $(date -u +%Y-%m-%dT%H:%M:%SZ), folder $(pwd), HOME=${HOME:-(unset)}, user $(id -un) (USER=${USER:-(unset)})"
    [ -z "${PELLIX_CONDITIONS:-}" ] ||
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$(umask)" "${TZ:--}" "${LC_ALL:--}" "${LANG:--}" \
            "$(date +%s)" "$(pwd)" "${HOME:--}" "$(id -un)" "${USER:--}" >>"$PELLIX_CONDITIONS"
}
