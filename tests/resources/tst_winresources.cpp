// The executable's Windows resources, checked on any host: the resource
// script is compiled with MinGW's windres into a .res file, whose entries are
// what the linker puts into the program.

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

namespace {

const quint16 RT_ICON = 3;
const quint16 RT_GROUP_ICON = 14;
const quint16 RT_MANIFEST = 24;
const quint16 LANG_EN_US = 0x0409;
const quint16 LANG_NEUTRAL = 0x0000;

// One entry of a .res file. Types and names are numbers ("#3") or strings.
struct ResEntry
{
    QString type;
    QString name;
    quint16 language = 0;
    QByteArray data;

    QString key() const
    {
        return QStringLiteral("%1 %2 %3").arg(type, name).arg(language, 4, 16, QLatin1Char('0'));
    }
};

QString ordinal(quint16 n)
{
    return QLatin1Char('#') + QString::number(n);
}

qsizetype alignedTo4(qsizetype n)
{
    return (n + 3) & ~qsizetype(3);
}

// A type or name field: 0xFFFF and a number, or a NUL-terminated UTF-16 text.
bool readId(const QByteArray &res, qsizetype &at, qsizetype end, QString &id)
{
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
        if (at + 2 > end)
            return false;
        const quint16 c = le16(res, at);
        at += 2;
        if (c == 0)
            return true;
        id += QChar(c);
    }
}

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
        if (field + 16 > headerEnd) {
            error = QStringLiteral("short header at %1").arg(at);
            return false;
        }
        e.language = le16(res, field + 6);
        e.data = res.mid(headerEnd, dataSize);
        // A 32-bit .res file opens with an empty entry that only marks it as such.
        const bool marker = at == 0 && dataSize == 0 && e.type == ordinal(0);
        if (!marker)
            entries.append(e);
        at = alignedTo4(headerEnd + dataSize);
    }
    return true;
}

} // namespace

class WinResourcesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyIconAndManifest();
    void iconGroup();
    void iconImageIsTheIcoImage();
    void manifestIsTheFile();
    void manifestDeclarations();

private:
    const ResEntry *find(const QString &type, const QString &name) const;

    QTemporaryDir m_dir;
    QList<ResEntry> m_entries;
};

void WinResourcesTest::initTestCase()
{
    const QString windres = QStringLiteral(WINDRES_PATH);
    if (windres.isEmpty() || windres.endsWith(QLatin1String("NOTFOUND"))) {
#ifdef Q_OS_LINUX
        QFAIL("x86_64-w64-mingw32-windres was not found when the build was configured; "
              "install binutils-mingw-w64-x86-64 (scripts/install-deps.sh) and reconfigure");
#else
        QSKIP("no MinGW resource compiler on this host");
#endif
    }
    QVERIFY(m_dir.isValid());

    // windres needs a C preprocessor; without a MinGW compiler the host's
    // one does, since the script includes no system header.
    const QString res = m_dir.filePath(QStringLiteral("pellix_flasher.res"));
    QProcess compile;
    compile.setProcessChannelMode(QProcess::MergedChannels);
    compile.start(
            windres,
            {QStringLiteral("--preprocessor=" RC_PREPROCESSOR),
             QStringLiteral("--preprocessor-arg=-E"), QStringLiteral("--preprocessor-arg=-xc"),
             QStringLiteral("--preprocessor-arg=-DRC_INVOKED"), QStringLiteral("-I"),
             QStringLiteral(PELLIX_SOURCE_DIR "/gui"), QStringLiteral("-O"), QStringLiteral("res"),
             QStringLiteral(PELLIX_SOURCE_DIR "/gui/pellix_flasher.rc"), res});
    QVERIFY2(compile.waitForFinished(60000), qPrintable(compile.errorString()));
    const QByteArray output = compile.readAll();
    QVERIFY2(compile.exitStatus() == QProcess::NormalExit && compile.exitCode() == 0,
             output.constData());

    QString error;
    QVERIFY2(parseRes(fileBytes(res), m_entries, error), qPrintable(error));
}

const ResEntry *WinResourcesTest::find(const QString &type, const QString &name) const
{
    for (const ResEntry &e : m_entries)
        if (e.type == type && e.name == name)
            return &e;
    return nullptr;
}

void WinResourcesTest::onlyIconAndManifest()
{
    QStringList keys;
    for (const ResEntry &e : m_entries)
        keys << e.key();
    keys.sort();

    QStringList expected{
            ResEntry{ordinal(RT_ICON), ordinal(1), LANG_EN_US, {}}.key(),
            ResEntry{ordinal(RT_GROUP_ICON), QStringLiteral("IDI_ICON1"), LANG_EN_US, {}}.key(),
            ResEntry{ordinal(RT_MANIFEST), ordinal(1), LANG_NEUTRAL, {}}.key(),
    };
    expected.sort();
    QCOMPARE(keys, expected);
}

void WinResourcesTest::iconGroup()
{
    const ResEntry *group = find(ordinal(RT_GROUP_ICON), QStringLiteral("IDI_ICON1"));
    QVERIFY(group);
    const ResEntry *icon = find(ordinal(RT_ICON), ordinal(1));
    QVERIFY(icon);

    // GRPICONDIR and its one GRPICONDIRENTRY.
    const QByteArray &d = group->data;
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
    QCOMPARE(le32(d, 14), quint32(icon->data.size()));
    QCOMPARE(u16(18), quint16(1)); // the icon image it stands for
}

void WinResourcesTest::iconImageIsTheIcoImage()
{
    const ResEntry *icon = find(ordinal(RT_ICON), ordinal(1));
    QVERIFY(icon);
    const QByteArray ico = fileBytes(QStringLiteral(PELLIX_SOURCE_DIR "/gui/kelvoraicon.ico"));
    const IcoLayout l = IcoLayout::read(ico);
    QVERIFY(l.complete);
    QCOMPARE(icon->data, l.image(ico));
}

void WinResourcesTest::manifestIsTheFile()
{
    const ResEntry *manifest = find(ordinal(RT_MANIFEST), ordinal(1));
    QVERIFY(manifest);
    QCOMPARE(manifest->data,
             fileBytes(QStringLiteral(PELLIX_SOURCE_DIR "/gui/pellix_flasher.manifest")));
}

void WinResourcesTest::manifestDeclarations()
{
    const ResEntry *manifest = find(ordinal(RT_MANIFEST), ordinal(1));
    QVERIFY(manifest);

    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(manifest->data);
    QVERIFY2(!utf8.hasError(), "the manifest is not valid UTF-8");

    // Every element, one line each: depth, namespace, name and all its
    // attributes. Anything declared beyond the list shows as an extra line.
    QXmlStreamReader xml(manifest->data);
    QStringList elements;
    int depth = 0;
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
            attributes.sort();
            QString line = QString(depth * 2, QLatin1Char(' ')) + xml.namespaceUri().toString()
                    + QLatin1Char(' ') + xml.name().toString();
            if (!attributes.isEmpty())
                line += QLatin1Char(' ') + attributes.join(QLatin1Char(' '));
            elements << line;
            ++depth;
            break;
        }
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

PELLIX_TEST_MAIN(WinResourcesTest)
#include "tst_winresources.moc"
