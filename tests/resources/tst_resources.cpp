// The compiled-in image collection as the program sees it: every image at
// ":/<name>" and nowhere else, at its size and format, stored as committed,
// and the icon file in the one form Windows and the resource compiler expect.

#include "FileBytes.h"
#include "IcoLayout.h"
#include "TestMain.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QResource>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QtEndian>

// rcc's code for the collection "resources"; only static initialisation and
// exit call these in the program.
int qInitResources_resources();
int qCleanupResources_resources();

static const char *const NAMES[] = {"exit.png", "download.png",    "info.png",
                                    "home.png", "kelvoraicon.png", "kelvoraicon.ico"};

static QString resourcePath(const char *name)
{
    return QStringLiteral(":/") + QLatin1String(name);
}

static QByteArray committedFile(const QString &name)
{
    return fileBytes(QStringLiteral(PELLIX_SOURCE_DIR "/gui/") + name);
}

class tst_Resources : public QObject
{
    Q_OBJECT

private slots:
    void registeredByStaticInitialisation();
    void onlyAtTheRoot();
    void storedUncompressedAsCommitted_data();
    void storedUncompressedAsCommitted();
    void pngSizeAndFormat_data();
    void pngSizeAndFormat();
    void icoLayout();
    void icoPixelsAreThePng();
    void icoDecodesAsThePng();
};

void tst_Resources::registeredByStaticInitialisation()
{
    // Nothing in this program asked for the collection, yet it is there.
    for (const char *name : NAMES)
        QVERIFY2(QFile::exists(resourcePath(name)), name);

    // And it is the collection named "resources" that holds the files, only
    // once: taking it away leaves none of them behind.
    QCOMPARE(qCleanupResources_resources(), 1);
    auto restore = qScopeGuard([] { qInitResources_resources(); });
    for (const char *name : NAMES)
        QVERIFY2(!QFile::exists(resourcePath(name)), name);
    restore.dismiss();
    QCOMPARE(qInitResources_resources(), 1);
    for (const char *name : NAMES)
        QVERIFY2(QFile::exists(resourcePath(name)), name);
}

void tst_Resources::onlyAtTheRoot()
{
    const QSet<QString> ours = [] {
        QSet<QString> s;
        for (const char *name : NAMES)
            s.insert(QLatin1String(name));
        return s;
    }();

    // The root holds exactly the six files (Qt's own resources live in a
    // folder of their own).
    QDirIterator root(QStringLiteral(":/"), QDir::Files | QDir::Hidden);
    QSet<QString> rootFiles;
    while (root.hasNext()) {
        root.next();
        rootFiles.insert(root.fileName());
    }
    QCOMPARE(rootFiles, ours);

    // No copy or alias of them under any prefix or folder.
    QDirIterator all(QStringLiteral(":/"), QDir::Files | QDir::Hidden,
                     QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString path = all.next();
        if (ours.contains(all.fileName()))
            QCOMPARE(path, QStringLiteral(":/") + all.fileName());
    }
    for (const QString &prefix : {QStringLiteral(":/images/"), QStringLiteral(":/gui/"),
                                  QStringLiteral(":/resources/"), QStringLiteral(":/icons/")}) {
        for (const char *name : NAMES)
            QVERIFY2(!QFile::exists(prefix + QLatin1String(name)),
                     qPrintable(prefix + QLatin1String(name)));
    }
}

void tst_Resources::storedUncompressedAsCommitted_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : NAMES)
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_Resources::storedUncompressedAsCommitted()
{
    QFETCH(QString, name);
    const QResource entry(QStringLiteral(":/") + name);
    QVERIFY(entry.isValid());
    QCOMPARE(entry.compressionAlgorithm(), QResource::NoCompression);

    const QByteArray committed = committedFile(name);
    QVERIFY2(!committed.isEmpty(), qPrintable(name));
    QCOMPARE(entry.size(), qint64(committed.size()));
    QCOMPARE(fileBytes(entry.fileName()), committed);
}

void tst_Resources::pngSizeAndFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("opaque");

    QTest::newRow("exit") << QStringLiteral("exit.png") << QSize(24, 24) << false;
    QTest::newRow("download") << QStringLiteral("download.png") << QSize(24, 24) << false;
    QTest::newRow("info") << QStringLiteral("info.png") << QSize(24, 24) << false;
    QTest::newRow("home") << QStringLiteral("home.png") << QSize(22, 22) << false;
    QTest::newRow("logo") << QStringLiteral("kelvoraicon.png") << QSize(32, 32) << true;
}

void tst_Resources::pngSizeAndFormat()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(bool, opaque);
    const QString path = QStringLiteral(":/") + name;

    // The file itself: PNG signature, then IHDR with the size, 8 bits per
    // sample and colour type 6 (red, green, blue and alpha).
    const QByteArray bytes = fileBytes(path);
    QVERIFY(bytes.size() > 33);
    QCOMPARE(bytes.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QCOMPARE(bytes.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(qFromBigEndian<quint32>(bytes.constData() + 16), quint32(size.width()));
    QCOMPARE(qFromBigEndian<quint32>(bytes.constData() + 20), quint32(size.height()));
    QCOMPARE(int(quint8(bytes.at(24))), 8);
    QCOMPARE(int(quint8(bytes.at(25))), 6);

    const QImage image(path);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.format(), QImage::Format_ARGB32);

    if (opaque) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QVERIFY2(qAlpha(image.pixel(x, y)) == 255,
                         qPrintable(QStringLiteral("see-through at %1,%2").arg(x).arg(y)));
    } else {
        // A menu icon: a picture with solid parts on a see-through
        // background, which the top-left corner belongs to in all of them.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        bool solid = false;
        for (int y = 0; y < image.height() && !solid; ++y)
            for (int x = 0; x < image.width() && !solid; ++x)
                solid = qAlpha(image.pixel(x, y)) == 255;
        QVERIFY(solid);
    }
}

void tst_Resources::icoLayout()
{
    const QByteArray ico = fileBytes(QStringLiteral(":/kelvoraicon.ico"));
    const IcoLayout l = IcoLayout::read(ico);
    QVERIFY(l.complete);

    // One icon image.
    QCOMPARE(l.reserved, quint16(0));
    QCOMPARE(l.type, quint16(1));
    QCOMPARE(l.count, quint16(1));

    // 32 x 32 at 24 bits, no palette.
    QCOMPARE(l.width, quint8(32));
    QCOMPARE(l.height, quint8(32));
    QCOMPARE(l.colourCount, quint8(0));
    QCOMPARE(l.entryReserved, quint8(0));
    QCOMPARE(l.planes, quint16(1));
    QCOMPARE(l.bitCount, quint16(24));
    QCOMPARE(l.imageOffset, quint32(IcoLayout::DIR_SIZE + IcoLayout::ENTRY_SIZE));

    // A plain bitmap whose height counts colour rows and mask rows; 32
    // pixels of 3 bytes need no row padding, 32 mask bits are one word.
    QCOMPARE(l.infoSize, quint32(IcoLayout::INFO_HEADER_SIZE));
    QCOMPARE(l.infoWidth, 32);
    QCOMPARE(l.infoHeight, 64);
    QCOMPARE(l.infoPlanes, quint16(1));
    QCOMPARE(l.infoBitCount, quint16(24));
    QCOMPARE(l.compression, quint32(0));
    QCOMPARE(l.coloursUsed, quint32(0));
    const quint32 bits = 32 * 32 * 3 + 32 * 4;
    QCOMPARE(l.bytesInRes, quint32(IcoLayout::INFO_HEADER_SIZE) + bits);
    QVERIFY(l.sizeImage == 0 || l.sizeImage == bits);

    // Nothing after the image.
    QCOMPARE(qint64(ico.size()), qint64(l.imageOffset) + l.bytesInRes);
}

void tst_Resources::icoPixelsAreThePng()
{
    const QByteArray ico = fileBytes(QStringLiteral(":/kelvoraicon.ico"));
    const IcoLayout l = IcoLayout::read(ico);
    QVERIFY(l.complete && l.bytesInRes == 40 + 32 * 32 * 3 + 32 * 4);
    const QImage png =
            QImage(QStringLiteral(":/kelvoraicon.png")).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(png.size(), QSize(32, 32));

    const char *colour = ico.constData() + l.imageOffset + IcoLayout::INFO_HEADER_SIZE;
    for (int y = 0; y < 32; ++y) {
        // Rows are stored bottom first, each pixel blue, green, red.
        const char *row = colour + (31 - y) * 32 * 3;
        for (int x = 0; x < 32; ++x) {
            const QRgb want = png.pixel(x, y);
            const QRgb got =
                    qRgb(quint8(row[3 * x + 2]), quint8(row[3 * x + 1]), quint8(row[3 * x]));
            QVERIFY2(got == want,
                     qPrintable(QStringLiteral("pixel %1,%2: icon %3, png %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(got, 8, 16, QLatin1Char('0'))
                                        .arg(want, 8, 16, QLatin1Char('0'))));
        }
    }

    // The mask: every bit clear, so every pixel shows.
    const QByteArray mask = ico.mid(l.imageOffset + IcoLayout::INFO_HEADER_SIZE + 32 * 32 * 3);
    QCOMPARE(mask, QByteArray(32 * 4, '\0'));
}

void tst_Resources::icoDecodesAsThePng()
{
    // The window icon is built from the .ico through Qt's own reader; what
    // that reader sees must be the logo too.
    const QImage ico(QStringLiteral(":/kelvoraicon.ico"));
    QVERIFY2(!ico.isNull(), "no ICO reader, or the file is unreadable");
    const QImage png(QStringLiteral(":/kelvoraicon.png"));
    QCOMPARE(ico.size(), QSize(32, 32));
    QCOMPARE(ico.convertToFormat(QImage::Format_ARGB32),
             png.convertToFormat(QImage::Format_ARGB32));
}

PELLIX_TEST_MAIN(tst_Resources)
#include "tst_resources.moc"
