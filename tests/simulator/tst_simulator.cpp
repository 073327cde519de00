// The simulator as the front-end sees it: a program started with a command
// line and judged by its lines and its exit. These tests run it at pace 0.

#include "EmulatorNote.h"
#include "FileBytes.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Bounds a single wait on a child process, be it the simulator, objcopy or strace, so that one
// that never ends fails the test instead of blocking it.
const int RUN_TIMEOUT_MS = 30000;

QString simulator()
{
    return QStringLiteral(SIMULATOR_PATH);
}

QString sample(const char *name)
{
    return QStringLiteral(PELLIX_SOURCE_DIR "/examples/") + QLatin1String(name);
}

// The command line the front-end uses, with `file` for the HEX file.
QStringList runArgs(const QString &file)
{
    // The order matters to the tests that cut this list up: the address pair sits at 0 and 1, the
    // port pair at 2 and 3, the file pair at 4 and 5. So mid(0, 4) drops the file, and mid(2)
    // drops the address.
    return {QStringLiteral("-a"), QStringLiteral("192.168.10.20"),
            QStringLiteral("-p"), QStringLiteral("6234"),
            QStringLiteral("-f"), file};
}

// The test's own environment, at pace 0, without a fault or image left over
// from whoever started the tests, plus `extra` ("NAME=VALUE" each).
QProcessEnvironment simulatorEnvironment(const QStringList &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed rather than trusted to be unset: an inherited fault would change the outcome of a
    // run, and an inherited image path would make every run write there.
    env.remove(QStringLiteral("PELLIX_SIM_FAULT"));
    env.remove(QStringLiteral("PELLIX_SIM_FLASH_IMAGE"));
    env.insert(QStringLiteral("PELLIX_SIM_PACE"), QStringLiteral("0"));
    // Applied last, so a test can replace even the pace set above, as the rows with
    // PELLIX_SIM_PACE=fast and PELLIX_SIM_PACE=-1 do.
    for (const QString &pair : extra) {
        // Splits at the first equals sign only, so a value such as a file path may contain further
        // ones.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        env.insert(pair.left(eq), pair.mid(eq + 1));
    }
    return env;
}

// Trimming takes off the carriage return that ends a Windows line, and blank lines are dropped, so
// patterns ending in $ match and line counts agree on both systems. For example, "a\r\n\r\nb\n"
// becomes "a" and "b". Indentation is lost as well.
QStringList splitLines(const QByteArray &output)
{
    QStringList lines;
    for (const QString &piece : QString::fromLocal8Bit(output).split(QLatin1Char('\n'))) {
        const QString line = piece.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// What one finished run left behind. Check `finished` first: the other fields describe the
// simulator's own ending only if it is true.
struct Outcome
{
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QStringList lines;
};

// Runs the simulator to its end and collects everything it printed. A fault that hangs would use
// up the whole timeout here, which is why faults() drives its own process.
Outcome runSimulator(const QStringList &args, const QStringList &env = {})
{
    QProcess process;
    process.setProcessEnvironment(simulatorEnvironment(env));
    // Standard error is merged into standard output, so error lines are seen in sequence with the
    // progress lines and count towards the number of lines.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(simulator(), args);
    Outcome out;
    // False after a timeout, but also when the program could not be started at all.
    out.finished = process.waitForFinished(RUN_TIMEOUT_MS);
    if (!out.finished)
        process.kill();
    out.status = process.exitStatus();
    out.exitCode = process.exitCode();
    out.lines = splitLines(process.readAll());
    return out;
}

// Whether `patterns` match `lines` one after the other from `from` on.
bool matchesFrom(const QStringList &lines, qsizetype from, const QStringList &patterns)
{
    // A negative start is an expected input: faults() passes the number of lines minus the number
    // of patterns, which is -1 for one line and two patterns. Too little output is then a plain
    // mismatch.
    if (from < 0 || from + patterns.size() > lines.size())
        return false;
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        // A pattern matches anywhere in a line unless it has its own anchors. Those that start
        // with ^ but lack $ leave the rest of the line open.
        if (!QRegularExpression(patterns[i]).match(lines[from + i]).hasMatch())
            return false;
    }
    return true;
}

// Tries each line as the start of the run, so the patterns must match neighbouring lines, not
// merely lines in the right order.
bool containsSequence(const QStringList &lines, const QStringList &patterns)
{
    for (qsizetype from = 0; from < lines.size(); ++from) {
        if (matchesFrom(lines, from, patterns))
            return true;
    }
    // Reached with no patterns only if there are no lines either; an empty list of patterns counts
    // as found in both cases.
    return patterns.isEmpty();
}

} // namespace

// Each test starts the simulator as a separate process and judges it from outside. Most go through
// runSimulator(), which yields an Outcome; faults() and opensNoSocket() run a QProcess themselves,
// since one has to watch a hanging program and the other puts strace in front. The _data()
// functions fill the tables that Qt Test feeds to the test of the same name, one call per row. The
// tests share no state, so they do not depend on their order.
class tst_Simulator : public QObject
{
    Q_OBJECT

private slots:
    void usageErrors_data();
    void usageErrors();
    void informationalOptions_data();
    void informationalOptions();
    void hexErrors_data();
    void hexErrors();
    void faults_data();
    void faults();
    void flashImageMatchesObjcopy_data();
    void flashImageMatchesObjcopy();
    void debugAddsOnlyTimestampedTraceLines();
    void opensNoSocket();
};

// Each row breaks one thing in an otherwise complete call, except the first, which gives nothing
// at all. The `message` column is only a part of the expected line, which usageErrors() looks for
// after the "error: " prefix.
void tst_Simulator::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QString>("message");

    const QString file = sample("small.hex");
    const QStringList good = runArgs(file);
    // The same list as runArgs() with only the address exchanged, so that nothing else can be the
    // reason for the refusal.
    const auto withAddress = [&file](const char *address) {
        return QStringList{QStringLiteral("-a"),   QLatin1String(address), QStringLiteral("-p"),
                           QStringLiteral("6234"), QStringLiteral("-f"),   file};
    };
    const auto withPort = [&file](const char *port) {
        return QStringList{QStringLiteral("-a"), QStringLiteral("192.168.10.20"),
                           QStringLiteral("-p"), QLatin1String(port),
                           QStringLiteral("-f"), file};
    };

    // With all three options absent, the address is the one that has to be reported.
    QTest::newRow("no arguments") << QStringList() << QStringList()
                                  << QStringLiteral("missing option -a");
    QTest::newRow("no port") << QStringList{QStringLiteral("-a"), QStringLiteral("10.0.0.1"),
                                            QStringLiteral("-f"), file}
                             << QStringList() << QStringLiteral("missing option -p");
    QTest::newRow("no file") << good.mid(0, 4) << QStringList()
                             << QStringLiteral("missing option -f");
    QTest::newRow("unknown option") << good + QStringList{QStringLiteral("-x")} << QStringList()
                                    << QStringLiteral("unknown option '-x'");
    QTest::newRow("stray argument") << good + QStringList{QStringLiteral("extra")} << QStringList()
                                    << QStringLiteral("unexpected argument 'extra'");
    // The leading address pair is cut off and a bare -a put at the very end, where no argument
    // follows it. Appending it to the full list would give the option twice and blur which error
    // is meant.
    QTest::newRow("address without a value")
            << good.mid(2) + QStringList{QStringLiteral("-a")} << QStringList()
            << QStringLiteral("option -a needs a value");
    // The -f that follows must be seen as the next option and not be swallowed as the port's
    // value.
    QTest::newRow("port followed by an option")
            << QStringList{QStringLiteral("-a"), QStringLiteral("10.0.0.1"), QStringLiteral("-p"),
                           QStringLiteral("-f"), file}
            << QStringList() << QStringLiteral("option -p needs a value");
    QTest::newRow("option twice") << good + good.mid(0, 2) << QStringList()
                                  << QStringLiteral("option -a given twice");
    // 0 and 65536 are the nearest values on either side of the range 1 to 65535, so an off-by-one
    // in the range check shows up here.
    QTest::newRow("port 0") << withPort("0") << QStringList() << QStringLiteral("bad port '0'");
    QTest::newRow("port 65536") << withPort("65536") << QStringList()
                                << QStringLiteral("bad port '65536'");
    QTest::newRow("port abc") << withPort("abc") << QStringList()
                              << QStringLiteral("bad port 'abc'");
    QTest::newRow("address 1.2.3")
            << withAddress("1.2.3") << QStringList() << QStringLiteral("bad address '1.2.3'");
    QTest::newRow("address 256.1.1.1") << withAddress("256.1.1.1") << QStringList()
                                       << QStringLiteral("bad address '256.1.1.1'");
    QTest::newRow("address a.b.c.d")
            << withAddress("a.b.c.d") << QStringList() << QStringLiteral("bad address 'a.b.c.d'");
    QTest::newRow("address 1.2.3.4.5") << withAddress("1.2.3.4.5") << QStringList()
                                       << QStringLiteral("bad address '1.2.3.4.5'");
    // Some parsers read a leading zero as octal, which would turn 010 into 8 and address another
    // device; the simulator has to refuse the form.
    QTest::newRow("address with a leading zero") << withAddress("192.168.010.20") << QStringList()
                                                 << QStringLiteral("bad address '192.168.010.20'");
    QTest::newRow("host name") << withAddress("device.local") << QStringList()
                               << QStringLiteral("bad address 'device.local'");
    QTest::newRow("pace not a number")
            << good << QStringList{QStringLiteral("PELLIX_SIM_PACE=fast")}
            << QStringLiteral("PELLIX_SIM_PACE='fast'");
    QTest::newRow("negative pace") << good << QStringList{QStringLiteral("PELLIX_SIM_PACE=-1")}
                                   << QStringLiteral("PELLIX_SIM_PACE='-1'");
    QTest::newRow("unknown fault") << good << QStringList{QStringLiteral("PELLIX_SIM_FAULT=melt")}
                                   << QStringLiteral("unknown fault");
    // Blocks are counted from 1, so 0 is rejected as a malformed fault and not as a block outside
    // the image.
    QTest::newRow("write-fail at block 0")
            << good << QStringList{QStringLiteral("PELLIX_SIM_FAULT=write-fail:0")}
            << QStringLiteral("expected write-fail:BLOCK");
    // Ties this row to the sample: small.hex makes 10 blocks, and 11 is the first number past
    // them. A change to the sample's size has to be followed here.
    QTest::newRow("write-fail beyond the image")
            << good << QStringList{QStringLiteral("PELLIX_SIM_FAULT=write-fail:11")}
            << QStringLiteral("the image has only 10 blocks");
    QTest::newRow("hang after no known step")
            << good << QStringList{QStringLiteral("PELLIX_SIM_FAULT=hang:later")}
            << QStringLiteral("expected hang:STEP");
}

void tst_Simulator::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, env);
    QFETCH(QString, message);

    const Outcome out = runSimulator(args, env);
    QVERIFY(out.finished);
    QCOMPARE(out.status, QProcess::NormalExit);
    QCOMPARE(out.exitCode, 2);
    // Has to come before lines[0] is used: QCOMPARE leaves the function on a mismatch, so empty
    // output fails here instead of indexing an empty list.
    QCOMPARE(out.lines.size(), 1);
    QVERIFY2(out.lines[0].startsWith(QLatin1String("error: ")), qPrintable(out.lines[0]));
    QVERIFY2(out.lines[0].contains(message), qPrintable(out.lines[0]));
}

void tst_Simulator::informationalOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("mustContain");

    QTest::newRow("--version") << QStringList{QStringLiteral("--version")}
                               << QStringList{QStringLiteral("pellix_flash " PELLIX_VERSION)};
    // The bad option comes first on purpose: help must still be given, with exit code 0, where -x
    // on its own is a usage error with exit code 2.
    QTest::newRow("--help, even after a bad option")
            << QStringList{QStringLiteral("-x"), QStringLiteral("--help")}
            << QStringList{QStringLiteral("Usage: pellix_flash -a ADDRESS -p PORT -f FILE [-d]"),
                           QStringLiteral("PELLIX_SIM_PACE"), QStringLiteral("PELLIX_SIM_FAULT"),
                           QStringLiteral("PELLIX_SIM_FLASH_IMAGE")};
}

void tst_Simulator::informationalOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, mustContain);

    const Outcome out = runSimulator(args);
    QVERIFY(out.finished);
    QCOMPARE(out.exitCode, 0);
    const QString text = out.lines.join(QLatin1Char('\n'));
    for (const QString &part : mustContain)
        QVERIFY2(text.contains(part), qPrintable(part));
}

void tst_Simulator::hexErrors_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    const QString bad = sample("bad-checksum.hex");
    // The message names the file exactly as it was passed, then the number of the offending line,
    // here 4.
    QTest::newRow("bad checksum sample")
            << bad << QStringLiteral("error: %1:4: checksum is 0xF5, should be 0xF4").arg(bad);
    const QString dir = QStringLiteral(PELLIX_SOURCE_DIR "/examples");
    QTest::newRow("directory") << dir << QStringLiteral("error: %1: is a directory").arg(dir);
    // The expected text stops after "cannot open: " because the reason that follows comes from the
    // system and differs between platforms; hexErrors() therefore compares only the beginning.
    const QString missing = sample("no-such-file.hex");
    QTest::newRow("missing file") << missing
                                  << QStringLiteral("error: %1: cannot open: ").arg(missing);
}

// A bad file is refused before anything happens: its one line and nothing else.
void tst_Simulator::hexErrors()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);

    const Outcome out = runSimulator(runArgs(file));
    QVERIFY(out.finished);
    QCOMPARE(out.status, QProcess::NormalExit);
    // 3 stands for a refused file, as distinct from 2 for a bad command line and 1 for a flash
    // that failed on the way.
    QCOMPARE(out.exitCode, 3);
    QCOMPARE(out.lines.size(), 1);
    QVERIFY2(out.lines[0].startsWith(expected), qPrintable(out.lines[0]));
}

// The rows all flash app-64k.hex, and their numbers follow from it. 63296 bytes are 247 full
// blocks of 256 and one of 64, hence 248 blocks. 16 pages over 0x10000 to 0x1FFFF are 0x1000 each,
// so page 9 starts at 0x10000 + 8 * 0x1000 = 0x18000. Another sample would change nearly every
// pattern.
void tst_Simulator::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("outcome"); // "exit N", "crash" or "hang"
    QTest::addColumn<QStringList>("tail"); // patterns of the last lines
    QTest::addColumn<QStringList>("along"); // patterns of consecutive lines somewhere

    const QStringList success{QStringLiteral("^Start application at 0x000100C1$"),
                              QStringLiteral("^Flash complete: 63296 bytes written and verified$")};

    // Passes the fault variable with an empty value and expects an ordinary successful run.
    QTest::newRow("none") << QString() << QStringLiteral("exit 0") << success
                          << QStringList{QStringLiteral("^Waiting for bootloader on "),
                                         QStringLiteral("^Bootloader 2\\.4\\.1 ready ")};
    QTest::newRow("no-bootloader")
            << QStringLiteral("no-bootloader") << QStringLiteral("exit 1")
            << QStringList{QStringLiteral("^No answer yet, still waiting for bootloader \\(attempt "
                                          "7 of 8\\)$"),
                           QStringLiteral(
                                   "^error: the bootloader did not answer after 8 attempts$")}
            << QStringList();
    // The waiting line for attempt 4 must be followed directly by the ready line, and the run must
    // then end like one without a fault.
    QTest::newRow("slow-bootloader")
            << QStringLiteral("slow-bootloader") << QStringLiteral("exit 0") << success
            << QStringList{QStringLiteral("^No answer yet, still waiting for bootloader \\(attempt "
                                          "4 of 8\\)$"),
                           QStringLiteral("^Bootloader 2\\.4\\.1 ready ")};
    QTest::newRow("erase-fail")
            << QStringLiteral("erase-fail") << QStringLiteral("exit 1")
            << QStringList{QStringLiteral("^Erase flash: 16 pages, 0x00010000 to 0x0001FFFF$"),
                           QStringLiteral("^error: erase failed at page 9 of 16 \\(0x00018000\\)$")}
            << QStringList();
    // Block 3 starts two blocks in, at 0x10000 + 2 * 0x100 = 0x10200. The last progress line
    // before it is still the one for block 1, at 0 percent.
    QTest::newRow("write-fail:3")
            << QStringLiteral("write-fail:3") << QStringLiteral("exit 1")
            << QStringList{QStringLiteral("^programming: 1/248 \\(0%\\)$"),
                           QStringLiteral(
                                   "^error: write failed at block 3 of 248 \\(0x00010200\\)$")}
            << QStringList();
    // Address and byte values are matched by shape only; that programming had reached 248 of 248
    // is checked through `along`.
    QTest::newRow("verify-fail")
            << QStringLiteral("verify-fail") << QStringLiteral("exit 1")
            << QStringList{QStringLiteral("^Verifying 248 blocks \\.\\.\\.$"),
                           QStringLiteral("^error: verification failed at 0x[0-9A-F]{8}: wrote "
                                          "0x[0-9A-F]{2}, read back 0x[0-9A-F]{2}$")}
            << QStringList{QStringLiteral("^programming: 248/248 \\(100%\\)$")};
    // 124 of 248 is exactly half. As the last line of the output, it also shows that nothing was
    // printed after the crash.
    QTest::newRow("crash") << QStringLiteral("crash") << QStringLiteral("crash")
                           << QStringList{QStringLiteral("^programming: 124/248 \\(50%\\)$")}
                           << QStringList();
    QTest::newRow("hang:erase")
            << QStringLiteral("hang:erase") << QStringLiteral("hang")
            << QStringList{QStringLiteral("^Erased 16 pages$"),
                           QStringLiteral("^Simulated fault: hanging after the erase step")}
            << QStringList();
}

void tst_Simulator::faults()
{
    QFETCH(QString, fault);
    QFETCH(QString, outcome);
    QFETCH(QStringList, tail);
    QFETCH(QStringList, along);

    QProcess process;
    process.setProcessEnvironment(
            simulatorEnvironment({QStringLiteral("PELLIX_SIM_FAULT=") + fault}));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(simulator(), runArgs(sample("app-64k.hex")));
    QByteArray output;

    if (outcome == QLatin1String("hang")) {
        // The macro evaluates this expression again and again, so each read has to be added to
        // `output`: the sentence may arrive in pieces, and bytes once read are gone from the
        // process.
        QTRY_VERIFY_WITH_TIMEOUT((output += process.readAll()).contains("Simulated fault: hanging"),
                                 RUN_TIMEOUT_MS);
        // Still there a while later, and silent.
        QVERIFY(!process.waitForFinished(300));
        QCOMPARE(process.state(), QProcess::Running);
        // Ended by the test itself, then waited for, so that the readAll() below gets whatever was
        // still in the pipe. Any line printed after the hang message would shift the tail and fail
        // the match.
        process.kill();
        QVERIFY(process.waitForFinished(RUN_TIMEOUT_MS));
    } else {
        QVERIFY(process.waitForFinished(RUN_TIMEOUT_MS));
        if (outcome == QLatin1String("crash")) {
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        } else {
            // Checked before the exit code, which means nothing after a crash.
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(QStringLiteral("exit %1").arg(process.exitCode()), outcome);
        }
    }
    // Adds to what the hang branch has already read; for the other outcomes this is the whole
    // output.
    output += process.readAll();
    // Done before the output is split, because the tail patterns have to match the very last
    // lines.
    if (outcome == QLatin1String("crash"))
        output = EmulatorNote::removed(output);

    const QStringList lines = splitLines(output);
    // On failure the message shows one line more than the tail covers: with 10 lines and 2
    // patterns, matching starts at index 8 and printing at 7.
    QVERIFY2(matchesFrom(lines, lines.size() - tail.size(), tail),
             qPrintable(lines.mid(lines.size() - tail.size() - 1).join(QLatin1Char('\n'))));
    QVERIFY2(containsSequence(lines, along), qPrintable(along.join(QLatin1Char('\n'))));
}

void tst_Simulator::flashImageMatchesObjcopy_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("small.hex") << sample("small.hex");
    QTest::newRow("app-64k.hex") << sample("app-64k.hex");
}

// What the simulated device holds after a run is the file as objcopy reads it.
// A build for another system makes the objcopy images when it is built
// (OBJCOPY_REFERENCE_DIR), since its tests cannot run the host's objcopy.
void tst_Simulator::flashImageMatchesObjcopy()
{
    QFETCH(QString, file);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString simImage = dir.filePath(QStringLiteral("simulated.bin"));
#ifdef OBJCOPY_REFERENCE_DIR
    // The reference is found by the sample's name without its last suffix: app-64k.hex is compared
    // with app-64k.bin.
    const QString reference = QStringLiteral(OBJCOPY_REFERENCE_DIR "/")
            + QFileInfo(file).completeBaseName() + QStringLiteral(".bin");
#else
    const QString reference = dir.filePath(QStringLiteral("objcopy.bin"));
    const QString objcopy = QStandardPaths::findExecutable(QStringLiteral("objcopy"));
    if (objcopy.isEmpty())
        QSKIP("objcopy (binutils) is not installed");
#endif

    const Outcome out =
            runSimulator(runArgs(file), {QStringLiteral("PELLIX_SIM_FLASH_IMAGE=") + simImage});
    QVERIFY(out.finished);
    QCOMPARE(out.exitCode, 0);

#ifndef OBJCOPY_REFERENCE_DIR
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    // Without --gap-fill objcopy fills the gaps between data records with zeros. With 0xff, the
    // simulated image must hold the value of erased flash wherever the file gives no data.
    tool.start(objcopy,
               {QStringLiteral("-I"), QStringLiteral("ihex"), QStringLiteral("-O"),
                QStringLiteral("binary"), QStringLiteral("--gap-fill"), QStringLiteral("0xff"),
                file, reference});
    QVERIFY(tool.waitForFinished(RUN_TIMEOUT_MS));
    QVERIFY2(tool.exitCode() == 0, tool.readAll().constData());
#endif

    const QByteArray expected = fileBytes(reference);
    // Checked by itself, since two empty arrays would compare equal and pass the test without any
    // image.
    QVERIFY2(!expected.isEmpty(), qPrintable(reference));
    QCOMPARE(fileBytes(simImage), expected);
}

// Debug mode only adds trace lines, each starting with the time of day, so
// it cannot move the front-end to another stage.
void tst_Simulator::debugAddsOnlyTimestampedTraceLines()
{
    const QStringList args = runArgs(sample("app-64k.hex"));
    const Outcome plain = runSimulator(args);
    const Outcome debug = runSimulator(args + QStringList{QStringLiteral("-d")});
    QVERIFY(plain.finished && debug.finished);
    QCOMPARE(plain.exitCode, 0);
    QCOMPARE(debug.exitCode, 0);

    // Accepts a time with milliseconds, the protocol, and an optional direction sign, as in
    // "12:34:56.789 UDP > ".
    static const QRegularExpression traceLine(
            QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d{3} (HTTP|UDP) +[<>]? )"));
    QStringList rest;
    QSet<QString> kinds;
    for (const QString &line : debug.lines) {
        const QRegularExpressionMatch m = traceLine.match(line);
        // The time and the blank after it take 13 characters; what remains is reduced to single
        // blanks, so that "HTTP > " and "UDP  > " become "HTTP >" and "UDP >". A trace line
        // without a sign gives the bare protocol.
        if (m.hasMatch())
            kinds << m.captured(0).mid(13).simplified();
        else
            rest << line;
    }
    // Compares content and order, so the ordinary lines must be identical in both runs, which
    // rules out anything in them that varies from run to run.
    QCOMPARE(rest, plain.lines);
    // The comparison above would also hold if -d did nothing; requiring each kind of trace line
    // shows that debug mode was really on.
    for (const char *kind : {"HTTP >", "HTTP <", "UDP >", "UDP <", "UDP"})
        QVERIFY2(kinds.contains(QLatin1String(kind)), kind);
}

#ifdef Q_OS_WIN
// The DLLs a Windows program imports, lower-cased, read from its import
// directory; empty if the file is no 64-bit Windows program.
static QStringList importedDlls(const QByteArray &exe)
{
    // Reads past the end give 0 instead of failing, so a truncated file runs into the checks below
    // and not into an out-of-range access here.
    const auto u16 = [&exe](qsizetype at) {
        return at + 2 <= exe.size() ? quint16(quint8(exe[at]) | quint8(exe[at + 1]) << 8) : 0;
    };
    const auto u32 = [&u16](qsizetype at) {
        return quint32(u16(at)) | quint32(u16(at + 2)) << 16;
    };
    // The DOS header keeps the offset of the PE header at 0x3c. After the 4-byte signature come 20
    // bytes of COFF header, with the section count at pe + 6 and the optional header's size at pe
    // + 20, so the optional header begins at pe + 24.
    const qsizetype pe = u32(0x3c);
    if (exe.mid(pe, 4) != QByteArray("PE\0\0", 4))
        return {};
    const int sections = u16(pe + 6);
    const qsizetype optional = pe + 24;
    if (u16(optional) != 0x20b) // PE32+
        return {};
    // In PE32+ the data directories start 112 bytes into the optional header and take 8 bytes
    // each; the import table is the second.
    const quint32 importRva = u32(optional + 112 + 8); // data directory 1
    const qsizetype sectionTable = optional + u16(pe + 20);
    // Turns an address in the loaded image into an offset in the file, through the section that
    // covers it. For a section loaded at 0x3000 and stored at 0x1E00, address 0x3120 lies at
    // 0x1F20. The result is -1 if no section covers the address.
    const auto offsetOf = [&](quint32 rva) -> qsizetype {
        for (int i = 0; i < sections; ++i) {
            const qsizetype h = sectionTable + 40 * i;
            const quint32 start = u32(h + 12);
            if (rva >= start && rva < start + qMax(u32(h + 8), u32(h + 16)))
                return qsizetype(rva - start + u32(h + 20));
        }
        return -1;
    };
    QStringList dlls;
    // Import descriptors are 20 bytes each, with the address of the DLL's name at offset 12; an
    // entry whose name address is zero ends the list.
    for (qsizetype d = offsetOf(importRva); d >= 0 && d + 20 <= exe.size(); d += 20) {
        const quint32 nameRva = u32(d + 12);
        if (nameRva == 0)
            break;
        const qsizetype name = offsetOf(nameRva);
        // Gives up the whole list rather than return part of it, so the caller's check for
        // kernel32.dll fails instead of judging an incomplete list.
        if (name < 0)
            return {};
        dlls << QString::fromLatin1(exe.constData() + name).toLower();
    }
    return dlls;
}
#endif

// Whatever address it is given, the simulator makes no network call at all.
// On Linux strace watches its system calls. A Windows program reaches the
// network only through Windows' socket and internet DLLs: the simulator
// imports none of them.
void tst_Simulator::opensNoSocket()
{
#ifdef Q_OS_WIN
    const QStringList dlls = importedDlls(fileBytes(simulator()));
    qInfo("the simulator imports %s", qPrintable(dlls.join(QLatin1String(", "))));
    // An empty list would pass every check below; a Windows program that was read properly shows
    // at least this import.
    QVERIFY(dlls.contains(QLatin1String("kernel32.dll")));
    for (const char *network :
         {"ws2_32.dll", "wsock32.dll", "mswsock.dll", "winhttp.dll", "wininet.dll", "urlmon.dll",
          "iphlpapi.dll", "dnsapi.dll", "winsock.dll", "websocket.dll"})
        QVERIFY2(!dlls.contains(QLatin1String(network)), network);
    return;
#endif
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("trace.log"));
    const QString file = sample("app-64k.hex");

    // Opening files is traced too: the HEX file's open in the log shows that
    // tracing worked, so an empty list of network calls means something.
    QProcess process;
    process.setProcessEnvironment(simulatorEnvironment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -f follows child processes and threads too, and -o keeps the trace apart from the
    // simulator's own output. The -d at the end belongs to the simulator: its debug mode, which
    // prints HTTP and UDP traffic, is the run to watch.
    process.start(strace,
                  QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"),
                              QStringLiteral("trace=network,openat,open"), QStringLiteral("-o"),
                              log, simulator()}
                          + runArgs(file) + QStringList{QStringLiteral("-d")});
    QVERIFY(process.waitForFinished(RUN_TIMEOUT_MS));
    const QByteArray output = process.readAll();
    // Where the system forbids tracing, strace itself fails and names ptrace. That says nothing
    // about the simulator, so the test is skipped; any other failure is caught by the exit code
    // check below.
    if (process.exitCode() != 0 && output.contains("ptrace"))
        QSKIP(qPrintable(QStringLiteral("strace cannot trace here: ")
                         + QString::fromLocal8Bit(output).trimmed()));
    QCOMPARE(process.exitCode(), 0);

    // Takes the system call's name from after the process number that -f may put in front: "4711
    // openat(AT_FDCWD, ..." gives "openat". Lines that do not begin with a call, such as "4711 +++
    // exited with 0 +++", do not match and are passed over.
    static const QRegularExpression call(QStringLiteral(R"(^(?:\[pid +\d+\] |\d+ +)?(\w+)\()"));
    bool sawHexFile = false;
    QStringList networkCalls;
    for (const QString &line : QString::fromLocal8Bit(fileBytes(log)).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = call.match(line);
        if (!m.hasMatch())
            continue;
        // The strace filter lets through only file opens and network calls, so whatever is not an
        // open is a network call and needs no list of names here.
        if (m.captured(1) == QLatin1String("openat") || m.captured(1) == QLatin1String("open"))
            sawHexFile = sawHexFile || line.contains(file);
        else
            networkCalls << line;
    }
    QVERIFY2(sawHexFile, "strace did not record the HEX file being opened");
    QCOMPARE(networkCalls, QStringList());
}

PELLIX_TEST_MAIN(tst_Simulator)
#include "tst_simulator.moc"
