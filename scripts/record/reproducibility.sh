# shellcheck shell=sh
# Sourced by the build roots and the reproducibility check: the locale that
# the second build of a release runs in, besides C.UTF-8, with a comma for
# the decimal point and another collation. The roots generate it.
# shellcheck disable=SC2034 # used by the scripts that source this
REPRO_LOCALE=de_CH.UTF-8
