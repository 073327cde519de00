// One window used for run after run, as on a production line: every run
// starts from a clean log, ends with one verdict, and leaves nothing behind:
// no descriptor (no handle, on Windows), no child process.

#include "FlashRun.h"
#include "FlasherPlacement.h"
#include "LogReader.h"
#include "MainWindowProbe.h"
#include "ProcessCensus.h"
#include "TestFlasher.h"
#include "TestMain.h"

#include <QTest>

#include <memory>

static const int RUNS = 200;

class tst_RepeatedRuns : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void manyRunsInOneWindow();

private:
    std::unique_ptr<TestFlasher> m_script;
};

void tst_RepeatedRuns::init()
{
    m_script = std::make_unique<TestFlasher>();
    QVERIFY(m_script->placed());
}

void tst_RepeatedRuns::cleanup()
{
    m_script.reset();
}

void tst_RepeatedRuns::manyRunsInOneWindow()
{
    if (ProcessCensus::openDescriptors() < 0 || !ProcessCensus::childProcesses())
        QSKIP("this system tells neither open descriptors nor child processes");
    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(m_script->hexFile());
    const QString success = QStringLiteral("=== Flash completed successfully ===");

    // Whatever the toolkit sets up once, on the first run, is not a leak.
    QVERIFY(m_script->set({"exit 0"}));
    QVERIFY(runToEnd(p));
    const int descriptorsBefore = ProcessCensus::openDescriptors();
    const QStringList childrenBefore = *ProcessCensus::childProcesses();

    for (int run = 1; run <= RUNS; ++run) {
        // Every third run fails, and each run's lines name it, so that a line
        // or a banner left over from the run before would show.
        const int exitCode = run % 3 == 0 ? 7 : 0;
        const QString tag = QString::number(run);
        QVERIFY(m_script->set({"line Program flash " + tag, "line programming: 1/2 (50%)",
                               "out last words " + tag, QStringLiteral("exit %1").arg(exitCode)}));
        QVERIFY2(runToEnd(p), qPrintable(QStringLiteral("run %1").arg(run)));

        const QStringList texts = logTexts(p.logView());
        QCOMPARE(texts.size(), 5);
        QVERIFY2(texts.first().startsWith(QLatin1String("=== Flash started")),
                 qPrintable(texts.first()));
        QCOMPARE(texts.mid(1, 3),
                 (QStringList{"Program flash " + tag, "programming: 1/2 (50%)",
                              "last words " + tag}));
        QCOMPARE(texts.last(),
                 exitCode == 0 ? success : QStringLiteral("=== Flash FAILED (exit code 7) ==="));
    }

    const int descriptorsAfter = ProcessCensus::openDescriptors();
    const QStringList childrenAfter = *ProcessCensus::childProcesses();
    qInfo("%d runs: open descriptors %d -> %d, child processes %lld -> %lld", RUNS,
          descriptorsBefore, descriptorsAfter, qlonglong(childrenBefore.size()),
          qlonglong(childrenAfter.size()));
    QCOMPARE(descriptorsAfter, descriptorsBefore);
    QCOMPARE(childrenAfter, childrenBefore);
    // Wine gives the first program of a session its desktop (explorer.exe)
    // as a child: no flasher may be among them.
    for (const QString &child : childrenAfter)
        QVERIFY2(!child.startsWith(FlasherPlacement::fileName() + QLatin1Char(' ')),
                 qPrintable(child));
}

PELLIX_TEST_MAIN(tst_RepeatedRuns)
#include "tst_repeatedruns.moc"
