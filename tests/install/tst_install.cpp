// Installs this build into a temporary prefix, the way a package is made, and
// checks what lands there: exactly the expected files, a menu entry and a
// software-centre entry that their validators accept and that name each other
// and the program, the menu icons at their sizes, and a program that starts
// from its installed place.

#include "TestMain.h"
#include "VendorInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

const QString APP_ID = QStringLiteral(PELLIX_APP_ID);
const QString EXE = QStringLiteral(PELLIX_EXECUTABLE_NAME);

struct ToolResult
{
    int exitCode = -1;
    QString output;
};

// Runs a tool to its end; a tool that is missing or crashes fails the test
// through the exit code -1.
ToolResult runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolResult r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        r.output = program + QStringLiteral(": ") + p.errorString();
        return r;
    }
    r.exitCode = p.exitCode();
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

// The key=value pairs of a desktop entry's main group.
QHash<QString, QString> desktopEntry(const QString &path)
{
    QHash<QString, QString> entry;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    bool inMainGroup = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.contains(QLatin1Char('=')))
            entry.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return entry;
}

} // namespace

class tst_Install : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installsExactlyTheseFiles();
    void desktopEntryStartsTheInstalledProgram();
    void metainfoDescribesTheProgram();
    void menuIcons_data();
    void menuIcons();
    void installedProgramKeepsNoBuildPaths();
    void installedProgramStarts();

private:
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

    QTemporaryDir m_prefix;
};

void tst_Install::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const ToolResult r = runTool(QStringLiteral(CMAKE_COMMAND),
                                 {QStringLiteral("--install"), QStringLiteral(PELLIX_BINARY_DIR),
                                  QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
}

void tst_Install::installsExactlyTheseFiles()
{
    QStringList expected = {
            QStringLiteral("bin/") + EXE,
            QStringLiteral("share/applications/%1.desktop").arg(APP_ID),
            QStringLiteral("share/doc/pellix-flasher/changelog.gz"),
            QStringLiteral("share/doc/pellix-flasher/copyright"),
            QStringLiteral("share/man/man1/%1.1.gz").arg(EXE),
            QStringLiteral("share/metainfo/%1.metainfo.xml").arg(APP_ID),
    };
    for (const int size : {32, 48, 64, 128, 256})
        expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(APP_ID);
    // Only builds that ask for it put the simulator where the maker's
    // flasher belongs; this one's setting is known at build time.
    if (PELLIX_INSTALL_SIMULATOR)
        expected << QStringLiteral("bin/pellix_flash");
    expected.sort();

    QStringList found;
    QDirIterator it(m_prefix.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(m_prefix.path()).relativeFilePath(it.next());
    found.sort();
    QCOMPARE(found, expected);

    const QFileInfo exe(installed(QStringLiteral("bin/") + EXE));
    QVERIFY(exe.isExecutable());
}

void tst_Install::desktopEntryStartsTheInstalledProgram()
{
    const QString path = installed(QStringLiteral("share/applications/%1.desktop").arg(APP_ID));
    const ToolResult r = runTool(QStringLiteral("desktop-file-validate"), {path});
    QVERIFY2(r.exitCode == 0 && r.output.isEmpty(), qPrintable(r.output));

    const QHash<QString, QString> entry = desktopEntry(path);
    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Pellix Flasher"));
    // The menu finds the program on PATH and the icon in the theme by these
    // names; the window's own X11 class ties the running window to the entry.
    QCOMPARE(entry.value(QStringLiteral("Exec")), EXE);
    QCOMPARE(entry.value(QStringLiteral("Icon")), APP_ID);
    QCOMPARE(entry.value(QStringLiteral("StartupWMClass")), EXE);
    QCOMPARE(entry.value(QStringLiteral("Terminal")), QStringLiteral("false"));
}

void tst_Install::metainfoDescribesTheProgram()
{
    const QString path = installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(APP_ID));
    const ToolResult r = runTool(QStringLiteral("appstreamcli"),
                                 {QStringLiteral("validate"), QStringLiteral("--no-net"), path});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    QVERIFY2(!r.output.contains(QLatin1String("W: ")) && !r.output.contains(QLatin1String("E: ")),
             qPrintable(r.output));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QHash<QString, QString> text;
    QString newestRelease;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("release")) {
            // Releases are listed newest first.
            if (newestRelease.isEmpty())
                newestRelease = xml.attributes().value(QLatin1String("version")).toString();
        } else if (name == QLatin1String("id") || name == QLatin1String("launchable")
                   || name == QLatin1String("binary") || name == QLatin1String("developer_name")
                   || name == QLatin1String("url")) {
            text.insert(name, xml.readElementText());
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(text.value(QStringLiteral("id")), APP_ID);
    QCOMPARE(text.value(QStringLiteral("launchable")), APP_ID + QStringLiteral(".desktop"));
    QCOMPARE(text.value(QStringLiteral("binary")), EXE);
    QCOMPARE(text.value(QStringLiteral("developer_name")), QString::fromUtf8(Vendor::COMPANY));
    QCOMPARE(text.value(QStringLiteral("url")), QString::fromUtf8(Vendor::HOME_URL));
    // A new version needs its own entry, or software centres show the old one.
    QCOMPARE(newestRelease, QStringLiteral(PELLIX_VERSION));
}

void tst_Install::menuIcons_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("source");
    QTest::newRow("32") << 32 << QStringLiteral(PELLIX_SOURCE_DIR "/gui/kelvoraicon.png");
    for (const int size : {48, 64, 128, 256})
        QTest::newRow(qPrintable(QString::number(size)))
                << size
                << QStringLiteral(PELLIX_SOURCE_DIR "/packaging/linux/icons/logo-%1.png").arg(size);
}

void tst_Install::menuIcons()
{
    QFETCH(int, size);
    QFETCH(QString, source);
    const QImage icon(installed(
            QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(APP_ID)));
    QCOMPARE(icon.size(), QSize(size, size));
    QCOMPARE(icon, QImage(source));
    // A see-through pixel would let the menu's background show through the tile.
    const QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            QVERIFY2(qAlpha(argb.pixel(x, y)) == 255,
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
}

void tst_Install::installedProgramKeepsNoBuildPaths()
{
    // A run path into the build tree would load libraries from wherever the
    // package was built, if that folder exists on the user's machine. Paths
    // relative to the program's own folder move with it and are fine.
    const ToolResult r = runTool(QStringLiteral("readelf"),
                                 {QStringLiteral("-d"), installed(QStringLiteral("bin/") + EXE)});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    static const QRegularExpression searchPath(
            QStringLiteral("\\((?:RPATH|RUNPATH)\\).*\\[(.*)\\]"));
    for (auto m = searchPath.globalMatch(r.output); m.hasNext();) {
        for (const QString &dir : m.next().captured(1).split(QLatin1Char(':')))
            QVERIFY2(dir.startsWith(QLatin1String("$ORIGIN")), qPrintable(dir));
    }
}

void tst_Install::installedProgramStarts()
{
    // A missing library, plugin or resource ends the program at once; a
    // healthy one waits for its window to be closed.
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(installed(QStringLiteral("bin/") + EXE), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QVERIFY2(!program.waitForFinished(1500), program.readAll().constData());
    program.kill();
    program.waitForFinished();
}

PELLIX_TEST_MAIN(tst_Install)
#include "tst_install.moc"
