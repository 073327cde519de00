# shellcheck shell=sh
# Sourced by the scripts that install packages or look at them.

# Runs a command as root: directly when this is root, else through sudo.
# shellcheck disable=SC2034 # used by the scripts that source this
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# is_installed PACKAGE: whether dpkg has PACKAGE fully installed.
is_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}
