// A pipe cuts the flasher's output wherever it likes: inside a line, inside a
// multi-byte character. However the same output is cut into reads, the window
// must end up exactly as if every line had arrived whole.

#include "BarHistory.h"
#include "FlashRun.h"
#include "FlasherPlacement.h"
#include "LogReader.h"
#include "MainWindowProbe.h"
#include "TestFlasher.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using Stage = MainWindow::Stage;

// A whole run as a flasher might write it, with umlauts, CJK, symbols and
// emoji (two, three and four bytes each), CR LF line ends, a blank line,
// padding, a progress line the log skips, and a last line without a line feed.
static const char FIXTURE[] =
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

// What the window shows at the end of a run.
struct Outcome
{
    QList<LogEntry> log; // without the start banner, which holds the time
    QList<int> barValues;
    Stage stage;
    QString stageLabel;
    QString status;
};

class ReadCutsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sameAsWhole_data();
    void sameAsWhole();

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
void ReadCutsTest::initTestCase()
{
    MainWindow w;
    MainWindowProbe p(w);
    const BarHistory bar(p.progressBar());
    p.feedOutput(QByteArray(FIXTURE));
    p.finish(0, QProcess::NormalExit);
    m_reference.barValues = bar.values();
    m_reference.log = logEntries(p.logView());
    m_reference.stage = p.stage();
    m_reference.stageLabel = p.stageLabel()->text();
    m_reference.status = p.statusLabel()->text();

    // The reference itself: every stage, the last line before the banner.
    QCOMPARE(m_reference.stage, Stage::Done);
    QCOMPARE(m_reference.log.size(), FIXTURE_LINES - 1 - 2 + 1);
    QCOMPARE(m_reference.log.at(m_reference.log.size() - 2).text,
             QString::fromUtf8("Anwendung l\u00e4uft \u2013 \u5b8c\u6210 \U0001f389"));
    QCOMPARE(m_reference.log.at(4).text,
             QString::fromUtf8("Waiting for bootloader \u2026 "
                               "\u6e29\u5ea6 41 \u00b0C"));
}

void ReadCutsTest::init()
{
    m_script = std::make_unique<TestFlasher>();
    QVERIFY(m_script->placed());
}

void ReadCutsTest::cleanup()
{
    m_script.reset();
}

void ReadCutsTest::sameAsWhole_data()
{
    QTest::addColumn<QString>("command"); // %1: the fixture's path
    QTest::addColumn<bool>("mustBeCut");

    QTest::newRow("whole") << "cat %1" << false;
    QTest::newRow("one byte per write") << "drip %1 1000" << true;
    QTest::newRow("random cuts of 1-5 bytes, seed 7") << "cuts %1 7 5 700" << true;
    QTest::newRow("random cuts of 1-40 bytes, seed 2024") << "cuts %1 2024 40 3000" << true;
}

void ReadCutsTest::sameAsWhole()
{
    QFETCH(QString, command);
    QFETCH(bool, mustBeCut);

    const QString fixture = m_script->writeFile(QStringLiteral("run.txt"), QByteArray(FIXTURE));
    QVERIFY(m_script->set({command.arg(fixture)}));
    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(m_script->hexFile());
    Outcome run;
    const BarHistory bar(p.progressBar());
    QSignalSpy reads(p.process(), &QIODevice::readyRead);

    QVERIFY(runToEnd(p));

    qInfo("%lld reads for %d lines", qlonglong(reads.size()), FIXTURE_LINES);
    if (mustBeCut)
        QVERIFY2(reads.size() > FIXTURE_LINES, "the output was not cut as the test meant");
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

PELLIX_TEST_MAIN(ReadCutsTest)
#include "tst_readcuts.moc"
