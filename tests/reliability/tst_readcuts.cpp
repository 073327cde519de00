// A pipe cuts the flasher's output wherever it likes: inside a line, inside a
// multi-byte character. However the same output is cut into reads, the window
// must end up exactly as if every line had arrived whole.
//
// The flasher writes in the local 8-bit encoding, which the window decodes:
// UTF-8 on Unix, the ANSI code page on Windows. The fixture is written in it;
// a character the encoding lacks is written as the system writes it ('?').
// Where that encoding has one byte per character (code page 1252) no read
// can cut a character, only lines: the test for cut characters skips there,
// and the Windows tests run this program a second time under the multi-byte
// code page 932 (see tests/CMakeLists.txt).

#include "BarHistory.h"
#include "FlashRun.h"
#include "FlasherPlacement.h"
#include "LocalText.h"
#include "LogReader.h"
#include "MainWindowProbe.h"
#include "PieceFeeder.h"
#include "TestFlasher.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>

using Stage = MainWindow::Stage;

// A whole run as a flasher might write it, with umlauts, CJK, symbols and
// emoji (two, three and four bytes each in UTF-8), CR LF line ends, a blank
// line, padding, a progress line the log skips, and a last line without a
// line feed. Here in UTF-8; the flasher writes it in the local encoding.
static const char FIXTURE_UTF8[] =
        "pellix_flash 2.4 \xe2\x80\x93 Gr\xc3\xbc\xc3\x9f"
        "e aus dem Pr\xc3\xbc"
        "fstand\r\n"
        "Checking bootloader at 10.0.0.7\n"
        "No response, retrying\n"
        "\n"
        "Starting bootloader via HTTP\n"
        "Waiting for bootloader \xe2\x80\xa6 \xe6\xb8\xa9\xe5\xba\xa6 41 \xc2\xb0"
        "C\n"
        "Bootloader 3.1.0 ready \xe2\x9c\x93\r\n"
        "Erase flash: 64 Seiten l\xc3\xb6schen\n"
        "   Restart bootloader\n"
        "Program flash 64 blocks \xf0\x9f\x9a\x80\n"
        "programming: 16/64 (25%)\n"
        "programming: 32/64 (50%)\n"
        "warning: Spannung niedrig \xe2\x9a\xa1\n"
        "programming: 48/64 (75%)\r\n"
        "programming: 64/64 (100%)\n"
        "Start application\n"
        "error: \xe6\xb8\xa9\xe5\xba\xa6 sensor \xf0\x9f\x98\xac not found\n"
        "Anwendung l\xc3\xa4uft \xe2\x80\x93 \xe5\xae\x8c\xe6\x88\x90 "
        "\xf0\x9f\x8e\x89";
static const int FIXTURE_LINES = 18; // the blank one included

// The fixture as a flasher on this system writes it.
static QByteArray fixture()
{
    return LocalText::encode(QString::fromUtf8(FIXTURE_UTF8));
}

// Pieces of 1 to `maxPiece` bytes, `total` in all, from a fixed-seed
// generator: the same seed gives the same cuts on every run.
static QList<int> randomCuts(qsizetype total, unsigned seed, std::size_t maxPiece)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<std::size_t> pieceLen(1, maxPiece);
    QList<int> cuts;
    for (qsizetype at = 0; at < total;) {
        const int n = int(std::min<qsizetype>(qsizetype(pieceLen(gen)), total - at));
        cuts << n;
        at += n;
    }
    return cuts;
}

// What the window shows at the end of a run.
struct Outcome
{
    QList<LogEntry> log; // without the start banner, which holds the time
    QList<int> barValues;
    Stage stage;
    QString stageLabel;
    QString status;
};

class tst_ReadCuts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sameAsWhole_data();
    void sameAsWhole();
    void everyCharacterCutInTwo();

private:
    std::unique_ptr<TestFlasher> m_script;
    Outcome m_reference;
};

static bool sameLog(const QList<LogEntry> &a, const QList<LogEntry> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).text != b.at(i).text || a.at(i).color != b.at(i).color)
            return false;
    }
    return true;
}

static QString describe(const QList<LogEntry> &log)
{
    QStringList rows;
    for (const LogEntry &e : log)
        rows << e.color + QLatin1Char(' ') + e.text;
    return rows.join(QLatin1Char('\n'));
}

// The fixture handed to the window in one piece, and the run ended with 0.
void tst_ReadCuts::initTestCase()
{
    MainWindow w;
    MainWindowProbe p(w);
    const BarHistory bar(p.progressBar());
    p.feedOutput(fixture());
    p.finish(0, QProcess::NormalExit);
    m_reference.barValues = bar.values();
    m_reference.log = logEntries(p.logView());
    m_reference.stage = p.stage();
    m_reference.stageLabel = p.stageLabel()->text();
    m_reference.status = p.statusLabel()->text();

    // The reference itself: every stage, the last line before the banner.
    QCOMPARE(m_reference.stage, Stage::Done);
    QCOMPARE(m_reference.log.size(), FIXTURE_LINES - 1 - 2 + 1);
    // Each line as the local encoding holds it; on Unix exactly as written.
    const QString last = QString::fromUtf8("Anwendung l\u00e4uft \u2013 \u5b8c\u6210 \U0001f389");
    const QString waiting =
            QString::fromUtf8("Waiting for bootloader \u2026 \u6e29\u5ea6 41 \u00b0C");
    QCOMPARE(m_reference.log.at(m_reference.log.size() - 2).text, LocalText::roundTrip(last));
    QCOMPARE(m_reference.log.at(4).text, LocalText::roundTrip(waiting));
    if (LocalText::isUtf8()) {
        QCOMPARE(m_reference.log.at(m_reference.log.size() - 2).text, last);
        QCOMPARE(m_reference.log.at(4).text, waiting);
    }
    qInfo("local encoding %s: the fixture has %lld bytes, %lld characters of several bytes",
          qPrintable(LocalText::name()), qlonglong(fixture().size()),
          qlonglong(LocalText::multiByteCharacters(QString::fromUtf8(FIXTURE_UTF8)).size()));
}

void tst_ReadCuts::init()
{
    m_script = std::make_unique<TestFlasher>();
    QVERIFY(m_script->placed());
}

void tst_ReadCuts::cleanup()
{
    m_script.reset();
}

void tst_ReadCuts::sameAsWhole_data()
{
    // The length of each read, in order. The flasher writes a piece only when
    // the window has taken the one before (PieceFeeder), so each read is one
    // piece on a busy machine too. None: the whole output at once, cut
    // wherever the pipe cuts it.
    QTest::addColumn<QList<int>>("cuts");

    const qsizetype size = fixture().size();
    QTest::newRow("whole") << QList<int>();
    QTest::newRow("one byte per write") << QList<int>(size, 1);
    QTest::newRow("random cuts of 1-5 bytes, seed 7") << randomCuts(size, 7, 5);
    QTest::newRow("random cuts of 1-40 bytes, seed 2024") << randomCuts(size, 2024, 40);
}

void tst_ReadCuts::sameAsWhole()
{
    QFETCH(QList<int>, cuts);
    const bool lockStep = !cuts.isEmpty();
    if (lockStep)
        QCOMPARE(std::accumulate(cuts.cbegin(), cuts.cend(), qsizetype(0)), fixture().size());

    const QString fixturePath = m_script->writeFile(QStringLiteral("run.txt"), fixture());
    QVERIFY(m_script->set({(lockStep ? "pieces " : "cat ") + fixturePath}));
    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(m_script->hexFile());
    Outcome run;
    const BarHistory bar(p.progressBar());
    QSignalSpy reads(p.process(), &QIODevice::readyRead);
    const PieceFeeder feeder(p.process(), cuts);

    QVERIFY(runToEnd(p));

    qInfo("%lld reads for %d lines", qlonglong(reads.size()), FIXTURE_LINES);
    if (lockStep) {
        QCOMPARE(feeder.asked(), cuts.size());
        QCOMPARE(feeder.partlyTaken(), 0);
        QVERIFY2(reads.size() == cuts.size(), "the output was not cut as the test meant");
    }
    run.log = logEntries(p.logView());
    QVERIFY(!run.log.isEmpty());
    QVERIFY(run.log.first().text.startsWith(QLatin1String("=== Flash started")));
    run.log.removeFirst();
    QVERIFY2(sameLog(run.log, m_reference.log),
             qPrintable(QStringLiteral("got:\n%1\nexpected:\n%2")
                                .arg(describe(run.log), describe(m_reference.log))));
    QCOMPARE(bar.values(), m_reference.barValues);
    QCOMPARE(p.stage(), m_reference.stage);
    QCOMPARE(p.stageLabel()->text(), m_reference.stageLabel);
    QCOMPARE(p.statusLabel()->text(), m_reference.status);
}

// Every character of several bytes cut after its first byte, read by read as
// the window takes them from the pipe: each read but the last ends inside a
// character.
void tst_ReadCuts::everyCharacterCutInTwo()
{
    const QString text = QString::fromUtf8(FIXTURE_UTF8);
    if (LocalText::multiByteCharacters(text).isEmpty())
        QSKIP(qPrintable(LocalText::name()
                         + QStringLiteral(" writes every character in one byte: no read can cut "
                                          "one in two (the Windows tests run this under code "
                                          "page 932 too)")));

    // The reads: from one cut to the next, each cut one byte into a character.
    QList<QByteArray> reads{QByteArray()};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() ? 2 : 1;
        const QString character = text.mid(i, length);
        const QByteArray bytes = LocalText::encode(character);
        i += length - 1;
        if (bytes.size() > 1 && LocalText::holds(character)) {
            reads.last() += bytes.first(1);
            reads << bytes.sliced(1);
        } else {
            reads.last() += bytes;
        }
    }
    QCOMPARE(reads.join(), fixture());

    MainWindow w;
    MainWindowProbe p(w);
    const BarHistory bar(p.progressBar());
    for (const QByteArray &read : std::as_const(reads))
        p.receiveChunk(read);
    p.finish(0, QProcess::NormalExit);

    qInfo("%lld reads, each but the last ending inside a character", qlonglong(reads.size()));
    const QList<LogEntry> log = logEntries(p.logView());
    QVERIFY2(sameLog(log, m_reference.log),
             qPrintable(QStringLiteral("got:\n%1\nexpected:\n%2")
                                .arg(describe(log), describe(m_reference.log))));
    QCOMPARE(bar.values(), m_reference.barValues);
    QCOMPARE(p.stage(), m_reference.stage);
}

PELLIX_TEST_MAIN(tst_ReadCuts)
#include "tst_readcuts.moc"
