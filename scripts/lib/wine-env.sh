# Sourced by the scripts that run the packaged Windows program under Wine as
# a user's machine would: nothing that helps Qt or Windows find files
# elsewhere than in the package may leak in from this environment.
unset WINEPATH
for variable in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
    unset "$variable"
done
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Every program here is a 64-bit one. Debian's wine script starts the 32-bit
# loader whenever wine32 is installed, which a kernel without 32-bit support
# cannot run, so the 64-bit loader starts them, as in the tests, and
# (WINELOADER) the processes they start in turn. wine-prefix.sh takes it as
# WINE too.
WINE=wine
for loader in /usr/lib/wine/wine64 /usr/lib64/wine/wine64 /opt/wine-stable/bin/wine64; do
    if [ -x "$loader" ]; then
        WINE=$loader
        export WINELOADER="$loader"
        break
    fi
done
export WINE
