// Flashers that misbehave: crash, leave a child holding the output pipe, or
// close their output and carry on. The window must always reach a verdict or
// stay honestly busy, and closing it must still end the run.

#include "EmulatorNote.h"
#include "FlashRun.h"
#include "FlasherPlacement.h"
#include "LogReader.h"
#include "MainWindowProbe.h"
#include "ProcessProbe.h"
#include "TestFlasher.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#    include <signal.h>
#endif

// How a crash of each kind ends, as the window's QProcess reports it: always
// CrashExit. On Unix the flasher dies of a signal, whose number is the code.
// On Windows it ends with the exception's code as its exit code, which
// Qt 6.4 takes for a crash (it does so for codes from 0x80000000 to
// 0xCFFFFFFF) and passes on as an int, so the banner shows it negative.
#if defined(Q_OS_WIN)
static const int ABORT_CODE = int(0xC0000602); // STATUS_FAIL_FAST_EXCEPTION
static const int SEGV_CODE = int(0xC0000005); // STATUS_ACCESS_VIOLATION
#elif defined(Q_OS_UNIX)
static const int ABORT_CODE = SIGABRT;
static const int SEGV_CODE = SIGSEGV;
#endif

using Stage = MainWindow::Stage;

static const char RED[] = "#e74c3c";
// How long the pipe-holding child would keep the run open if the window waited for it.
static const int HOLDER_MS = 30000;
// A run whose flasher has exited must end well before its holder lets go.
static const int VERDICT_BOUND_MS = 5000;

class tst_FlasherFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void crash_data();
    void crash();
    void childHoldingThePipe();
    void closedOutputKeepsTheRunGoing();

private:
    std::unique_ptr<TestFlasher> m_script;
};

void tst_FlasherFaults::init()
{
    m_script = std::make_unique<TestFlasher>();
    QVERIFY(m_script->placed());
}

void tst_FlasherFaults::cleanup()
{
    m_script.reset();
}

void tst_FlasherFaults::crash_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("logged"); // between the two banners
    QTest::addColumn<int>("exitCode");

    const QStringList output{"line Program flash", "line programming: 5/10 (50%)",
                             "out half a line"};
    const QStringList shown{"Program flash", "programming: 5/10 (50%)", "half a line"};

    // Nothing but the flasher's own output reaches the log: no crash report
    // of the system's (under Wine, its debugger is off in the tests' prefix,
    // and its one-line notice goes to the terminal, not to the pipe).
    QTest::newRow("abort at once") << QStringList{"abort"} << QStringList{} << ABORT_CODE;
    QTest::newRow("segfault at once") << QStringList{"segv"} << QStringList{} << SEGV_CODE;
    QTest::newRow("abort mid-run") << output + QStringList{"abort"} << shown << ABORT_CODE;
    QTest::newRow("segfault mid-run") << output + QStringList{"segv"} << shown << SEGV_CODE;
}

void tst_FlasherFaults::crash()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, logged);
    QFETCH(int, exitCode);

    QVERIFY(m_script->set(script));
    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(m_script->hexFile());
    QVERIFY(runToEnd(p));

    QCOMPARE(p.process()->exitStatus(), QProcess::CrashExit);
    QCOMPARE(p.process()->exitCode(), exitCode);
    QCOMPARE(p.stage(), Stage::Failed);
    QCOMPARE(p.progressBar()->value(), 0);
    QCOMPARE(p.stageLabel()->text(), QString::fromUtf8("Failed \u2717"));
    QCOMPARE(p.statusLabel()->text(), QStringLiteral("Flash failed"));

    QList<LogEntry> log = logEntries(p.logView());
    QVERIFY(log.size() >= 2);
    const LogEntry banner = log.takeLast();
    log.removeFirst();
    QStringList texts;
    for (const LogEntry &e : log)
        texts << e.text;
    if (!texts.isEmpty()) {
        texts.last() = EmulatorNote::removed(texts.last());
        if (texts.last().isEmpty())
            texts.removeLast();
    }
    // The text already written, a line cut short by the crash included, comes first.
    QCOMPARE(texts, logged);
    // The log shows runs of blanks as one.
    QCOMPARE(banner.text, QStringLiteral("=== Flash FAILED (exit code %1) ===").arg(exitCode));
    QCOMPARE(banner.color, QString::fromLatin1(RED));
}

// The holder is a fork on Unix and a second process on Windows that inherits
// the output handles: either way the pipe stays open after the flasher exits.
void tst_FlasherFaults::childHoldingThePipe()
{
    const QString holderPidFile = m_script->path(QStringLiteral("holder.pid"));
    QVERIFY(m_script->set({"line Program flash",
                           QStringLiteral("spawn-holder %1 %2").arg(HOLDER_MS).arg(holderPidFile),
                           "line flasher leaves", "exit 3"}));
    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(m_script->hexFile());

    QElapsedTimer clock;
    clock.start();
    const bool ended = runToEnd(p, VERDICT_BOUND_MS);
    const qint64 tookMs = clock.elapsed();
    const qint64 holderPid = readPid(holderPidFile);
    // The window does not own the holder once its flasher is gone: end it here
    // whatever the outcome, so no stray process outlives the test.
    const bool holderWasAlive = processAlive(holderPid);
    killProcess(holderPid);
    qInfo("verdict %lld ms after Flash; holder %s when it came", tookMs,
          holderWasAlive ? "still holding the pipe" : "already gone");

    QVERIFY2(ended, qPrintable(QStringLiteral("no verdict within %1 ms").arg(VERDICT_BOUND_MS)));
    QVERIFY(holderWasAlive); // otherwise this test proved nothing
    QCOMPARE(p.stage(), Stage::Failed);
    const QStringList texts = logTexts(p.logView());
    QCOMPARE(
            texts.mid(1),
            (QStringList{"Program flash", "flasher leaves", "=== Flash FAILED (exit code 3) ==="}));
    QTRY_VERIFY(!processAlive(holderPid));
}

void tst_FlasherFaults::closedOutputKeepsTheRunGoing()
{
#if !defined(Q_OS_LINUX) && !defined(Q_OS_WIN)
    QSKIP("tells a live process from a dead one only through /proc or the Windows API");
#endif
    const QString pidFile = m_script->path(QStringLiteral("flasher.pid"));
    // The id is written once the output is closed.
    QVERIFY(m_script->set({"line Program flash", "close-output", "pid " + pidFile, "hang"}));
    auto w = std::make_unique<MainWindow>();
    MainWindowProbe p(*w);
    p.hexFileEdit()->setText(m_script->hexFile());
    QSignalSpy finished(p.process(), &QProcess::finished);
    p.flashBtn()->click();
    QTRY_VERIFY(readPid(pidFile) > 0);
    const qint64 flasherPid = readPid(pidFile);
    QVERIFY(processAlive(flasherPid));

    // Silence is no verdict: the flasher still runs, so the run goes on.
    QTest::qWait(500);
    QVERIFY(finished.isEmpty());
    QCOMPARE(p.process()->state(), QProcess::Running);
    QVERIFY(!p.flashBtn()->isEnabled());
    QVERIFY(!p.browseBtn()->isEnabled());
    QCOMPARE(p.statusLabel()->text(), QStringLiteral("Flashing..."));
    QCOMPARE(p.stage(), Stage::ProgramFlash);
    QCOMPARE(logTexts(p.logView()).size(), 2); // no closing banner

    QElapsedTimer clock;
    clock.start();
    w.reset();
    const qint64 tookMs = clock.elapsed();
    QVERIFY2(tookMs < 3000, qPrintable(QString::number(tookMs)));
    QVERIFY(!processAlive(flasherPid));
}

PELLIX_TEST_MAIN(tst_FlasherFaults)
#include "tst_flasherfaults.moc"
