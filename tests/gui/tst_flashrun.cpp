// A whole run through the window: the checks before a start, the flasher's
// command line, its output as it arrives, and the verdict from its exit.

#include "BarHistory.h"
#include "FileBytes.h"
#include "FlashRun.h"
#include "FlasherPlacement.h"
#include "LocalText.h"
#include "LogReader.h"
#include "MainWindowProbe.h"
#include "TestFlasher.h"
#include "TestMain.h"
#include "Wine.h"
#include "WithModal.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Stage = MainWindow::Stage;

static const int RUN_TIMEOUT_MS = 15000;

class tst_FlashRun : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before and cleanup() after every row, not just once per test function.
    void init();
    void cleanup();

    void fullRunReachesDone_data();
    void fullRunReachesDone();
    void commandLine_data();
    void commandLine();
    void debugBoxCountsAtPress();
    void flasherLocation_data();
    void flasherLocation();
    void failedCheckKeepsPreviousRun_data();
    void failedCheckKeepsPreviousRun();
    void browse_data();
    void browse();

    void verdictFromExit_data();
    void verdictFromExit();
    void verdictReported_data();
    void verdictReported();

    void linesCutBetweenReads();
    void characterCutBetweenReads();
    void flasherThatCannotStart_data();
    void flasherThatCannotStart();

private:
    // Null while the _data functions run, since those are called before init(). Rows therefore
    // cannot contain its paths and use markers or flags that the test body resolves.
    std::unique_ptr<TestFlasher> m_script;
};

void tst_FlashRun::init()
{
    m_script = std::make_unique<TestFlasher>();
    // A failure in init() makes Qt Test skip the test body, so no row runs without a flasher in
    // place.
    QVERIFY(m_script->placed());
}

void tst_FlashRun::cleanup()
{
    // Without this, the next init() would build the new TestFlasher before the assignment
    // destroyed the old one, and the old destructor would run after the new setup.
    m_script.reset();
}

void tst_FlashRun::fullRunReachesDone_data()
{
    QTest::addColumn<bool>("crlf");
    QTest::newRow("LF line ends") << false;
    // What a C program on Windows writes to its standard output in text mode.
    QTest::newRow("CR LF line ends") << true;
}

void tst_FlashRun::fullRunReachesDone()
{
    QFETCH(bool, crlf);
    QByteArray output =
            fileBytes(QStringLiteral(PELLIX_SOURCE_DIR "/tests/gui/fixtures/full-run.txt"));
    // The fixture must have plain LF ends. With a CR already in it the first row would not test LF
    // at all, and the replacement below would produce two CRs in a row.
    QVERIFY(!output.isEmpty() && !output.contains('\r'));
    if (crlf)
        output.replace("\n", "\r\n");
    // The script prints the prepared file as it is, so the line ends chosen above are what the
    // window receives.
    QVERIFY(m_script->set({"cat " + m_script->writeFile(QStringLiteral("run.txt"), output)}));
    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(m_script->hexFile());
    // Has to exist before the run starts: the final bar value alone would not show the stages
    // passed on the way.
    const BarHistory bar(p.progressBar());

    QVERIFY(runToEnd(p));

    // Every stage in order, each leaving its mark on the bar.
    const QList<int> expected{5, 8, 5, 10, 14, 20, 30, 45, 61, 72, 83, 95, 97, 100};
    // The second 5 is the return to checking after a retry. Program flash leaves the bar at 45, so
    // the next marks come from 25, 50, 75 and 100 %: 61, 72, 83 and 95. The exit adds the 100.
    QCOMPARE(bar.values(), expected);
    QCOMPARE(p.stage(), Stage::Done);
    QCOMPARE(p.stageLabel()->text(), QString::fromUtf8("Done \u2713"));
    QCOMPARE(p.statusLabel()->text(), QStringLiteral("Done"));

    const QList<LogEntry> log = logEntries(p.logView());
    QCOMPARE(log.size(), 2 + 17 - 2); // banners, lines, minus 25 % and 75 %
    // The start time differs on every run, so only its format is checked; the anchors make sure
    // nothing else is in the entry.
    QVERIFY2(QRegularExpression(
                     QStringLiteral(R"(^=== Flash started \d{4}-\d\d-\d\d \d\d:\d\d:\d\d ===$)"))
                     .match(log.first().text)
                     .hasMatch(),
             qPrintable(log.first().text));
    QCOMPARE(log.first().color, QStringLiteral("#888888"));
    // Entry 0 is the start banner, so the flasher's own lines begin at index 1.
    QCOMPARE(log.at(1).text, QStringLiteral("pellix_flash 2.4 (test fixture)"));
    QCOMPARE(log.at(1).color, QStringLiteral("#d4d4d4"));
    // The version number between the two words does not matter: "bootloader" and a blank are
    // enough for the ready stage and its green.
    QCOMPARE(log.at(7).text, QStringLiteral("Bootloader 3.1.0 ready"));
    QCOMPARE(log.at(7).color, QStringLiteral("#2ecc71"));
    QCOMPARE(log.last().text, QStringLiteral("=== Flash completed successfully ==="));
    QCOMPARE(log.last().color, QStringLiteral("#2ecc71"));
}

// The IP is expected without its outer blanks. The HEX path gets the same padding on both sides in
// the test body, because the file's path is not known yet here.
void tst_FlashRun::commandLine_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("hexPadding");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QString>("expectedIp");

    QTest::newRow("as typed") << "10.0.0.7"
                              << "" << false << "10.0.0.7";
    QTest::newRow("trimmed, debug") << "  10.0.0.7\t"
                                    << "  " << true << "10.0.0.7";
    // The address is only checked for being empty, so a host name goes to the flasher unchanged.
    QTest::newRow("not an address") << "device-7.local"
                                    << "" << false << "device-7.local";
}

void tst_FlashRun::commandLine()
{
    QFETCH(QString, ip);
    QFETCH(QString, hexPadding);
    QFETCH(bool, debug);
    QFETCH(QString, expectedIp);

    MainWindow w;
    MainWindowProbe p(w);
    p.ipEdit()->setText(ip);
    p.hexFileEdit()->setText(hexPadding + m_script->hexFile() + hexPadding);
    p.debugCheck()->setChecked(debug);
    QVERIFY(runToEnd(p));

    // The comparison covers the order as well as the values: address, port, file, and "-d" last
    // and only with the box ticked.
    QStringList expected{"-a", expectedIp, "-p", "6234", "-f", m_script->hexFile()};
    if (debug)
        expected << "-d";
    // These are the arguments the started process received, so the check includes the way QProcess
    // passed them on.
    QCOMPARE(m_script->recordedArgs(), expected);
    // The fields keep what the user typed.
    QCOMPARE(p.ipEdit()->text(), ip);
    QCOMPARE(p.hexFileEdit()->text(), hexPadding + m_script->hexFile() + hexPadding);
}

void tst_FlashRun::debugBoxCountsAtPress()
{
    // Keeps the flasher running long enough for the checks and the change of the box below to
    // happen during the run.
    QVERIFY(m_script->set({"sleep 300"}));
    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(m_script->hexFile());
    // Connected before the press, so the signal is recorded however soon the process ends.
    QSignalSpy finished(p.process(), &QProcess::finished);
    // Pressed directly instead of through runToEnd(), which would return only after the run and
    // leave no time to tick the box.
    p.flashBtn()->click();
    QVERIFY(!p.flashBtn()->isEnabled());
    QVERIFY(!p.browseBtn()->isEnabled());
    QCOMPARE(p.statusLabel()->text(), QStringLiteral("Flashing..."));
    // Fields and the box stay usable during a run but do not change it.
    QVERIFY(p.debugCheck()->isEnabled());
    p.debugCheck()->setChecked(true);
    QVERIFY(finished.wait(RUN_TIMEOUT_MS));
    QVERIFY(!m_script->recordedArgs().contains("-d"));
}

void tst_FlashRun::flasherLocation_data()
{
    QTest::addColumn<int>("where");
    // The column holds an int, so the enum value is cast here and cast back in the test.
    QTest::newRow("beside") << int(FlasherPlacement::Beside);
    QTest::newRow("only in parent") << int(FlasherPlacement::Parent);
}

void tst_FlashRun::flasherLocation()
{
    QFETCH(int, where);
    QVERIFY(FlasherPlacement::place(FlasherPlacement::Where(where)));
    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(m_script->hexFile());
    QVERIFY(runToEnd(p));

    const QString appDir = QCoreApplication::applicationDirPath();
    // The parent path is expected with its "/../" still in it; the strings are compared as they
    // are, so a cleaned path would not match.
    const QString expected = where == FlasherPlacement::Beside
            ? appDir + "/" + FlasherPlacement::fileName()
            : appDir + "/../" + FlasherPlacement::fileName();
    QCOMPARE(p.process()->program(), expected);
    QCOMPARE(p.stage(), Stage::Done);
}

// Each row breaks one or more of the checks made before a start and names the single box that must
// appear. The markers in the hex and text columns are there because neither path is known while
// the rows are built.
void tst_FlashRun::failedCheckKeepsPreviousRun_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("hex"); // "@" stands for the existing HEX file
    QTest::addColumn<bool>("flasherPresent");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // "%1": the path that was tested

    // Stored as an int because the icon column is one; Qt Test rejects a value whose type differs
    // from its column.
    const int warn = QMessageBox::Warning;
    QTest::newRow("no address") << ""
                                << "@" << true << warn << "Missing input"
                                << "Please enter a target IP address.";
    QTest::newRow("blank address") << "   "
                                   << "@" << true << warn << "Missing input"
                                   << "Please enter a target IP address.";
    // The address is checked before the file, and the first failed check ends the attempt, so the
    // second problem brings no box of its own.
    QTest::newRow("both empty: first box only") << ""
                                                << "" << true << warn << "Missing input"
                                                << "Please enter a target IP address.";
    QTest::newRow("no file") << "10.0.0.1"
                             << "  " << true << warn << "Missing input"
                             << "Please select a HEX file.";
    // The path is trimmed before it is tested, and the message shows the trimmed form.
    QTest::newRow("file missing, trimmed")
            << "10.0.0.1"
            << " /no/such/fw.hex " << true << warn << "File not found"
            << "Cannot find:\n/no/such/fw.hex";
    QTest::newRow("no flasher") << "10.0.0.1"
                                << "@" << false << int(QMessageBox::Critical) << "Flasher not found"
                                << "Could not locate the flasher binary:\n%1\n\nMake sure "
                                   "pellix_flash is in the same directory as this application.";
}

void tst_FlashRun::failedCheckKeepsPreviousRun()
{
    QFETCH(QString, ip);
    QFETCH(QString, hex);
    QFETCH(bool, flasherPresent);
    QFETCH(int, icon);
    QFETCH(QString, title);
    QFETCH(QString, text);

    MainWindow w;
    MainWindowProbe p(w);
    // A failed run comes first, so that there is a log and a verdict that the refused start could
    // wrongly clear.
    QVERIFY(m_script->set({"line Erase flash failed", "exit 4"}));
    p.hexFileEdit()->setText(m_script->hexFile());
    QVERIFY(runToEnd(p));
    const QStringList logBefore = logTexts(p.logView());
    QCOMPARE(p.stage(), Stage::Failed);

    // Done only after the first run, which needs the flasher in its place.
    QVERIFY(FlasherPlacement::place(flasherPresent ? FlasherPlacement::Beside
                                                   : FlasherPlacement::Nowhere));
    p.ipEdit()->setText(ip);
    p.hexFileEdit()->setText(hex == "@" ? m_script->hexFile() : hex);

    QString seenTitle, seenText;
    int seenIcon = -1;
    QMessageBox::StandardButtons seenButtons;
    QWidget *seenParent = nullptr;
    // The press does not return while the box is open, so the box is examined from the second
    // callback. That one only copies values: a failing QCOMPARE inside it would leave the lambda,
    // not the test.
    const int boxes = withModal([&p] { p.flashBtn()->click(); },
                                [&](QDialog *modal) {
                                    auto *box = qobject_cast<QMessageBox *>(modal);
                                    if (!box)
                                        return;
                                    seenTitle = box->windowTitle();
                                    seenText = box->text();
                                    seenIcon = box->icon();
                                    seenButtons = box->standardButtons();
                                    seenParent = box->parentWidget();
                                    // Ends the box's event loop, which lets the click() above
                                    // return.
                                    box->button(QMessageBox::Ok)->click();
                                });

    QCOMPARE(boxes, 1);
    QCOMPARE(seenTitle, title);
    // arg() is used only where the text has a "%1", because QString warns about an argument
    // without a place marker.
    QCOMPARE(seenText, text.contains("%1") ? text.arg(p.flasherBinaryPath()) : text);
    QCOMPARE(seenIcon, icon);
    QCOMPARE(seenButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seenParent, &w);
    // With no flasher in either place, the box names the path in the parent directory, not the one
    // beside the application.
    if (!flasherPresent)
        QVERIFY(seenText.contains("/../"));

    // The earlier run's log and verdict stay on show.
    QCOMPARE(logTexts(p.logView()), logBefore);
    QCOMPARE(p.stage(), Stage::Failed);
    // 0 is where the failed run left the bar; the refused start must not move it.
    QCOMPARE(p.progressBar()->value(), 0);
    QCOMPARE(p.stageLabel()->text(), QString::fromUtf8("Failed \u2717"));
    QCOMPARE(p.statusLabel()->text(), QStringLiteral("Flash failed"));
    QVERIFY(p.flashBtn()->isEnabled());
    QVERIFY(p.browseBtn()->isEnabled());
}

// The picked path is given only as a flag, because the HEX file does not exist yet when the rows
// are built.
void tst_FlashRun::browse_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("accept");

    QTest::newRow("cancel, empty field") << "" << false;
    QTest::newRow("cancel keeps text") << "  old.hex " << false;
    QTest::newRow("pick a file") << "old.hex" << true;
}

void tst_FlashRun::browse()
{
    QFETCH(QString, before);
    QFETCH(bool, accept);

    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(before);

    QString caption;
    QStringList filters;
    // As with the message boxes, the dialog blocks the press, so its properties are copied out
    // here and compared after it has closed.
    const int dialogs = withModal([&p] { p.browseBtn()->click(); },
                                  [&](QDialog *modal) {
                                      auto *dialog = qobject_cast<QFileDialog *>(modal);
                                      if (!dialog)
                                          return;
                                      caption = dialog->windowTitle();
                                      filters = dialog->nameFilters();
                                      if (accept) {
                                          // Typed as a user would: selectFile() depends on the
                                          // folder model having loaded.
                                          if (auto *nameEdit = dialog->findChild<QLineEdit *>(
                                                      QStringLiteral("fileNameEdit")))
                                              nameEdit->setText(m_script->hexFile());
                                          // Called by name because accept() is protected in
                                          // QFileDialog and cannot be called through this pointer.
                                          QMetaObject::invokeMethod(dialog, "accept");
                                      }
                                  });

    QCOMPARE(dialogs, 1);
    QCOMPARE(caption, QStringLiteral("Select HEX file"));
    QCOMPARE(filters, (QStringList{"Intel HEX files (*.hex)", "All files (*)"}));
    // Cancelling must leave the field exactly as it was, including the blanks around the old text.
    QCOMPARE(p.hexFileEdit()->text(), accept ? m_script->hexFile() : before);
    // Choosing a file is not a run: nothing is logged and the status stays as in a new window.
    QVERIFY(p.logView()->document()->isEmpty());
    QCOMPARE(p.statusLabel()->text(), QStringLiteral("Ready"));
}

// The output and the exit code contradict each other in the first two rows, which shows that the
// code alone decides the verdict. A script without an exit command ends with 0.
void tst_FlashRun::verdictFromExit_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("banner");

    QTest::newRow("exit 0 after error lines")
            << QStringList{"line Write FAILED", "line error: flash locked"} << true
            << "=== Flash completed successfully ===";
    QTest::newRow("exit 1 after good lines") << QStringList{"line Start application", "exit 1"}
                                             << false << "=== Flash FAILED  (exit code 1) ===";
    QTest::newRow("exit 255") << QStringList{"exit 255"} << false
                              << "=== Flash FAILED  (exit code 255) ===";
}

void tst_FlashRun::verdictFromExit()
{
    QFETCH(QStringList, script);
    QFETCH(bool, success);
    QFETCH(QString, banner);

    QVERIFY(m_script->set(script));
    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(m_script->hexFile());
    QVERIFY(runToEnd(p));

    QCOMPARE(p.stage(), success ? Stage::Done : Stage::Failed);
    // The bar does not stay where the last line put it: success moves it to 100 and failure back
    // to 0.
    QCOMPARE(p.progressBar()->value(), success ? 100 : 0);
    QCOMPARE(p.statusLabel()->text(),
             success ? QStringLiteral("Done") : QStringLiteral("Flash failed"));
    const LogEntry last = logEntries(p.logView()).last();
    QCOMPARE(last.text, banner.simplified()); // the log shows runs of blanks as one
    QCOMPARE(last.color, success ? QStringLiteral("#2ecc71") : QStringLiteral("#e74c3c"));
}

// Results that a script cannot easily bring about on each system, so they are handed to the window
// without a process. The negative code is 3221225477 read as a signed 32-bit int: 3221225477 -
// 4294967296 = -1073741819.
void tst_FlashRun::verdictReported_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QProcess::ExitStatus>("status");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("banner");

    QTest::newRow("clean") << 0 << QProcess::NormalExit << true
                           << "=== Flash completed successfully ===";
    // The exit status counts before the code: a crash is a failure even when the code is 0.
    QTest::newRow("crash with code 0")
            << 0 << QProcess::CrashExit << false << "=== Flash FAILED  (exit code 0) ===";
    QTest::newRow("code 2") << 2 << QProcess::NormalExit << false
                            << "=== Flash FAILED  (exit code 2) ===";
    // Windows reports large unsigned codes, which arrive negative.
    QTest::newRow("negative code") << -1073741819 << QProcess::NormalExit << false
                                   << "=== Flash FAILED  (exit code -1073741819) ===";
}

void tst_FlashRun::verdictReported()
{
    QFETCH(int, exitCode);
    QFETCH(QProcess::ExitStatus, status);
    QFETCH(bool, success);
    QFETCH(QString, banner);

    MainWindow w;
    MainWindowProbe p(w);
    // No run was started, so the buttons are disabled by hand as they would be during one.
    // Otherwise the checks below would pass even if the end of a run did not enable them.
    p.flashBtn()->setEnabled(false);
    p.browseBtn()->setEnabled(false);
    p.feedOutput("Program flash\n"); // a stage before the end: the end is set directly

    p.finish(exitCode, status);

    QVERIFY(p.flashBtn()->isEnabled());
    QVERIFY(p.browseBtn()->isEnabled());
    QCOMPARE(p.stage(), success ? Stage::Done : Stage::Failed);
    QCOMPARE(logEntries(p.logView()).last().text, banner.simplified());
    QCOMPARE(p.statusLabel()->text(),
             success ? QStringLiteral("Done") : QStringLiteral("Flash failed"));
}

// The flush and the pause let the first half reach the window on its own. It has to be held until
// its line feed arrives, and the last piece, which never gets one, has to be logged when the
// process ends.
void tst_FlashRun::linesCutBetweenReads()
{
    // A line cut in two, then a last line without a line feed.
    QVERIFY(m_script->set({"out checking bootl", "flush", "sleep 150", "out oader\\n", "flush",
                           "sleep 100", "out last words"}));
    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(m_script->hexFile());
    const BarHistory bar(p.progressBar());
    QVERIFY(runToEnd(p));

    const QList<LogEntry> log = logEntries(p.logView());
    // Two banners and two lines. Logging the halves separately would give five entries, and
    // dropping the unfinished last line three.
    QCOMPARE(log.size(), 4);
    QCOMPARE(log.at(1).text, QStringLiteral("checking bootloader"));
    QCOMPARE(log.at(1).color, QStringLiteral("#e6a817"));
    QCOMPARE(log.at(2).text, QStringLiteral("last words"));
    QCOMPARE(log.at(3).text, QStringLiteral("=== Flash completed successfully ==="));
    // Neither half contains the whole phrase, so 5 on the bar proves that the joined line was
    // classified. The history is needed because the bar ends at 100.
    QVERIFY(bar.values().contains(5)); // the stage was reached
}

// The flasher writes in the local encoding; a read that ends inside one of
// its characters of several bytes must not break the character.
void tst_FlashRun::characterCutBetweenReads()
{
    // A word with a character of several bytes in the local encoding: an
    // umlaut in UTF-8, a kanji in the East Asian code pages.
    QString word;
    // Takes the first word that the local encoding can write and that has a character of more than
    // one byte in it; word stays empty if neither qualifies.
    for (const char *candidate : {"Gr\u00fc\u00dfe", "\u6e29\u5ea6"}) {
        const QString text = QString::fromUtf8(candidate);
        if (LocalText::holds(text) && !LocalText::multiByteCharacters(text).isEmpty()) {
            word = text;
            break;
        }
    }
    if (word.isEmpty())
        QSKIP(qPrintable(LocalText::name()
                         + QStringLiteral(" writes every character in one byte: no read can cut "
                                          "one in two (the Windows tests run this under code "
                                          "page 932 too)")));

    // Cut one byte into the first character of several bytes.
    const QString cutCharacter = LocalText::multiByteCharacters(word).left(1);
    const QByteArray bytes = LocalText::encode(word);
    // The bytes before that character, plus one of its own. In UTF-8, "Gr" takes two bytes and the
    // umlaut two more, so the cut is at 3 and the umlaut's second byte opens the next piece.
    const qsizetype cut = LocalText::encode(word.left(word.indexOf(cutCharacter))).size() + 1;
    // Writes every byte as \xNN, which keeps the script itself plain ASCII whatever the local
    // encoding is. The cast to uchar matters: where char is signed, a byte above 0x7f would
    // otherwise be formatted as a negative number.
    const auto escaped = [](const QByteArray &raw) {
        QString out;
        for (const char c : raw)
            out += QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
        return out;
    };
    // The pause between the two flushed pieces is what makes them arrive in separate reads.
    QVERIFY(m_script->set({"out " + escaped(bytes.first(cut)), "flush", "sleep 150",
                           "out " + escaped(bytes.sliced(cut)) + "\\n", "flush"}));
    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(m_script->hexFile());
    QSignalSpy reads(p.process(), &QIODevice::readyRead);
    QVERIFY(runToEnd(p));

    // If both pieces came in one read, the text would be right without anything having been
    // joined, so such a run must not count as a pass.
    QVERIFY2(reads.size() >= 2, "the output was not cut as the test meant");
    const QStringList texts = logTexts(p.logView());
    // The start banner, the word and the final banner; a half logged on its own would add an
    // entry.
    QCOMPARE(texts.size(), 3);
    QCOMPARE(texts.at(1), word);
}

// The first two rows have the same contents and differ only in the execute permission. Which rows
// apply depends on the system, and the test body skips the others.
void tst_FlashRun::flasherThatCannotStart_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("executable");

    const QByteArray script("#!/bin/sh\nexit 0\n");
    QTest::newRow("not executable") << script << false;
    QTest::newRow("script") << script << true;
    QTest::newRow("not a program") << QByteArray("\x01\x02 garbage, no interpreter\n") << true;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("only the start of a Windows program") << QByteArray("MZ\x90\0\3\0") << true;
}

// A file where the flasher belongs that the system will not run. On Windows
// that is anything but a Windows program, whatever its name says
// (CreateProcess fails with ERROR_BAD_EXE_FORMAT); on Unix a file without
// the execute permission or with contents that are neither a program nor a
// script.
void tst_FlashRun::flasherThatCannotStart()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, executable);
#ifdef Q_OS_WIN
    if (!executable)
        QSKIP("Windows has no execute permission: whether a file runs depends on its contents");
    // Windows refuses it (ERROR_BAD_EXE_FORMAT) like any file that is no
    // Windows program. Wine runs it as the Unix script it is and hands back
    // no process to wait for: the window would wait for ever.
    if (contents.startsWith("#!") && runningUnderWine())
        QSKIP("Wine runs a file that starts with #! as a Unix script, which Windows never does");
#else
    if (executable && contents.startsWith("#!"))
        QSKIP("on Unix a script with an interpreter line is a program that runs");
#endif

    const QString fake = m_script->writeFile(QStringLiteral("fake"), contents);
    // The execute permission is the only one that varies; the file stays readable and writable for
    // its owner in every row.
    QFile::setPermissions(fake,
                          QFile::ReadOwner | QFile::WriteOwner
                                  | (executable ? QFile::ExeOwner : QFile::Permissions()));
    // The place must be empty first, because QFile::copy() does not overwrite an existing file.
    QVERIFY(FlasherPlacement::place(FlasherPlacement::Nowhere));
    QVERIFY(QFile::copy(fake, FlasherPlacement::besidePath()));
    // Set explicitly, so that the row's execute permission does not depend on what the copy
    // carried over.
    QFile::setPermissions(FlasherPlacement::besidePath(), QFile::permissions(fake));

    MainWindow w;
    MainWindowProbe p(w);
    p.hexFileEdit()->setText(m_script->hexFile());
    p.flashBtn()->click();

    // QProcess does not emit finished() when a program fails to start, so the test waits for the
    // button to be enabled again, the window's own sign that the attempt is over.
    QTRY_VERIFY_WITH_TIMEOUT(p.flashBtn()->isEnabled(), RUN_TIMEOUT_MS);
    QVERIFY(p.browseBtn()->isEnabled());
    QCOMPARE(p.stage(), Stage::Failed);
    QCOMPARE(p.statusLabel()->text(), QStringLiteral("Flash failed"));
    const LogEntry last = logEntries(p.logView()).last();
    // The reason comes from the system and differs between platforms, so any text that is not
    // empty is accepted. There is one blank before the bracket because the log shows runs of
    // blanks as one.
    QVERIFY2(QRegularExpression(
                     QStringLiteral(
                             R"(^=== Flash FAILED \(flasher could not be started: .+\) ===$)"))
                     .match(last.text)
                     .hasMatch(),
             qPrintable(last.text));
    QCOMPARE(last.color, QStringLiteral("#e74c3c"));

    // The window is ready again: the next run works.
    QVERIFY(FlasherPlacement::place(FlasherPlacement::Beside));
    // Uses the same window, so anything left over from the failed start, in the process object or
    // in the buttons, would show up here.
    QVERIFY(runToEnd(p));
    QCOMPARE(p.stage(), Stage::Done);
}

PELLIX_TEST_MAIN(tst_FlashRun)
#include "tst_flashrun.moc"
