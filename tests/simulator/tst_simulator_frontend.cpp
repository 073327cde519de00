// The front-end with the simulator beside it, as a user would run it: every
// stage shows up in order, and a bad file ends the run red.

#include "MainWindow.h"
#include "MainWindowProbe.h"
#include "TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

const int RUN_TIMEOUT_MS = 30000;
const char ERROR_COLOR[] = "#e74c3c";

struct LogLine
{
    QString text;
    QString color;
};

QList<LogLine> logLines(const QPlainTextEdit *view)
{
    QList<LogLine> lines;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        QString color;
        if (const QTextBlock::iterator it = block.begin(); !it.atEnd())
            color = it.fragment().charFormat().foreground().color().name();
        lines.append({block.text(), color});
    }
    return lines;
}

// The first line from `from` on that starts with `prefix`, or -1.
qsizetype findFrom(const QList<LogLine> &lines, qsizetype from, const QString &prefix)
{
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (lines[i].text.startsWith(prefix))
            return i;
    }
    return -1;
}

} // namespace

class tst_SimulatorFrontend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void run_data();
    void run();
};

void tst_SimulatorFrontend::initTestCase()
{
    // Where the window looks for its flasher; this folder is this test's own.
    const QString source = QStringLiteral(SIMULATOR_PATH);
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/')
            + QFileInfo(source).fileName();
    QFile::remove(beside);
    QVERIFY(QFile::copy(source, beside));

    // The window starts the flasher with its own environment.
    qputenv("PELLIX_SIM_PACE", "0");
    qunsetenv("PELLIX_SIM_FAULT");
    qunsetenv("PELLIX_SIM_FLASH_IMAGE");
}

void tst_SimulatorFrontend::run_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("succeeds");

    const QString examples = QStringLiteral(PELLIX_SOURCE_DIR "/examples/");
    QTest::newRow("small.hex") << examples + QLatin1String("small.hex") << false << true;
    QTest::newRow("app-64k.hex with the debug trace")
            << examples + QLatin1String("app-64k.hex") << true << true;
    QTest::newRow("bad-checksum.hex")
            << examples + QLatin1String("bad-checksum.hex") << false << false;
}

void tst_SimulatorFrontend::run()
{
    QFETCH(QString, file);
    QFETCH(bool, debug);
    QFETCH(bool, succeeds);

    MainWindow window;
    MainWindowProbe probe(window);
    // Every stage but programming puts the bar at a value of its own, so the
    // bar's history is the stage sequence.
    QList<int> bar;
    connect(probe.progressBar(), &QProgressBar::valueChanged, this, [&bar](int v) { bar << v; });

    probe.ipEdit()->setText(QStringLiteral("192.168.10.20"));
    probe.hexFileEdit()->setText(file);
    probe.debugCheck()->setChecked(debug);
    probe.flashBtn()->click();
    QVERIFY(!probe.flashBtn()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(probe.flashBtn()->isEnabled(), RUN_TIMEOUT_MS);

    const QList<LogLine> log = logLines(probe.logView());
    QStringList shown;
    for (const LogLine &l : log)
        shown << l.color + QLatin1Char(' ') + l.text;
    const QByteArray context = shown.join(QLatin1Char('\n')).toLocal8Bit();

    if (!succeeds) {
        QCOMPARE(probe.stage(), MainWindow::Stage::Failed);
        QCOMPARE(bar, QList<int>()); // no stage was reached
        const qsizetype at =
                findFrom(log, 0, QStringLiteral("error: ") + file + QLatin1String(":4: "));
        QVERIFY2(at >= 0, context.constData());
        QCOMPARE(log[at].color, QLatin1String(ERROR_COLOR));
        QVERIFY2(log.last().text.contains(QLatin1String("(exit code 3)")), context.constData());
        return;
    }

    QCOMPARE(probe.stage(), MainWindow::Stage::Done);
    QCOMPARE(probe.progressBar()->value(), 100);
    QCOMPARE(probe.statusLabel()->text(), QStringLiteral("Done"));

    // Checking, retrying, checking again, HTTP, waiting, ready, erase, restart;
    // then programming from 50 up to 95; then start (97) and done (100).
    QVERIFY2(bar.size() > 10, context.constData());
    QCOMPARE(bar.mid(0, 8), (QList<int>{5, 8, 5, 10, 14, 20, 30, 45}));
    const QList<int> programming = bar.mid(8, bar.size() - 10);
    for (qsizetype i = 0; i < programming.size(); ++i) {
        QVERIFY2(programming[i] >= 50 && programming[i] <= 95, context.constData());
        if (i > 0)
            QVERIFY2(programming[i] > programming[i - 1], context.constData());
    }
    QCOMPARE(programming.last(), 95);
    QCOMPARE(bar.mid(bar.size() - 2), (QList<int>{97, 100}));

    // The lines that did it are in the log, in order.
    qsizetype at = 0;
    for (const char *prefix :
         {"Checking bootloader", "No response, retrying", "Checking bootloader",
          "Starting bootloader via HTTP", "Waiting for bootloader", "Bootloader ", "Erase flash",
          "Restart bootloader", "Program flash", "programming: ", "Verified", "Start application",
          "=== Flash completed successfully ==="}) {
        at = findFrom(log, at, QLatin1String(prefix));
        QVERIFY2(at >= 0,
                 qPrintable(QLatin1String(prefix) + QLatin1Char('\n')
                            + shown.join(QLatin1Char('\n'))));
        ++at;
    }
    for (const LogLine &l : log)
        QVERIFY2(l.color != QLatin1String(ERROR_COLOR), qPrintable(l.text));
}

PELLIX_TEST_MAIN(tst_SimulatorFrontend)
#include "tst_simulator_frontend.moc"
