// Whatever the user types into the address or picks as the HEX file reaches
// the flasher as one argument, unchanged, and no shell ever sees it.
//
// On Unix the arguments reach the flasher as a list. Windows hands a program
// one command line, which QProcess builds by quoting and the flasher's C
// runtime splits again: blanks, double quotes, backslashes before a quote or
// at the end, and whatever cmd.exe would take for an operator (& | < > ^ %
// !) must come back as typed. The test flasher records the arguments as its
// C runtime split them, losslessly (see test_flasher.cpp).
//
// Should a shell ever get hold of these texts, it finds only harmless
// stand-ins: PATH holds nothing but recorders named like the commands the
// texts name (shell scripts on Unix, batch files on Windows), and HOME is a
// scratch folder.

#include "FlashRun.h"
#include "FlasherPlacement.h"
#include "MainWindowProbe.h"
#include "TestFlasher.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

static const char SHELL_MADE[] = "made-by-a-shell";
static const QStringList STAND_INS{"rm",   "reboot", "id",     "touch",   "sh",
                                   "bash", "calc",   "whoami", "shutdown"};

// The file of the stand-in for command `name`: what a shell finds in PATH.
static QString standInFile(const QString &name)
{
#ifdef Q_OS_WIN
    return name + QStringLiteral(".cmd");
#else
    return name;
#endif
}

// Its contents: a recorder that notes the call, with its arguments, in `log`.
static QByteArray standInScript(const QString &name, const QString &log)
{
#ifdef Q_OS_WIN
    return QStringLiteral("@echo %1 %*>>\"%2\"\r\n")
            .arg(name, QDir::toNativeSeparators(log))
            .toLocal8Bit();
#else
    return QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\n").arg(name, log).toLocal8Bit();
#endif
}

class tst_UserInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void oneUnchangedArgument_data();
    void oneUnchangedArgument();

private:
    QStringList workFiles() const;

    QTemporaryDir m_sandbox;
    QString m_work; // the current folder: relative HEX paths are found here
    QString m_ranLog;
    QString m_homeCanary; // what "rm -rf ~" would take
    QByteArray m_savedPath;
    QByteArray m_savedHome;
    QString m_savedCurrent;
    std::unique_ptr<TestFlasher> m_script;
};

void tst_UserInput::initTestCase()
{
    QVERIFY(m_sandbox.isValid());
    const QDir sandbox(m_sandbox.path());
    QVERIFY(sandbox.mkpath(QStringLiteral("bin")) && sandbox.mkpath(QStringLiteral("home"))
            && sandbox.mkpath(QStringLiteral("work")));
    m_work = sandbox.filePath(QStringLiteral("work"));
    m_ranLog = sandbox.filePath(QStringLiteral("ran.log"));
    m_homeCanary = sandbox.filePath(QStringLiteral("home/canary"));
    QFile canary(m_homeCanary);
    QVERIFY(canary.open(QIODevice::WriteOnly));
    canary.close();
    for (const QString &name : STAND_INS) {
        QFile standIn(sandbox.filePath(QStringLiteral("bin/") + standInFile(name)));
        QVERIFY(standIn.open(QIODevice::WriteOnly));
        standIn.write(standInScript(name, m_ranLog));
        standIn.close();
        QVERIFY(standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    m_savedPath = qgetenv("PATH");
    m_savedHome = qgetenv("HOME");
    m_savedCurrent = QDir::currentPath();
    // The test flasher is linked statically on Windows, so it needs no PATH
    // to find DLLs.
    qputenv("PATH",
            QDir::toNativeSeparators(sandbox.filePath(QStringLiteral("bin"))).toLocal8Bit());
    qputenv("HOME", sandbox.filePath(QStringLiteral("home")).toLocal8Bit());
    QVERIFY(QDir::setCurrent(m_work));
}

void tst_UserInput::cleanupTestCase()
{
    if (!m_savedCurrent.isEmpty())
        QDir::setCurrent(m_savedCurrent);
    if (!m_savedPath.isNull())
        qputenv("PATH", m_savedPath);
    if (!m_savedHome.isNull())
        qputenv("HOME", m_savedHome);
}

void tst_UserInput::init()
{
    m_script = std::make_unique<TestFlasher>();
    QVERIFY(m_script->placed());
}

void tst_UserInput::cleanup()
{
    m_script.reset();
    for (const QString &name : workFiles())
        QFile::remove(QDir(m_work).filePath(name));
}

QStringList tst_UserInput::workFiles() const
{
    return QDir(m_work).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void tst_UserInput::oneUnchangedArgument_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("hexName"); // created in the current folder, given relative

    const QString fw = QStringLiteral("fw.hex");
    const QString shellMade = QString::fromLatin1(SHELL_MADE);
    // What a POSIX shell would act on.
    QTest::newRow("address ending a command") << "; rm -rf ~" << fw;
    QTest::newRow("address substituting a command") << "$(reboot)" << fw;
    QTest::newRow("address in backticks") << "`id`" << fw;
    QTest::newRow("address redirecting") << "10.0.0.1 > " + shellMade << fw;
    QTest::newRow("address chaining") << "10.0.0.1 && touch " + shellMade << fw;
    QTest::newRow("address with a quote") << "10.0.0.1' '-d" << fw;
    QTest::newRow("file substituting a command") << "10.0.0.1"
                                                 << "$(touch " + shellMade + ").hex";
    // What the flasher's own option parsing would act on.
    QTest::newRow("address like an option") << "-a" << fw;
    QTest::newRow("address asking for help") << "--help" << fw;
    QTest::newRow("file named like the debug option") << "10.0.0.1"
                                                      << "-d";
    QTest::newRow("file with a leading dash and a blank") << "10.0.0.1"
                                                          << "-d fw.hex";
    // Blanks, quotes and backslashes: what splitting a Windows command line
    // turns on.
    QTest::newRow("file with blanks") << "10.0.0.1"
                                      << "my firmware  v2.hex";
    QTest::newRow("address with a tab inside") << "10.0.0.1\t-d" << fw;
    QTest::newRow("address with double quotes") << "10.0.0.1\" \"-d" << fw;
    QTest::newRow("address of one double quote") << "\"" << fw;
    QTest::newRow("address quoted") << "\"10.0.0.1\"" << fw;
    QTest::newRow("address ending in a backslash") << "10.0.0.1\\" << fw;
    QTest::newRow("address with blanks ending in backslashes") << "C:\\my device\\\\" << fw;
    QTest::newRow("address with backslashes before a quote") << "a\\\\\"b \\\"c" << fw;
    QTest::newRow("address with a line feed inside") << "10.0.0.1\n-d" << fw;
    // What cmd.exe would act on: operators, escapes, variables.
    QTest::newRow("address with cmd operators")
            << "10.0.0.1 & whoami | calc > " + shellMade + " && shutdown /r" << fw;
    QTest::newRow("address with carets") << "^10.0.0.1^^ ^& calc" << fw;
    QTest::newRow("address with variables") << "%PATH% %~dp0 %1 !PATH!" << fw;
    QTest::newRow("file with cmd operators") << "10.0.0.1"
                                             << "fw & calc ^ 100% !x!.hex";
    QTest::newRow("file with a variable") << "10.0.0.1"
                                          << "%TEMP%.hex";
    // Letters beyond ASCII, also beyond the ANSI code page of a Western system.
    QTest::newRow("address with non-ASCII letters")
            << QString::fromUtf8("Pr\u00fcfstand \u6e29\u5ea6 \u00e9t\u00e9") << fw;
    QTest::newRow("file with non-ASCII letters")
            << "10.0.0.1" << QString::fromUtf8("Pr\u00fcfstand-\u6e29\u5ea6-\u00e9t\u00e9.hex");
#ifndef Q_OS_WIN
    // File names that Windows does not allow.
    QTest::newRow("file with a line feed inside") << "10.0.0.1"
                                                  << "fw\nsecond line.hex";
    QTest::newRow("file with double quotes") << "10.0.0.1"
                                             << "fw \"v2\".hex";
    QTest::newRow("file ending in a backslash") << "10.0.0.1"
                                                << "fw.hex\\";
#endif
}

void tst_UserInput::oneUnchangedArgument()
{
    QFETCH(QString, address);
    QFETCH(QString, hexName);

    QFile hex(QDir(m_work).filePath(hexName));
    QVERIFY2(hex.open(QIODevice::WriteOnly), qPrintable(hex.errorString()));
    hex.write(":00000001FF\n");
    hex.close();
    const QStringList filesBefore = workFiles();

    MainWindow w;
    MainWindowProbe p(w);
    p.ipEdit()->setText(address);
    p.hexFileEdit()->setText(hexName);
    QVERIFY(runToEnd(p));

    QCOMPARE(p.stage(), MainWindow::Stage::Done);
    QCOMPARE(m_script->recordedArgs(), (QStringList{"-a", address, "-p", "6234", "-f", hexName}));
    // Nothing ran the texts: no stand-in was called and no file appeared.
    QVERIFY2(!QFile::exists(m_ranLog), "a shell ran a command from the user's input");
    QCOMPARE(workFiles(), filesBefore);
    QVERIFY(QFile::exists(m_homeCanary));
}

PELLIX_TEST_MAIN(tst_UserInput)
#include "tst_userinput.moc"
