// The executable's Windows resources, checked on any host. Where the build
// makes no Windows program, the resource script is compiled with MinGW's
// windres into a .res file, whose entries are what the linker puts into the
// program. The Windows build reads them back from the linked program itself
// (PELLIX_EXE_PATH) through the Windows API, as Explorer and the loader do,
// and checks that the program is one for the GUI subsystem. The checks of the
// entries are the same either way.

#include "FileBytes.h"
#include "IcoLayout.h"
#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>

#ifdef PELLIX_EXE_PATH
#    include <QDir>

#    include <qt_windows.h>
#endif

namespace {

// The three types are the values of RT_ICON, RT_GROUP_ICON and RT_MANIFEST. They are spelled out
// because the build that reads a .res file includes no Windows header.
const quint16 ICON_TYPE = 3;
const quint16 GROUP_ICON_TYPE = 14;
const quint16 MANIFEST_TYPE = 24;
const quint16 LANGUAGE_EN_US = 0x0409;
const quint16 LANGUAGE_NEUTRAL = 0x0000;

// One entry of a .res file. Types and names are numbers ("#3") or strings.
struct ResEntry
{
    QString type;
    QString name;
    quint16 language = 0;
    QByteArray data;

    // One line that identifies an entry whatever its data, such as "#3 #1 0409" for icon image 1
    // in US English. The number sign keeps an ordinal apart from a text name made of digits.
    QString key() const
    {
        return QStringLiteral("%1 %2 %3").arg(type, name).arg(language, 4, 16, QLatin1Char('0'));
    }
};

QString ordinal(quint16 n)
{
    return QLatin1Char('#') + QString::number(n);
}

#ifndef PELLIX_EXE_PATH
// Rounds up to the next multiple of four and leaves a multiple as it is: 5 gives 8, and 8 gives 8.
qsizetype alignedTo4(qsizetype n)
{
    return (n + 3) & ~qsizetype(3);
}

// A type or name field: 0xFFFF and a number, or a NUL-terminated UTF-16 text.
bool readId(const QByteArray &res, qsizetype &at, qsizetype end, QString &id)
{
    // The end passed in is that of the entry's header, so a damaged field cannot be read on into
    // the data. On success the position stands just behind the field; on failure neither it nor
    // the id is meant to be used.
    if (at + 2 > end)
        return false;
    if (le16(res, at) == 0xFFFF) {
        if (at + 4 > end)
            return false;
        id = ordinal(le16(res, at + 2));
        at += 4;
        return true;
    }
    id.clear();
    for (;;) {
        // Checked before each character, so a text that lacks its NUL ends in a failure at the
        // header's end.
        if (at + 2 > end)
            return false;
        const quint16 c = le16(res, at);
        at += 2;
        if (c == 0)
            return true;
        id += QChar(c);
    }
}

// Walks the file entry by entry: two sizes, type, name, a fixed part of 16 bytes, then the data.
// With type #14 and the name IDI_ICON1 the ids take 4 and 20 bytes, so the fixed part starts at 8
// + 24 = 32 and the header is 48 bytes long. Entries read before an error stay in the list. An
// empty file gives success and no entries, which onlyIconAndManifest then turns into a failure.
bool parseRes(const QByteArray &res, QList<ResEntry> &entries, QString &error)
{
    qsizetype at = 0;
    while (at < res.size()) {
        if (at + 8 > res.size()) {
            error = QStringLiteral("truncated header at %1").arg(at);
            return false;
        }
        const quint32 dataSize = le32(res, at);
        const quint32 headerSize = le32(res, at + 4);
        const qsizetype headerEnd = at + headerSize;
        // A header of at least 16 bytes also guarantees that the position moves forward, so a zero
        // size cannot keep the loop in place.
        if (headerSize < 16 || headerEnd + qsizetype(dataSize) > res.size()) {
            error = QStringLiteral("entry at %1 runs past the end").arg(at);
            return false;
        }
        ResEntry e;
        qsizetype field = at + 8;
        if (!readId(res, field, headerEnd, e.type) || !readId(res, field, headerEnd, e.name)) {
            error = QStringLiteral("bad type or name at %1").arg(at);
            return false;
        }
        // DataVersion (4), MemoryFlags (2), LanguageId (2), Version, Characteristics.
        field = at + alignedTo4(field - at);
        // The fixed part must fit in the header before it is read: 4 + 2 + 2 + 4 + 4 bytes.
        if (field + 16 > headerEnd) {
            error = QStringLiteral("short header at %1").arg(at);
            return false;
        }
        // The language follows DataVersion and MemoryFlags, hence 4 + 2 bytes in.
        e.language = le16(res, field + 6);
        e.data = res.mid(headerEnd, dataSize);
        // A 32-bit .res file opens with an empty entry that only marks it as such.
        const bool marker = at == 0 && dataSize == 0 && e.type == ordinal(0);
        if (!marker)
            entries.append(e);
        // Entries start on multiples of four, but the header's data size leaves the padding out.
        // If the last entry is not padded, this lands past the end and the loop stops as it
        // should.
        at = alignedTo4(headerEnd + dataSize);
    }
    return true;
}
#else
// A resource id is either a number stored in the pointer itself or a real pointer to text. The
// number must be told apart first, because it cannot be dereferenced.
QString resourceId(LPCWSTR id)
{
    return IS_INTRESOURCE(id) ? ordinal(quint16(reinterpret_cast<quintptr>(id)))
                              : QString::fromWCharArray(id);
}

// Innermost of three nested enumerations: addType lists the names of a type, addName the languages
// of a name, and this adds one entry for each language. The list travels through all of them as
// the LONG_PTR argument.
BOOL CALLBACK addLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language,
                          LONG_PTR entries)
{
    ResEntry e{resourceId(type), resourceId(name), language, {}};
    if (const HRSRC info = FindResourceExW(module, type, name, language)) {
        const HGLOBAL loaded = LoadResource(module, info);
        // The locked bytes belong to the mapped module, so they are copied here, before readModule
        // unloads it. An entry whose data cannot be reached is still added, with empty data, so
        // its key shows up in the comparison.
        if (const void *data = loaded ? LockResource(loaded) : nullptr)
            e.data = QByteArray(static_cast<const char *>(data), SizeofResource(module, info));
    }
    reinterpret_cast<QList<ResEntry> *>(entries)->append(e);
    // TRUE tells Windows to go on with the enumeration; FALSE would end it early.
    return TRUE;
}

BOOL CALLBACK addName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR entries)
{
    EnumResourceLanguagesW(module, type, name, addLanguage, entries);
    return TRUE;
}

BOOL CALLBACK addType(HMODULE module, LPWSTR type, LONG_PTR entries)
{
    EnumResourceNamesW(module, type, addName, entries);
    return TRUE;
}

// Every resource of a program, as the loader sees it: the file mapped as an
// image of resources, none of its code run.
bool readModule(const QString &path, QList<ResEntry> &entries, QString &error)
{
    const QString native = QDir::toNativeSeparators(path);
    // The string must live in a variable of its own, since the call is given a pointer into its
    // buffer.
    const HMODULE module =
            LoadLibraryExW(reinterpret_cast<LPCWSTR>(native.utf16()), nullptr,
                           LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        error = QStringLiteral("cannot load %1 (error %2)").arg(native).arg(GetLastError());
        return false;
    }
    const bool listed = EnumResourceTypesW(module, addType, reinterpret_cast<LONG_PTR>(&entries));
    // Fetched before FreeLibrary, which may replace the thread's last error. It is used just when
    // the listing failed.
    const DWORD code = GetLastError();
    FreeLibrary(module);
    if (!listed)
        error = QStringLiteral("cannot list the resources of %1 (error %2)").arg(native).arg(code);
    return listed;
}
#endif

} // namespace

// initTestCase fills m_entries from the .res file or from the program, and the checks of the
// entries then look at that list without knowing which it was. If it fails or skips, Qt Test runs
// none of the other functions. guiSubsystem does not use the list: it reads the program's bytes
// itself.
class tst_WinResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyIconAndManifest();
    void iconGroup();
    void iconImageIsTheIcoImage();
    void manifestIsTheFile();
    void manifestDeclarations();
    void guiSubsystem();

private:
    // Gives the first match in any language, or null. The pointer leads into m_entries and stays
    // valid because the list is not changed after initTestCase.
    const ResEntry *find(const QString &type, const QString &name) const;

    QTemporaryDir m_dir;
    QList<ResEntry> m_entries;
};

void tst_WinResources::initTestCase()
{
#ifdef PELLIX_EXE_PATH
    QString error;
    QVERIFY2(readModule(QStringLiteral(PELLIX_EXE_PATH), m_entries, error), qPrintable(error));
    QStringList keys;
    for (const ResEntry &e : std::as_const(m_entries))
        keys << e.key();
    qInfo("%s holds: %s", PELLIX_EXE_PATH, qPrintable(keys.join(QLatin1String(", "))));
#else
    const QString windres = QStringLiteral(WINDRES_PATH);
    // An empty path or one ending in NOTFOUND means that configuring found no windres. On Linux
    // that is a failure, so that a missing package cannot pass for a good run; other hosts skip
    // the whole test.
    if (windres.isEmpty() || windres.endsWith(QLatin1String("NOTFOUND"))) {
#    ifdef Q_OS_LINUX
        QFAIL("x86_64-w64-mingw32-windres was not found when the build was configured; "
              "install binutils-mingw-w64-x86-64 (scripts/install-deps.sh) and reconfigure");
#    else
        QSKIP("no MinGW resource compiler on this host");
#    endif
    }
    QVERIFY(m_dir.isValid());

    // windres needs a C preprocessor; without a MinGW compiler the host's
    // one does, since the script includes no system header.
    const QString res = m_dir.filePath(QStringLiteral("pellix_flasher.res"));
    QProcess compile;
    compile.setProcessChannelMode(QProcess::MergedChannels);
    // The preprocessor is told to stop after preprocessing (-E), to take the .rc file as C despite
    // its suffix (-xc) and to define RC_INVOKED, as resource compilers do. The include path lets
    // the script name files in gui, and "-O res" asks for a .res file rather than an object file.
    compile.start(
            windres,
            {QStringLiteral("--preprocessor=" RC_PREPROCESSOR),
             QStringLiteral("--preprocessor-arg=-E"), QStringLiteral("--preprocessor-arg=-xc"),
             QStringLiteral("--preprocessor-arg=-DRC_INVOKED"), QStringLiteral("-I"),
             QStringLiteral(PELLIX_SOURCE_DIR "/gui"), QStringLiteral("-O"), QStringLiteral("res"),
             QStringLiteral(PELLIX_SOURCE_DIR "/gui/pellix_flasher.rc"), res});
    QVERIFY2(compile.waitForFinished(60000), qPrintable(compile.errorString()));
    const QByteArray output = compile.readAll();
    // The exit code means something only after a normal exit, so both are checked; the merged
    // output then carries the compiler's own messages.
    QVERIFY2(compile.exitStatus() == QProcess::NormalExit && compile.exitCode() == 0,
             output.constData());

    QString error;
    QVERIFY2(parseRes(fileBytes(res), m_entries, error), qPrintable(error));
#endif
}

const ResEntry *tst_WinResources::find(const QString &type, const QString &name) const
{
    for (const ResEntry &e : m_entries)
        if (e.type == type && e.name == name)
            return &e;
    return nullptr;
}

void tst_WinResources::onlyIconAndManifest()
{
    QStringList keys;
    for (const ResEntry &e : m_entries)
        keys << e.key();
    // The order of entries depends on the compiler or on the enumeration, so both lists are
    // sorted. Duplicates are kept, so a second copy or another language makes the comparison fail.
    keys.sort();

    QStringList expected{
            ResEntry{ordinal(ICON_TYPE), ordinal(1), LANGUAGE_EN_US, {}}.key(),
            ResEntry{ordinal(GROUP_ICON_TYPE), QStringLiteral("IDI_ICON1"), LANGUAGE_EN_US, {}}
                    .key(),
            ResEntry{ordinal(MANIFEST_TYPE), ordinal(1), LANGUAGE_NEUTRAL, {}}.key(),
    };
    expected.sort();
    QCOMPARE(keys, expected);
}

void tst_WinResources::iconGroup()
{
    const ResEntry *group = find(ordinal(GROUP_ICON_TYPE), QStringLiteral("IDI_ICON1"));
    QVERIFY(group);
    const ResEntry *icon = find(ordinal(ICON_TYPE), ordinal(1));
    QVERIFY(icon);

    // GRPICONDIR and its one GRPICONDIRENTRY.
    const QByteArray &d = group->data;
    // A 6-byte directory and one 14-byte entry. The entry of an .ico file has 16 bytes, because it
    // ends in a 4-byte file offset where this one has a 2-byte icon number.
    QCOMPARE(d.size(), 6 + 14);
    const auto u16 = [&d](int at) {
        return le16(d, at);
    };
    QCOMPARE(u16(0), quint16(0));
    QCOMPARE(u16(2), quint16(1)); // icons, not cursors
    QCOMPARE(u16(4), quint16(1));
    QCOMPARE(quint8(d.at(6)), quint8(32));
    QCOMPARE(quint8(d.at(7)), quint8(32));
    QCOMPARE(quint8(d.at(8)), quint8(0)); // no palette
    QCOMPARE(u16(10), quint16(1)); // planes
    QCOMPARE(u16(12), quint16(24)); // bits per pixel
    // The size must be that of the icon resource itself. For 32 x 32 pixels at 24 bits that is 40
    // bytes of header, 3072 of colour and 128 of mask, 3240 in all.
    QCOMPARE(le32(d, 14), quint32(icon->data.size()));
    QCOMPARE(u16(18), quint16(1)); // the icon image it stands for
}

void tst_WinResources::iconImageIsTheIcoImage()
{
    const ResEntry *icon = find(ordinal(ICON_TYPE), ordinal(1));
    QVERIFY(icon);
    const QByteArray ico = fileBytes(QStringLiteral(PELLIX_SOURCE_DIR "/gui/kelvoraicon.ico"));
    const IcoLayout l = IcoLayout::read(ico);
    QVERIFY(l.complete);
    // Only the image is compared, since the .ico file's own directory does not go into this
    // resource; its counterpart is the group that iconGroup checks.
    QCOMPARE(icon->data, l.image(ico));
}

void tst_WinResources::manifestIsTheFile()
{
    const ResEntry *manifest = find(ordinal(MANIFEST_TYPE), ordinal(1));
    QVERIFY(manifest);
    // Byte for byte, so a change of line ends or encoding on the way into the program shows too.
    QCOMPARE(manifest->data,
             fileBytes(QStringLiteral(PELLIX_SOURCE_DIR "/gui/pellix_flasher.manifest")));
}

void tst_WinResources::manifestDeclarations()
{
    const ResEntry *manifest = find(ordinal(MANIFEST_TYPE), ordinal(1));
    QVERIFY(manifest);

    QStringDecoder utf8(QStringDecoder::Utf8);
    // Storing the result in a QString is what runs the decoder, so hasError has an answer only
    // after this line.
    const QString text = utf8(manifest->data);
    QVERIFY2(!utf8.hasError(), "the manifest is not valid UTF-8");

    // Every element, one line each: depth, namespace, name and all its
    // attributes. Anything declared beyond the list shows as an extra line.
    QXmlStreamReader xml(manifest->data);
    QStringList elements;
    int depth = 0;
    // The reader is also at its end after a syntax error, so malformed XML leaves the loop and is
    // reported by the check behind it.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartDocument:
            QCOMPARE(xml.documentEncoding().toString().toUpper(), QStringLiteral("UTF-8"));
            break;
        case QXmlStreamReader::StartElement: {
            QStringList attributes;
            for (const QXmlStreamAttribute &a : xml.attributes())
                attributes << a.qualifiedName().toString() + QLatin1Char('=')
                                + a.value().toString();
            // The order of attributes has no meaning in XML, so it is evened out here.
            attributes.sort();
            // The namespace itself is written, not its prefix, so renaming a prefix changes
            // nothing. At depth 4 the line is eight blanks, the asm.v3 namespace and
            // "requestedExecutionLevel level=asInvoker".
            QString line = QString(depth * 2, QLatin1Char(' ')) + xml.namespaceUri().toString()
                    + QLatin1Char(' ') + xml.name().toString();
            if (!attributes.isEmpty())
                line += QLatin1Char(' ') + attributes.join(QLatin1Char(' '));
            elements << line;
            ++depth;
            break;
        }
        // An element closed in its own tag still gives an end event, so the depth stays balanced.
        case QXmlStreamReader::EndElement: --depth; break;
        default: break;
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    const QString asm1 = QStringLiteral("urn:schemas-microsoft-com:asm.v1");
    const QString asm3 = QStringLiteral("urn:schemas-microsoft-com:asm.v3");
    const QString compat = QStringLiteral("urn:schemas-microsoft-com:compatibility.v1");
    const QStringList expected{
            asm1 + QStringLiteral(" assembly manifestVersion=1.0"),
            QStringLiteral("  ") + asm3 + QStringLiteral(" trustInfo"),
            QStringLiteral("    ") + asm3 + QStringLiteral(" security"),
            QStringLiteral("      ") + asm3 + QStringLiteral(" requestedPrivileges"),
            QStringLiteral("        ") + asm3
                    + QStringLiteral(" requestedExecutionLevel level=asInvoker"),
            QStringLiteral("  ") + compat + QStringLiteral(" compatibility"),
            QStringLiteral("    ") + compat + QStringLiteral(" application"),
            // Vista, 7, 8, 8.1 and 10, as Microsoft publishes them.
            QStringLiteral("      ") + compat
                    + QStringLiteral(" supportedOS Id={e2011457-1546-43c5-a5fe-008deee3d3f0}"),
            QStringLiteral("      ") + compat
                    + QStringLiteral(" supportedOS Id={35138b9a-5d96-4fbd-8e2d-a2440225f93a}"),
            QStringLiteral("      ") + compat
                    + QStringLiteral(" supportedOS Id={4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"),
            QStringLiteral("      ") + compat
                    + QStringLiteral(" supportedOS Id={1f676c76-80e1-4239-95bb-83d0f6d0da78}"),
            QStringLiteral("      ") + compat
                    + QStringLiteral(" supportedOS Id={8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),
    };
    QCOMPARE(elements, expected);
}

// Windows starts a GUI-subsystem program without a console window; a
// console program would open one beside the window.
void tst_WinResources::guiSubsystem()
{
#ifndef PELLIX_EXE_PATH
    QSKIP("this build links no Windows program; the subsystem is a property of the link");
#else
    const QByteArray exe = fileBytes(QStringLiteral(PELLIX_EXE_PATH));
    // The offset of the PE header takes the four bytes from 0x3c to 0x3f, so these must exist
    // before it is read.
    QVERIFY(exe.size() > 0x40);
    QCOMPARE(exe.first(2), QByteArray("MZ"));
    const qsizetype pe = le32(exe, 0x3c); // IMAGE_DOS_HEADER::e_lfanew
    const qsizetype optional = pe + 4 + 20; // after the signature and IMAGE_FILE_HEADER
    // Covers the reads below up to the two bytes of Subsystem at 68. With the PE header at 0x80,
    // the optional header starts at 0x98 and Subsystem lies at 0xdc.
    QVERIFY(optional + 70 <= exe.size());
    QCOMPARE(exe.mid(pe, 4), QByteArray("PE\0\0", 4));
    QCOMPARE(le16(exe, pe + 4), quint16(0x8664)); // IMAGE_FILE_MACHINE_AMD64
    QCOMPARE(le16(exe, optional), quint16(0x20b)); // IMAGE_NT_OPTIONAL_HDR64_MAGIC
    // IMAGE_OPTIONAL_HEADER64::Subsystem
    QCOMPARE(le16(exe, optional + 68), quint16(IMAGE_SUBSYSTEM_WINDOWS_GUI));
#endif
}

PELLIX_TEST_MAIN(tst_WinResources)
#include "tst_winresources.moc"
