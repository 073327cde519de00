# shellcheck shell=sh
# Sourced by every script of this project: how it speaks and how it fails,
# each line led by the name that the script sets in PROG before sourcing
# this, so that a log of many scripts says who said what.
#
#   say MESSAGE...    "PROG: MESSAGE" on standard output
#   warn MESSAGE...   "PROG: MESSAGE" on standard error
#   fail MESSAGE...   "PROG: FAIL: MESSAGE" on standard error; exit 1
: "${PROG:?the script names itself in PROG}"

say() {
    printf '%s: %s\n' "$PROG" "$*"
}
warn() {
    printf '%s: %s\n' "$PROG" "$*" >&2
}
fail() {
    printf '%s: FAIL: %s\n' "$PROG" "$*" >&2
    exit 1
}
