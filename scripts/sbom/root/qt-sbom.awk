# Reads the SPDX tag-value SBOM that Qt's build writes ($QT_PREFIX/sbom/
# qtbase-*.spdx), for the scripts that tell what the Windows packages carry of
# that Qt: third-party-notices.sh and scripts/sbom/root/sbom.sh. Both read it the same
# way, so that the notices and the SBOM can never disagree on what Qt is made
# of. The caller puts its own END after this file's text and sets "who", the
# name its messages start with.
#
# What it keeps:
#   idOf[NAME], name[ID]      packages by name and SPDXID; twice[NAME] marks
#                             a name that more than one package has
#   order[1..npackages]       the packages' SPDXIDs in the SBOM's order
#   field[ID, TAG]            a package's fields; ExternalRef, which a package
#                             has several of, one a line
#   file[ID]                  the FileName of a file
#   deps[ID], contains[ID]    the targets of DEPENDS_ON and CONTAINS
#   licenceText[LICENSE_ID]   the ExtractedText of each LicenseRef defined
function store(tag, v) {
    sub(/^<text>/, "", v)
    sub(/<\/text>$/, "", v)
    sub(/^\n+/, "", v)
    sub(/\n+$/, "", v)
    if (tag == "PackageName") {
        mode = "package"
        pname = v
    } else if (tag == "FileName") {
        mode = "file"
        fname = v
    } else if (tag == "LicenseID") {
        mode = "licence"
        lname = v
        cur = ""
    } else if (tag == "ExtractedText" && mode == "licence") {
        licenceText[lname] = v
    } else if (tag == "SPDXID" && mode == "package") {
        cur = v
        if (pname in idOf)
            twice[pname] = 1
        idOf[pname] = v
        name[v] = pname
        order[++npackages] = v
    } else if (tag == "SPDXID") {
        file[v] = fname
        cur = ""
    } else if (tag == "Relationship") {
        split(v, w, " ")
        if (w[2] == "DEPENDS_ON")
            deps[w[1]] = deps[w[1]] " " w[3]
        else if (w[2] == "CONTAINS")
            contains[w[1]] = contains[w[1]] " " w[3]
    } else if (cur != "" && tag == "ExternalRef" && (cur, tag) in field) {
        field[cur, tag] = field[cur, tag] "\n" v
    } else if (cur != "") {
        field[cur, tag] = v
    }
}
# A field is one line, or <text> up to </text> over several.
intext {
    buf = buf "\n" $0
    if (index($0, "</text>")) {
        intext = 0
        store(tag, buf)
    }
    next
}
/^[A-Za-z]+: / {
    tag = $0
    sub(/: .*/, "", tag)
    v = $0
    sub(/^[A-Za-z]+: /, "", v)
    if (substr(v, 1, 6) == "<text>" && !index(v, "</text>")) {
        intext = 1
        buf = v
        next
    }
    store(tag, v)
}
# comment_line ID KEY: the value of "KEY: value" in the package comment, which
# Qt fills from the qt_attribution.json entry the package comes from.
function comment_line(id, key,    n, l, i, v) {
    n = split(field[id, "PackageComment"], l, "\n")
    for (i = 1; i <= n; i++) {
        v = l[i]
        sub(/^[ \t]+/, "", v)
        if (index(v, key ": ") == 1)
            return substr(v, length(key) + 3)
        # The file name is on the line after its key.
        if (v == key ":" && i < n) {
            v = l[i + 1]
            sub(/^[ \t]+/, "", v)
            return v
        }
    }
    return ""
}
function licence(id,    l) {
    l = field[id, "PackageLicenseConcluded"]
    if (l == "" || l == "NOASSERTION")
        l = field[id, "PackageLicenseDeclared"]
    return l
}
function fail(msg) {
    print who ": " msg > "/dev/stderr"
    exit 1
}
# dlls_of(ID): the number of DLLs that the package installs, as the SBOM names
# them relative to Qt's bin/ or plugins/ folder ("Qt6Core.dll",
# "platforms/qwindows.dll"); they are dll[1..n].
function dlls_of(id,    m, c, j, f, n) {
    split("", dll)
    m = split(contains[id], c, " ")
    n = 0
    for (j = 1; j <= m; j++) {
        f = file[c[j]]
        if (f ~ /\.dll$/) {
            sub(/^\.\/(bin|plugins)\//, "", f)
            dll[++n] = f
        }
    }
    return n
}
# walk(TARGETS): the number of packages that the packages named in TARGETS
# (separated by spaces) reach along DEPENDS_ON, themselves included, breadth
# first; they are queue[1..n], and reached[ID] is set for each.
function walk(targets,    n, t, i, id, nq, k, m, d, j) {
    n = split(targets, t, " ")
    nq = 0
    for (i = 1; i <= n; i++) {
        if (!(t[i] in idOf) || (t[i] in twice))
            fail("the SBOM has no single package named " t[i])
        id = idOf[t[i]]
        reached[id] = 1
        queue[++nq] = id
    }
    for (k = 1; k <= nq; k++) {
        m = split(deps[queue[k]], d, " ")
        for (j = 1; j <= m; j++) {
            if (!(d[j] in reached)) {
                if (!(d[j] in name))
                    fail(name[queue[k]] " depends on " d[j] ", which the SBOM does not describe")
                reached[d[j]] = 1
                queue[++nq] = d[j]
            }
        }
    }
    return nq
}
