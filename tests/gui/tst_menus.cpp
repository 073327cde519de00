// The menu bar: its entries with their icons and keys, Exit, the help key
// from anywhere in the window (also during a run), and the two web links,
// which go to the desktop and nowhere else.

#include "MainWindowProbe.h"
#include "TestMain.h"
#include "WithModal.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

// Compared as text with QUrl::toString(), so the trailing slash counts. PELLIX_VENDOR_HOST must be
// a string literal, since the compiler joins it with its neighbours here.
static const char HOME_URL[] = "https://" PELLIX_VENDOR_HOST "/";
static const char DOWNLOADS_URL[] = "https://" PELLIX_VENDOR_HOST "/en/downloads";
static const char ABOUT_TITLE[] = "About Pellix Flash GUI";
// The longest wait, in milliseconds, for a run to end behind the open dialog. A run that ends
// sooner ends the wait sooner.
static const int RUN_TIMEOUT_MS = 15000;
// Must differ from 0, the code with which a closed window ends the event loop, or a hang would
// count as a success.
static const int EXIT_STILL_RUNNING = 99;

// Takes every URL the window hands to the desktop, so that no browser starts.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Kept in the order of the hand-overs, duplicates included, so a link that opened twice shows
    // as two entries.
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this by the name given as a string in init(), so it has to stay a
    // slot, and a rename must be made in both places.
    void openUrl(const QUrl &url) { urls.append(url); }
};

// What the user can see of the window, to show that something left it alone.
static QStringList visibleState(MainWindow &w)
{
    MainWindowProbe p(w);
    // A flat list of strings lets QCOMPARE point at the first entry that differs. Focus and scroll
    // position are not part of it.
    return {w.windowTitle(),
            QString::number(w.isVisible()),
            p.ipEdit()->text(),
            p.hexFileEdit()->text(),
            QString::number(p.browseBtn()->isEnabled()),
            QString::number(p.flashBtn()->isEnabled()),
            QString::number(p.debugCheck()->isChecked()),
            QString::number(p.progressBar()->value()),
            p.progressBar()->styleSheet(),
            p.stageLabel()->text(),
            p.statusLabel()->text(),
            p.logView()->toPlainText()};
}

// Searches the entries one level below the menu bar and returns the first whose text matches, or
// nullptr if none does. The text includes the mnemonic's ampersand: "E&xit", not "Exit". Each
// title in the bar must have a menu behind it, which menuStructure() checks.
static QAction *findAction(MainWindow &w, const QString &text)
{
    for (QAction *menu : w.menuBar()->actions())
        for (QAction *a : menu->menu()->actions())
            if (a->text() == text)
                return a;
    return nullptr;
}

// Each test builds its own window; what the rows share is the URL catcher, the scratch directory,
// the flasher's copy and one environment variable, which init() and cleanup() put back. Q_OBJECT
// in a source file is why the .moc file is included at the end.
class tst_Menus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuStructure();
    void entries_data();
    void entries();
    void exitClosesWindow_data();
    void exitClosesWindow();
    void helpKeyOpensAbout_data();
    void helpKeyOpensAbout();
    void webLinks_data();
    void webLinks();
    void helpDuringRun();

private:
    QString flasherBeside() const;

    // Has to outlive its registration with QDesktopServices, which keeps a plain pointer to it;
    // cleanup() ends the registration after each row.
    UrlCatcher m_catcher;
    // One directory for the whole test object, deleted with its contents when the object goes.
    QTemporaryDir m_scratch;
};

void tst_Menus::init()
{
    // Both schemes, so a link that came out as http would be caught too.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_catcher, "openUrl");
    // QtTest calls init() before each data row, so the counts in webLinks() start from zero
    // whatever the row before opened.
    m_catcher.urls.clear();
}

// Called after a failed row as well, so nothing set up here or in helpDuringRun() reaches the next
// one. For rows that copied no flasher, the removal just returns false.
void tst_Menus::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QFile::remove(flasherBeside());
    qunsetenv("TEST_FLASHER_SCRIPT");
}

QString tst_Menus::flasherBeside() const
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/pellix_flash.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/pellix_flash");
#endif
}

void tst_Menus::menuStructure()
{
    MainWindow w;
    QStringList seen;
    for (QAction *menuAction : w.menuBar()->actions()) {
        // Checked before the loop below follows the pointer.
        QVERIFY(menuAction->menu());
        seen << menuAction->text();
        // A separator has no text of its own to compare, so it is written as dashes. The two
        // blanks in front tell an entry from a menu title, and the one flat list pins the order
        // too.
        for (QAction *a : menuAction->menu()->actions())
            seen << QStringLiteral("  ") + (a->isSeparator() ? QStringLiteral("----") : a->text());
    }
    const QStringList expected{QStringLiteral("&File"),        QStringLiteral("  E&xit"),
                               QStringLiteral("&Help"),        QStringLiteral("  &Website"),
                               QStringLiteral("  &Downloads"), QStringLiteral("  ----"),
                               QStringLiteral("  &About...")};
    QCOMPARE(seen, expected);
}

void tst_Menus::entries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("iconPath");
    QTest::addColumn<QList<QKeySequence>>("keys");

    QTest::newRow("exit") << QStringLiteral("E&xit") << QStringLiteral(":/exit.png")
                          << QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_X)};
    QTest::newRow("website") << QStringLiteral("&Website") << QStringLiteral(":/home.png")
                             << QList<QKeySequence>{};
    QTest::newRow("downloads") << QStringLiteral("&Downloads") << QStringLiteral(":/download.png")
                               << QList<QKeySequence>{};
    // The help keys differ between platforms, so the expected list is asked of Qt instead of being
    // written out.
    QTest::newRow("about") << QStringLiteral("&About...") << QStringLiteral(":/info.png")
                           << QKeySequence::keyBindings(QKeySequence::HelpContents);
}

void tst_Menus::entries()
{
    QFETCH(QString, text);
    QFETCH(QString, iconPath);
    QFETCH(QList<QKeySequence>, keys);

    MainWindow w;
    QAction *action = findAction(w, text);
    QVERIFY(action);
    // Compares whole lists: an extra shortcut, a missing one or another order fails. The web links
    // must have none.
    QCOMPARE(action->shortcuts(), keys);

    // The icon is present and is the entry's own picture. Compared
    // premultiplied, as a pixmap holds it: faint pixels lose precision there.
    QVERIFY(!action->icon().isNull());
    const QImage expected = QImage(iconPath).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!expected.isNull());
    // Asks for the picture at its own size, to keep scaling out of the comparison. Both images are
    // brought to one format because QImage's comparison takes the format into account.
    const QImage shown = action->icon()
                                 .pixmap(expected.size())
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(shown, expected);
}

void tst_Menus::exitClosesWindow_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("File > Exit") << false;
    QTest::newRow("Alt+X") << true;
}

void tst_Menus::exitClosesWindow()
{
    QFETCH(bool, byKey);
    MainWindow w;
    MainWindowProbe p(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    p.ipEdit()->setFocus();

    // Run the program's own event loop: closing its only window, without a
    // question, must end it. A loop still running after a while is a failure.
    QTimer::singleShot(0, &w, [&w, &p, byKey] {
        if (byKey)
            QTest::keyClick(p.ipEdit(), Qt::Key_X, Qt::AltModifier);
        else
            findAction(w, QStringLiteral("E&xit"))->trigger();
    });
    // A local timer is stopped by its destructor when the test ends; one still pending later could
    // end the event loop of the next row.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(EXIT_STILL_RUNNING); });
    watchdog.start(5000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!w.isVisible());
}

void tst_Menus::helpKeyOpensAbout_data()
{
    // An index into the targets array of helpKeyOpensAbout(). The two must keep the same order,
    // which is not the tab order: 3 is Flash and 4 the debug box.
    QTest::addColumn<int>("focus");
    QTest::newRow("address") << 0;
    QTest::newRow("hex file") << 1;
    QTest::newRow("Browse") << 2;
    QTest::newRow("Flash") << 3;
    QTest::newRow("debug box") << 4;
    QTest::newRow("log") << 5;
}

void tst_Menus::helpKeyOpensAbout()
{
    QFETCH(int, focus);
    MainWindow w;
    MainWindowProbe p(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    QWidget *const targets[] = {p.ipEdit(),   p.hexFileEdit(), p.browseBtn(),
                                p.flashBtn(), p.debugCheck(),  p.logView()};
    QWidget *target = targets[focus];
    target->setFocus(Qt::OtherFocusReason);
    // The focus may arrive through the event loop, and the key press below is meant to start from
    // the control that has it.
    QTRY_VERIFY(target->hasFocus());
    const QStringList before = visibleState(w);

    QString title;
    // The first function opens the dialog, the second looks at it while it is open. The title is
    // copied out, to be compared once the dialog is done with.
    const bool opened = withModal([target] { QTest::keyClick(target, Qt::Key_F1); },
                                  [&title](QDialog *dlg) { title = dlg->windowTitle(); });
    QVERIFY(opened);
    QCOMPARE(title, QString::fromLatin1(ABOUT_TITLE));
    QCOMPARE(visibleState(w), before);
}

void tst_Menus::webLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");
    QTest::newRow("website") << QStringLiteral("&Website") << QString::fromLatin1(HOME_URL);
    QTest::newRow("downloads") << QStringLiteral("&Downloads")
                               << QString::fromLatin1(DOWNLOADS_URL);
}

void tst_Menus::webLinks()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QStringList before = visibleState(w);

    findAction(w, text)->trigger();

    // Exactly one address, exactly this one, and nothing to see in the window
    // (the catcher reports success, but a failed hand-over looks the same).
    QCOMPARE(m_catcher.urls.size(), 1);
    QCOMPARE(m_catcher.urls.first().toString(), url);
    QVERIFY(m_catcher.urls.first().isValid());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(visibleState(w), before);
}

// While the flasher runs, the help key and the links work, and the run goes
// on behind the About dialog to its normal end.
void tst_Menus::helpDuringRun()
{
    QVERIFY(m_scratch.isValid());
    // QFile::copy() does not overwrite, so a file left under this name would make the copy fail.
    QFile::remove(flasherBeside());
    QVERIFY(QFile::copy(QStringLiteral(TEST_FLASHER_PATH), flasherBeside()));
    QVERIFY(QFile::setPermissions(flasherBeside(),
                                  QFile::permissions(flasherBeside()) | QFile::ExeOwner));
    const QString script = m_scratch.filePath(QStringLiteral("script.txt"));
    {
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The pause after the first line keeps the run going while the links and the help key are
        // tried. The lines after it can then arrive behind the dialog.
        f.write("line Checking bootloader at 192.168.10.20 ...\n"
                "sleep 1000\n"
                "line Erase flash\n"
                "line Start application\n"
                "exit 0\n");
    }
    // Set before the click, as a process takes its environment when it starts.
    qputenv("TEST_FLASHER_SCRIPT", script.toLocal8Bit());
    const QString hex = m_scratch.filePath(QStringLiteral("firmware.hex"));
    {
        QFile f(hex);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Intel HEX's end-of-file record: no data bytes, address 0000, type 01, checksum FF.
        f.write(":00000001FF\n");
    }

    MainWindow w;
    MainWindowProbe p(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    p.hexFileEdit()->setText(hex);
    QTest::mouseClick(p.flashBtn(), Qt::LeftButton);
    QTRY_VERIFY(p.logView()->toPlainText().contains(QLatin1String("Checking bootloader")));
    QVERIFY(!p.flashBtn()->isEnabled());

    findAction(w, QStringLiteral("&Website"))->trigger();
    findAction(w, QStringLiteral("&Downloads"))->trigger();
    // Checks number and order at once. The extra parentheses keep the macro from splitting its
    // argument at the comma inside the braces.
    QCOMPARE(m_catcher.urls,
             (QList<QUrl>{QUrl(QString::fromLatin1(HOME_URL)),
                          QUrl(QString::fromLatin1(DOWNLOADS_URL))}));

    p.logView()->setFocus();
    QString status;
    const bool opened =
            withModal([&p] { QTest::keyClick(p.logView(), Qt::Key_F1); },
                      [&p, &status](QDialog *) {
                          // A failed check here leaves this function only, not the test. The
                          // status then stays empty, so the comparison with "Done" below fails
                          // too.
                          QVERIFY(!p.flashBtn()->isEnabled()); // still running
                          // The wait keeps handling events, so the flasher's output and its end
                          // reach the window while the dialog is still open.
                          QTRY_VERIFY_WITH_TIMEOUT(p.flashBtn()->isEnabled(), RUN_TIMEOUT_MS);
                          status = p.statusLabel()->text();
                      });
    QVERIFY(opened);
    QCOMPARE(status, QStringLiteral("Done"));
    QCOMPARE(p.stage(), MainWindow::Stage::Done);
    const QString log = p.logView()->toPlainText();
    // Both lines follow the script's pause, so they show that output was still taken in after the
    // first line had been seen.
    QVERIFY2(log.contains(QLatin1String("Erase flash"))
                     && log.contains(QLatin1String("Start application")),
             qPrintable(log));
}

PELLIX_TEST_MAIN(tst_Menus)
#include "tst_menus.moc"
