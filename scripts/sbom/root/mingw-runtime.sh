# shellcheck shell=sh disable=SC2034
# The MinGW-w64 runtime that the Windows packages carry beside the program,
# as the Debian packages of the build root install it: which packages hold
# the DLLs, under which licences, and where their source is. Sourced by
# third-party-notices.sh and scripts/sbom/root/sbom.sh, which say the same of it in
# the notices and in the SBOM; the caller defines fail MESSAGE.

# The packages that install the runtime DLLs: winpthreads (libwinpthread-1.dll)
# comes with the MinGW-w64 headers and libraries, libgcc and libstdc++ with
# the compiler's runtime for POSIX threads.
winpthreads_package=mingw-w64-x86-64-dev
gcc_package=gcc-mingw-w64-x86-64-posix-runtime
# libgcc and libstdc++: the GPL v3 or later with the GCC Runtime Library
# Exception 3.1, which the copyright file says in prose; the notices quote
# the exception's text from it.
gcc_licence="GPL-3.0-or-later WITH GCC-exception-3.1"

# gcc_copyright_notice FILE: the GCC runtime's copyright notice, from the
# copyright file of the package that ships its DLLs.
gcc_copyright_notice() {
    awk '/^GCC is Copyright/ { p = 1 } p && /^$/ { exit } p' "$1"
}

# dep5_winpthreads FILE: the paragraphs of a Debian copyright file (DEP-5)
# for the winpthreads sources that make up libwinpthread-1.dll, each with its
# licence text: given in the paragraph, or in a stand-alone licence paragraph
# of the same name. The tests and build helpers do not go into the DLL.
dep5_winpthreads() {
    awk '
    BEGIN { RS = "" }
    {
        files = ""; copyright = ""; lic = ""; text = ""; key = ""
        n = split($0, l, "\n")
        for (i = 1; i <= n; i++) {
            if (l[i] ~ /^[A-Za-z-]+:/) {
                key = l[i]
                sub(/:.*/, "", key)
                v = l[i]
                sub(/^[A-Za-z-]+:[ \t]*/, "", v)
                if (key == "Files") files = v
                else if (key == "Copyright") copyright = v
                else if (key == "License") lic = v
                continue
            }
            v = l[i]
            sub(/^[ \t]+/, "", v)
            if (key == "Files") files = files " " v
            else if (key == "Copyright") copyright = copyright "\n" v
            else if (key == "License") {
                # One space of indent; a lone dot is an empty line.
                v = l[i]
                sub(/^[ \t]/, "", v)
                if (v == ".") v = ""
                text = text v "\n"
            }
        }
        if (files == "" && lic != "") {
            standalone[lic] = text
            next
        }
        if (files !~ /mingw-w64-libraries\/winpthreads\// || files ~ /\/(tests_pthread|build-aux)\//)
            next
        np++
        pfiles[np] = files; pcopyright[np] = copyright; plic[np] = lic; ptext[np] = text
    }
    END {
        if (!np) {
            print "mingw-runtime: the copyright file has no winpthreads paragraph" > "/dev/stderr"
            exit 1
        }
        for (i = 1; i <= np; i++) {
            text = ptext[i] != "" ? ptext[i] : standalone[plic[i]]
            if (text == "") {
                print "mingw-runtime: no text for the licence " plic[i] > "/dev/stderr"
                exit 1
            }
            print "Files: " pfiles[i]
            print "Copyright: " pcopyright[i]
            print "Licence: " plic[i]
            print ""
            printf "%s\n", text
        }
    }' "$1"
}

# origin PACKAGE: the Debian package's version and the source packages it is
# made from, whose source Debian's archives keep.
origin() {
    _facts=$(dpkg-query -W -f='${Version}|${source:Package} ${source:Version}|${Built-Using}' "$1") ||
        fail "dpkg does not know the package $1"
    _built_using=${_facts##*|}
    printf "Debian's package %s %s, made from Debian's source package %s" \
        "$1" "${_facts%%|*}" "$(echo "$_facts" | cut -d '|' -f 2)"
    [ -z "$_built_using" ] || printf ' and the source of %s' "$_built_using"
    echo .
}
