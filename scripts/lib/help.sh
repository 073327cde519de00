# shellcheck shell=sh
# Sourced first by every command in scripts/: with --help or -h, the
# command prints the comment at its head, which says what it does and how
# it is called, and exits.
case "${1:-}" in
-h | --help)
    sed -n '2,${/^#/!q;s/^# \{0,1\}//;p;}' "$0"
    exit 0
    ;;
esac
