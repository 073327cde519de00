// Closing the window: how the program ends, also in the middle of a run.

#include "FlasherPlacement.h"
#include "MainWindowProbe.h"
#include "ProcessProbe.h"
#include "TestFlasher.h"
#include "TestMain.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

class tst_Lifecycle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void closingEndsWithZero_data();
    void closingEndsWithZero();
    void quittingMidRunEndsTheFlasher_data();
    void quittingMidRunEndsTheFlasher();

private:
    std::unique_ptr<TestFlasher> m_script;
};

enum class CloseBy { ExitAction, AltX, TitleBar };
Q_DECLARE_METATYPE(CloseBy)

static void closeWindow(MainWindow *w, CloseBy how)
{
    switch (how) {
    case CloseBy::ExitAction:
        w->menuBar()->actions().first()->menu()->actions().first()->trigger();
        break;
    case CloseBy::AltX: QTest::keyClick(w, Qt::Key_X, Qt::AltModifier); break;
    case CloseBy::TitleBar:
        w->windowHandle()->close(); // what the window system does for the close button
        break;
    }
}

void tst_Lifecycle::init()
{
    m_script = std::make_unique<TestFlasher>();
    QVERIFY(m_script->placed());
}

void tst_Lifecycle::cleanup()
{
    m_script.reset();
}

void tst_Lifecycle::closingEndsWithZero_data()
{
    QTest::addColumn<CloseBy>("how");
    QTest::newRow("File > Exit") << CloseBy::ExitAction;
    QTest::newRow("Alt+X") << CloseBy::AltX;
    QTest::newRow("title bar") << CloseBy::TitleBar;
}

void tst_Lifecycle::closingEndsWithZero()
{
    QFETCH(CloseBy, how);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTimer::singleShot(0, &w, [&w, how] { closeWindow(&w, how); });
    // A watchdog, so a window that does not close fails instead of hanging.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });

    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!w.isVisible());
}

void tst_Lifecycle::quittingMidRunEndsTheFlasher_data()
{
    QTest::addColumn<QStringList>("behaviour");
    QTest::addColumn<int>("minMs");

    QTest::newRow("hangs") << QStringList{"hang"} << 0;
    QTest::newRow("keeps writing") << QStringList{"chatter 20"} << 0;
    // Asked to terminate, it stays: the grace time passes before the kill.
    QTest::newRow("ignores terminate") << QStringList{"ignore-term", "chatter 20"} << 900;
}

// The flasher has started a child (a fork on Unix, a second process on
// Windows); quitting must end both: the process group on Unix, the job
// object on Windows.
void tst_Lifecycle::quittingMidRunEndsTheFlasher()
{
#if !defined(Q_OS_LINUX) && !defined(Q_OS_WIN)
    QSKIP("tells a live process from a dead one only through /proc or the Windows API");
#endif
    QFETCH(QStringList, behaviour);
    QFETCH(int, minMs);
#ifdef Q_OS_WIN
    if (behaviour.contains(QStringLiteral("ignore-term")))
        QSKIP("Windows cannot ask a console program to terminate (QProcess::terminate posts "
              "WM_CLOSE, which it never sees), so there is no request to ignore: the window "
              "ends the flasher's job at once");
#endif

    const QString pidFile = m_script->path(QStringLiteral("flasher.pid"));
    const QString childPidFile = m_script->path(QStringLiteral("child.pid"));
    QVERIFY(m_script->set(QStringList{"pid " + pidFile, "spawn-holder 60000 " + childPidFile,
                                      "line Program flash"}
                          + behaviour));

    auto *w = new MainWindow;
    MainWindowProbe p(*w);
    p.hexFileEdit()->setText(m_script->hexFile());
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w));
    p.flashBtn()->click();
    QTRY_VERIFY(readPid(childPidFile) > 0);
    QTRY_COMPARE(p.stage(), MainWindow::Stage::ProgramFlash);
    const qint64 flasherPid = readPid(pidFile);
    const qint64 childPid = readPid(childPidFile);
    QVERIFY(processAlive(flasherPid));
    QVERIFY(processAlive(childPid));

    QTimer::singleShot(0, w, [w] { closeWindow(w, CloseBy::ExitAction); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
    QCOMPARE(QApplication::exec(), 0);

    // Nothing of the run may reach the window once its destruction begins.
    int logChanges = 0;
    connect(p.logView()->document(), &QTextDocument::contentsChanged, this,
            [&logChanges] { ++logChanges; });
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

    QElapsedTimer clock;
    clock.start();
    delete w;
    const qint64 tookMs = clock.elapsed();

    const bool childWasLeft = processAlive(childPid);
    // Whatever the outcome, no stray outlives the test.
    const auto strays = qScopeGuard([&] { killProcess(childPid); });

    QCOMPARE(logChanges, 0);
    QVERIFY2(tookMs < 3000, qPrintable(QString::number(tookMs)));
    QVERIFY2(tookMs >= minMs, qPrintable(QString::number(tookMs)));
    QVERIFY(!processAlive(flasherPid));
    qInfo("window gone after %lld ms; the flasher's child %s then", tookMs,
          childWasLeft ? "was still there" : "was gone already");
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(childPid), 1000);
}

PELLIX_TEST_MAIN(tst_Lifecycle)
#include "tst_lifecycle.moc"
