# shellcheck shell=sh
# Sourced by the upgrade checks, which install the program under the
# version before the one under test and then upgrade it.

# version_before VERSION: prints the version before VERSION: its last number
# that is not 0 less one, the numbers after it 99 (1.2.3: 1.2.2; 1.1.0:
# 1.0.99); fails if none comes before it (0.0.0).
version_before() {
    echo "$1" | awk -F. -v OFS=. '{
        for (i = NF; i > 0 && $i == 0; i--) $i = 99
        if (i == 0) exit 1
        $i = $i - 1; print }'
}
