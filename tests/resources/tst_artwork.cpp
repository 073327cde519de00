// The committed images, those compiled into the program and the larger logos
// installed for the desktop, are what the generator in tools/artwork draws: a
// drawing changed without regenerating, or a file touched up by hand, shows
// here.

#include "FileBytes.h"
#include "TestMain.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class tst_Artwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pngMatchesCommitted_data();
    void pngMatchesCommitted();
    void icoMatchesCommitted();

private:
    QString generated(const QString &name) const { return m_out.filePath(name); }
    static QString committed(const QString &name)
    {
        return QStringLiteral(PELLIX_SOURCE_DIR "/") + name;
    }

    QTemporaryDir m_out;
};

void tst_Artwork::initTestCase()
{
    QVERIFY(m_out.isValid());
    QProcess artwork;
    artwork.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    artwork.start(QStringLiteral(ARTWORK_PATH),
                  {m_out.filePath(QStringLiteral("gui")),
                   m_out.filePath(QStringLiteral("packaging/linux/icons"))});
    QVERIFY2(artwork.waitForFinished(60000), qPrintable(artwork.errorString()));
    QCOMPARE(artwork.exitStatus(), QProcess::NormalExit);
    QCOMPARE(artwork.exitCode(), 0);
}

void tst_Artwork::pngMatchesCommitted_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name :
         {"gui/exit.png", "gui/download.png", "gui/info.png", "gui/home.png", "gui/kelvoraicon.png",
          "packaging/linux/icons/logo-48.png", "packaging/linux/icons/logo-64.png",
          "packaging/linux/icons/logo-128.png", "packaging/linux/icons/logo-256.png"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_Artwork::pngMatchesCommitted()
{
    // Pixels, not bytes: the compressed stream may differ between zlib
    // versions while the picture is the same.
    QFETCH(QString, name);
    const QImage now(generated(name));
    const QImage then(committed(name));
    QVERIFY2(!now.isNull(), qPrintable(generated(name)));
    QVERIFY2(!then.isNull(), qPrintable(committed(name)));
    QCOMPARE(then.size(), now.size());
    QCOMPARE(then.format(), now.format());
    QCOMPARE(then, now);
}

void tst_Artwork::icoMatchesCommitted()
{
    const QString name = QStringLiteral("gui/kelvoraicon.ico");
    const QByteArray now = fileBytes(generated(name));
    QVERIFY(!now.isEmpty());
    QCOMPARE(fileBytes(committed(name)), now);
}

PELLIX_TEST_MAIN(tst_Artwork)
#include "tst_artwork.moc"
