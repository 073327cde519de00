// A flasher that writes far more than usual: a flood of lines as fast as it
// can, and single enormous lines. No line may be lost or doubled; how long the
// window stops answering and how much memory a line costs are reported.

#include "FlashRun.h"
#include "FlasherPlacement.h"
#include "LogReader.h"
#include "MainWindowProbe.h"
#include "ProcessCensus.h"
#include "TestFlasher.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <memory>

static const int FLOOD_LINES = 200000;
static const int HUGE_LINE_BYTES = 10 * 1000 * 1000;
static const int RUN_TIMEOUT_MS = 170000;

// Records the longest time the event loop left a 10 ms timer waiting.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longestMs = qMax(m_longestMs, m_sinceTick.restart()); });
        m_sinceTick.start();
        m_timer.start();
    }
    qint64 longestMs() const { return qMax(m_longestMs, m_sinceTick.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestMs = 0;
};

class tst_Volume : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void flood();
    void hugeLine();
    void unbrokenLineCostGrowsLinearly();

private:
    std::unique_ptr<TestFlasher> m_script;
};

void tst_Volume::init()
{
    m_script = std::make_unique<TestFlasher>();
    QVERIFY(m_script->placed());
}

void tst_Volume::cleanup()
{
    m_script.reset();
}

// First of the tests, so that no earlier test's freed memory hides the
// log's growth.
void tst_Volume::flood()
{
    const QString prefix = QStringLiteral("row-");
    QVERIFY(m_script->set({QStringLiteral("flood %1 %2").arg(FLOOD_LINES).arg(prefix)}));
    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(m_script->hexFile());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    const qint64 rssBefore = ProcessCensus::residentBytes();
    QElapsedTimer clock;
    clock.start();
    StallMeter stalls;
    QVERIFY(runToEnd(p, RUN_TIMEOUT_MS));
    const qint64 longestStallMs = stalls.longestMs();
    const qint64 tookMs = clock.elapsed();
    const qint64 rssAfter = ProcessCensus::residentBytes();

    // Every line exactly once, in order, between the two banners.
    const QTextDocument *doc = p.logView()->document();
    int mismatches = 0;
    QString firstMismatch;
    int index = 0;
    for (QTextBlock b = doc->begin().next(); b.isValid() && b != doc->lastBlock(); b = b.next()) {
        const QString expected = prefix + QString::number(++index);
        if (b.text() != expected && mismatches++ == 0)
            firstMismatch = QStringLiteral("entry %1 is \"%2\", expected \"%3\"")
                                    .arg(index)
                                    .arg(b.text(), expected);
    }
    const int logged = doc->blockCount() - 2;
    qInfo("flood: %d lines written, %d logged, in %lld ms; longest event-loop stall %lld ms",
          FLOOD_LINES, logged, tookMs, longestStallMs);
    if (rssBefore > 0)
        qInfo("flood: resident memory %lld -> %lld KiB, %.0f bytes per logged line",
              rssBefore / 1024, rssAfter / 1024, double(rssAfter - rssBefore) / FLOOD_LINES);

    QCOMPARE(logged, FLOOD_LINES);
    QVERIFY2(mismatches == 0, qPrintable(firstMismatch));
    QVERIFY(doc->firstBlock().text().startsWith(QLatin1String("=== Flash started")));
    QCOMPARE(doc->lastBlock().text(), QStringLiteral("=== Flash completed successfully ==="));
    // The newest entry is in view.
    QCOMPARE(p.logView()->verticalScrollBar()->value(),
             p.logView()->verticalScrollBar()->maximum());
}

// Ten megabytes in one line, broken by a blank every eight characters as a
// hex dump or a trace would be.
void tst_Volume::hugeLine()
{
    const int wordLength = 8;
    QVERIFY(m_script->set({QStringLiteral("bigline %1 %2").arg(HUGE_LINE_BYTES).arg(wordLength)}));
    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(m_script->hexFile());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QElapsedTimer clock;
    clock.start();
    StallMeter stalls;
    QVERIFY(runToEnd(p, RUN_TIMEOUT_MS));
    w.repaint(); // the line laid out and drawn, not just stored
    qInfo("10 MB line: logged and drawn in %lld ms; longest event-loop stall %lld ms",
          clock.elapsed(), stalls.longestMs());

    QString expected(HUGE_LINE_BYTES, QLatin1Char('x'));
    for (int i = wordLength - 1; i < HUGE_LINE_BYTES; i += wordLength)
        expected[i] = QLatin1Char(' ');
    const QStringList texts = logTexts(p.logView());
    QCOMPARE(texts.size(), 3);
    QVERIFY(texts.at(1) == expected.trimmed()); // QCOMPARE would print ten megabytes
    QCOMPARE(p.stage(), MainWindow::Stage::Done);
}

// A line with no blank in it (a base64 blob, a long path) must cost no more
// to show than its length. Ten megabytes of it would tell a fault apart only
// after an hour, so two sizes are compared: sixteen times the text may take
// about sixteen times as long, not two hundred and fifty-six.
void tst_Volume::unbrokenLineCostGrowsLinearly()
{
    auto showLineMs = [](int bytes) {
        MainWindow w;
        MainWindowProbe p(w);
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return -1.0;
        QElapsedTimer clock;
        clock.start();
        p.receiveChunk(QByteArray(bytes, 'x') + '\n');
        w.repaint();
        return clock.nsecsElapsed() / 1e6;
    };
    const int shortLine = 16 * 1024;
    const int longLine = 16 * shortLine;
    // The best of several, so that a pause of the machine's cannot pass for
    // linear growth by slowing the short line down.
    double shortMs = showLineMs(shortLine);
    for (int i = 0; i < 4; ++i)
        shortMs = qMin(shortMs, showLineMs(shortLine));
    const double longMs = showLineMs(longLine);
    QVERIFY(shortMs > 0 && longMs > 0);
    const double growth = longMs / shortMs;
    const double toHuge = double(HUGE_LINE_BYTES) / longLine;
    qInfo("unbroken line: %d KiB in %.1f ms, %d KiB in %.1f ms (x%.0f); 10 MB would take about "
          "%.0f s",
          shortLine / 1024, shortMs, longLine / 1024, longMs, growth,
          longMs / 1000 * toHuge * (growth > 32 ? toHuge : 1.0));

    QVERIFY2(growth < 64, qPrintable(QStringLiteral("x%1").arg(growth)));
}

PELLIX_TEST_MAIN(tst_Volume)
#include "tst_volume.moc"
