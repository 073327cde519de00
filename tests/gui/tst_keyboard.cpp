// The window without a mouse: Tab reaches every control in the order a user
// reads them, and a whole run goes from typing the address to the verdict by
// keys alone. The keys go to the window, and Qt hands them to whichever
// control has the focus, as a keyboard's do.

#include "FileBytes.h"
#include "LogReader.h"
#include "MainWindowProbe.h"
#include "TestFlasher.h"
#include "TestMain.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using Stage = MainWindow::Stage;

static const int RUN_TIMEOUT_MS = 30000;

// Counts the mouse's button events that reach any object while it lives.
class MouseButtonCounter : public QObject
{
public:
    MouseButtonCounter() { qApp->installEventFilter(this); }
    ~MouseButtonCounter() override { qApp->removeEventFilter(this); }

    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: ++m_count; break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_count = 0;
};

// Keys go where a keyboard's go: to the window that has the focus, which
// hands them to the control that has it.
static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QGuiApplication::focusWindow(), key, modifiers);
}

static void type(const QString &text)
{
    QTest::keyClicks(nullptr, text); // no widget named: the same way as press()
}

// A control as a screen reader would say it.
static QString describe(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return QStringLiteral("nothing");
    return QStringLiteral("%1 \"%2\"")
            .arg(QString::fromLatin1(widget->metaObject()->className()),
                 iface->text(QAccessible::Name));
}

class tst_Keyboard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tabOrder_data();
    void tabOrder();
    void wholeRunByKeys();

private:
    std::unique_ptr<TestFlasher> m_script;
};

void tst_Keyboard::init()
{
    m_script = std::make_unique<TestFlasher>();
    QVERIFY(m_script->placed());
}

void tst_Keyboard::cleanup()
{
    m_script.reset();
}

void tst_Keyboard::tabOrder_data()
{
    QTest::addColumn<bool>("backwards");
    QTest::newRow("Tab") << false;
    QTest::newRow("Shift+Tab") << true;
}

// Round the window once, from the control that has the focus at start: top
// to bottom, each control once, the read-only log too (a screen reader's
// user reads it from there), and back to the start.
void tst_Keyboard::tabOrder()
{
    QFETCH(bool, backwards);

    MainWindow w;
    MainWindowProbe p(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    QList<QWidget *> order{p.ipEdit(),     p.hexFileEdit(), p.browseBtn(),
                           p.debugCheck(), p.flashBtn(),    p.logView()};
    QCOMPARE(QApplication::focusWidget(), order.first());
    if (backwards)
        std::reverse(order.begin() + 1, order.end());
    order << order.first();

    for (qsizetype i = 1; i < order.size(); ++i) {
        press(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QVERIFY2(QApplication::focusWidget() == order.at(i),
                 qPrintable(QStringLiteral("key %1: expected %2, focus on %3")
                                    .arg(i)
                                    .arg(describe(order.at(i)),
                                         describe(QApplication::focusWidget()))));
    }
}

void tst_Keyboard::wholeRunByKeys()
{
    const QByteArray output =
            fileBytes(QStringLiteral(PELLIX_SOURCE_DIR "/tests/gui/fixtures/full-run.txt"));
    QVERIFY(!output.isEmpty());
    QVERIFY(m_script->set({"cat " + m_script->writeFile(QStringLiteral("run.txt"), output)}));
    const QString address = QStringLiteral("127.0.0.1");
    const QString hexFile = m_script->hexFile();

    const MouseButtonCounter mouse;
    MainWindow w;
    MainWindowProbe p(w);
    QSignalSpy finished(p.process(), &QProcess::finished);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // The IP field has the focus and holds the default address: select it
    // all and type over it.
    QCOMPARE(QApplication::focusWidget(), p.ipEdit());
    press(Qt::Key_A, Qt::ControlModifier);
    type(address);
    QCOMPARE(p.ipEdit()->text(), address);

    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), p.hexFileEdit());
    type(hexFile);
    QCOMPARE(p.hexFileEdit()->text(), hexFile);

    // Past Browse and the debug box to Flash.
    const QList<QWidget *> toFlash{p.browseBtn(), p.debugCheck(), p.flashBtn()};
    for (QWidget *next : toFlash) {
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    press(Qt::Key_Space);
    QVERIFY2(!p.flashBtn()->isEnabled(), "Space on Flash started no run");

    QVERIFY2(!finished.isEmpty() || finished.wait(RUN_TIMEOUT_MS), "no verdict");
    QCOMPARE(finished.first().at(0).toInt(), 0);
    QVERIFY(p.flashBtn()->isEnabled());
    QCOMPARE(p.stage(), Stage::Done);
    QCOMPARE(p.statusLabel()->text(), QStringLiteral("Done"));
    const QList<LogEntry> log = logEntries(p.logView());
    QVERIFY(!log.isEmpty());
    QCOMPARE(log.last().text, QStringLiteral("=== Flash completed successfully ==="));

    // The flasher got what was typed, and no debug flag: Tab passed the box
    // without ticking it.
    const QStringList args = m_script->recordedArgs();
    const qsizetype a = args.indexOf(QStringLiteral("-a"));
    const qsizetype f = args.indexOf(QStringLiteral("-f"));
    QVERIFY2(a >= 0 && f >= 0 && a + 1 < args.size() && f + 1 < args.size(),
             qPrintable(args.join(QLatin1Char(' '))));
    QCOMPARE(args.at(a + 1), address);
    QCOMPARE(args.at(f + 1), hexFile);
    QVERIFY(!args.contains(QStringLiteral("-d")));

    QCOMPARE(mouse.count(), 0);
}

PELLIX_TEST_MAIN(tst_Keyboard)
#include "tst_keyboard.moc"
