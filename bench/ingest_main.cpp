// One ingest measurement in a process of its own, so that its memory peak is
// its own: the real window, or the bare log that is its floor, takes a flood
// of debug output from the stand-in flasher beside this program.
//
//   pellix_bench_ingest --subject window|floor --lines N [--pane WxH]
//
// Prints one JSON object on standard output. A run whose log does not hold
// exactly the lines the flasher wrote is no measurement: it says why on
// standard error and exits with code 3.

#include "BareLog.h"
#include "DebugTrace.h"
#include "MainWindowProbe.h"
#include "ProcessMemory.h"
#include "TestMain.h"
#include "TickGaps.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextStream>

#include <cstdio>
#include <ctime>

#ifdef Q_OS_WIN
#    include <qt_windows.h>
#endif

namespace {

const char LINES_VARIABLE[] = "PELLIX_BENCH_LINES";
#ifdef Q_OS_WIN
const char FLASHER_NAME[] = "pellix_flash.exe";
#else
const char FLASHER_NAME[] = "pellix_flash";
#endif
const char TARGET_ADDRESS[] = "192.168.10.20";
const char BANNER_DONE[] = "=== Flash completed successfully ===";
const char BANNER_START[] = "=== Flash started";
const int EXIT_BROKEN = 3;

// What a run gives, whichever subject ran it.
struct Outcome
{
    qint64 wallNs = 0;
    // This process's processor time in the same span: unlike the wall time,
    // it hardly grows when other programs take turns on the processor.
    qint64 cpuNs = 0;
    qint64 baselineKiB = -1;
    qint64 peakKiB = -1;
    double largestGapMs = 0;
    int ticks = 0;
    int reads = 0;
    QSize paneSize;
    QStringList problems;
};

// The clock, the memory peak and the event loop's ticks, started together
// just before the run and stopped together at its end.
class Measurement
{
public:
    void start(Outcome &outcome)
    {
        ProcessMemory::resetPeak();
        outcome.baselineKiB = ProcessMemory::statusKiB("VmRSS");
        m_ticks.start();
        m_cpuStartNs = processorTimeNs();
        m_clock.start();
    }

    void stop(Outcome &outcome)
    {
        outcome.wallNs = m_clock.nsecsElapsed();
        outcome.cpuNs = processorTimeNs() - m_cpuStartNs;
        m_ticks.stop();
        outcome.peakKiB = ProcessMemory::statusKiB("VmHWM");
        outcome.largestGapMs = m_ticks.largestGapMs();
        outcome.ticks = m_ticks.ticks();
    }

private:
    static qint64 processorTimeNs()
    {
#ifdef Q_OS_WIN
        // Kernel and user time, in units of 100 ns.
        FILETIME creation, exit, kernel, user;
        if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user))
            return 0;
        const auto ticks = [](const FILETIME &time) {
            return (qint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
        };
        return (ticks(kernel) + ticks(user)) * 100;
#else
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
    }

    QElapsedTimer m_clock;
    TickGaps m_ticks;
    qint64 m_cpuStartNs = 0;
};

// The pane shows runs of blanks as one, as HTML does.
QString shown(const std::string &line)
{
    return QString::fromStdString(line).simplified();
}

QString blockText(const QTextDocument *document, int index)
{
    return document->findBlockByNumber(index).text();
}

void expectText(Outcome &outcome, const QTextDocument *document, int index, const QString &expected)
{
    const QString actual = blockText(document, index);
    if (actual != expected)
        outcome.problems << QStringLiteral("log line %1 is \"%2\", expected \"%3\"")
                                    .arg(index + 1)
                                    .arg(actual, expected);
}

void expectBlocks(Outcome &outcome, const QTextDocument *document, qsizetype expected)
{
    if (document->blockCount() != expected)
        outcome.problems << QStringLiteral("the log holds %1 lines, expected %2")
                                    .arg(document->blockCount())
                                    .arg(expected);
}

QString flasherPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(FLASHER_NAME);
}

Outcome runWindow(const debugtrace::Summary &trace, const QString &hexPath)
{
    Outcome outcome;
    MainWindow window;
    MainWindowProbe probe(window);
    probe.hexFileEdit()->setText(hexPath);
    probe.debugCheck()->setChecked(true);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        outcome.problems << QStringLiteral("the window was never shown");
        return outcome;
    }
    outcome.paneSize = probe.logView()->size();

    QProcess *process = probe.process();
    // Connected after the window's own slots, so these run after them.
    QObject::connect(process, &QProcess::readyRead, [&outcome] { ++outcome.reads; });
    Measurement measurement;
    QEventLoop loop;
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop,
                     [&] {
                         measurement.stop(outcome);
                         loop.quit();
                     });
    QObject::connect(process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        outcome.problems << QStringLiteral("the flasher could not be started");
        loop.quit();
    });
    measurement.start(outcome);
    probe.flashBtn()->click();
    loop.exec();
    if (!outcome.problems.isEmpty())
        return outcome;

    // Both banners, and every line but the progress lines between whole tens.
    const QTextDocument *document = probe.logView()->document();
    const qsizetype lines = qsizetype(trace.lines - trace.unloggedProgressLines);
    expectBlocks(outcome, document, lines + 2);
    if (!blockText(document, 0).startsWith(QLatin1String(BANNER_START)))
        outcome.problems << QStringLiteral("the log does not begin with the start banner");
    expectText(outcome, document, 1, shown(trace.firstLine));
    expectText(outcome, document, document->blockCount() - 2, shown(trace.lastLine));
    expectText(outcome, document, document->blockCount() - 1, QLatin1String(BANNER_DONE));
    if (probe.stage() != MainWindow::Stage::Done)
        outcome.problems << QStringLiteral("the run did not end in success");
    return outcome;
}

Outcome runFloor(const debugtrace::Summary &trace, const QString &hexPath, const QSize &paneSize)
{
    Outcome outcome;
    BareLog log(paneSize);
    log.view()->show();
    if (!QTest::qWaitForWindowExposed(log.view())) {
        outcome.problems << QStringLiteral("the log pane was never shown");
        return outcome;
    }
    outcome.paneSize = log.view()->size();

    QObject::connect(log.process(), &QProcess::readyRead, [&outcome] { ++outcome.reads; });
    Measurement measurement;
    QEventLoop loop;
    QObject::connect(&log, &BareLog::finished, &loop, [&] {
        measurement.stop(outcome);
        loop.quit();
    });
    QObject::connect(log.process(), &QProcess::errorOccurred, &loop,
                     [&](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         outcome.problems << QStringLiteral("the flasher could not be started");
                         loop.quit();
                     });
    measurement.start(outcome);
    // The window's command line for the same inputs.
    log.start(flasherPath(),
              {QStringLiteral("-a"), QLatin1String(TARGET_ADDRESS), QStringLiteral("-p"),
               QStringLiteral("6234"), QStringLiteral("-f"), hexPath, QStringLiteral("-d")});
    loop.exec();
    if (!outcome.problems.isEmpty())
        return outcome;

    const QTextDocument *document = log.view()->document();
    expectBlocks(outcome, document, qsizetype(trace.lines));
    expectText(outcome, document, 0, shown(trace.firstLine));
    expectText(outcome, document, document->blockCount() - 1, shown(trace.lastLine));
    return outcome;
}

QJsonObject report(const QString &subject, qsizetype lines, const Outcome &outcome)
{
    const double seconds = outcome.wallNs / 1e9;
    QJsonObject result{
            {QStringLiteral("subject"), subject},
            {QStringLiteral("lines"), double(lines)},
            {QStringLiteral("wallSeconds"), seconds},
            {QStringLiteral("usPerLine"), outcome.wallNs / 1e3 / double(lines)},
            {QStringLiteral("cpuUsPerLine"), outcome.cpuNs / 1e3 / double(lines)},
            {QStringLiteral("linesPerSecond"), double(lines) / seconds},
            {QStringLiteral("largestGapMs"), outcome.largestGapMs},
            {QStringLiteral("ticks"), outcome.ticks},
            {QStringLiteral("reads"), outcome.reads},
            {QStringLiteral("paneWidth"), outcome.paneSize.width()},
            {QStringLiteral("paneHeight"), outcome.paneSize.height()},
            // What was measured, for a conductor that runs it under an
            // emulator and so cannot tell from its own build.
            {QStringLiteral("qtVersion"), QString::fromLatin1(qVersion())},
            {QStringLiteral("compiler"),
             QStringLiteral(PELLIX_BENCH_COMPILER ", " PELLIX_BENCH_BUILD_TYPE " build")},
    };
    // Left out where the system cannot tell them; the report shows n/a.
    if (outcome.baselineKiB >= 0 && outcome.peakKiB >= 0) {
        result.insert(QStringLiteral("baselineKiB"), double(outcome.baselineKiB));
        result.insert(QStringLiteral("peakKiB"), double(outcome.peakKiB));
        result.insert(QStringLiteral("bytesPerLine"),
                      (outcome.peakKiB - outcome.baselineKiB) * 1024.0 / double(lines));
    }
    return result;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "pellix_bench_ingest: %s\n", qPrintable(message));
    return EXIT_BROKEN;
}

} // namespace

int main(int argc, char *argv[])
{
    // Under Wine the conductor's QT_ variables do not arrive: the offscreen
    // platform below, its fonts from the tests' variable.
    pellixPrepareWindowsProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("One log ingest measurement."));
    parser.addHelpOption();
    const QCommandLineOption subjectOption(QStringLiteral("subject"),
                                           QStringLiteral("window or floor"),
                                           QStringLiteral("subject"));
    const QCommandLineOption linesOption(QStringLiteral("lines"),
                                         QStringLiteral("lines the flasher writes"),
                                         QStringLiteral("count"));
    const QCommandLineOption paneOption(QStringLiteral("pane"),
                                        QStringLiteral("size of the bare log pane"),
                                        QStringLiteral("WxH"), QStringLiteral("600x280"));
    parser.addOptions({subjectOption, linesOption, paneOption});
    parser.process(app);

    const QString subject = parser.value(subjectOption);
    bool ok = false;
    const qsizetype lines = parser.value(linesOption).toLongLong(&ok);
    if (!ok || lines <= 0)
        return fail(QStringLiteral("--lines needs a positive count"));
    const QStringList pane = parser.value(paneOption).split(QLatin1Char('x'));
    const QSize paneSize(pane.value(0).toInt(), pane.value(1).toInt());
    if (paneSize.isEmpty())
        return fail(QStringLiteral("--pane needs a size such as 600x280"));
    if (!QFileInfo::exists(flasherPath()))
        return fail(QStringLiteral("no flasher at %1").arg(flasherPath()));

    // The flasher writes exactly what this computes: the expected log.
    const debugtrace::Summary trace = debugtrace::play(std::size_t(lines), [](const auto &) {});
    qputenv(LINES_VARIABLE, QByteArray::number(lines));

    // The window only tests that the firmware file exists; the flasher
    // ignores it.
    QTemporaryDir scratch;
    const QString hexPath = scratch.filePath(QStringLiteral("firmware.hex"));
    QFile hexFile(hexPath);
    if (!scratch.isValid() || !hexFile.open(QIODevice::WriteOnly)
        || hexFile.write(":00000001FF\n") < 0)
        return fail(QStringLiteral("cannot write %1").arg(hexPath));
    hexFile.close();

    Outcome outcome;
    if (subject == QLatin1String("window"))
        outcome = runWindow(trace, hexPath);
    else if (subject == QLatin1String("floor"))
        outcome = runFloor(trace, hexPath, paneSize);
    else
        return fail(QStringLiteral("--subject is window or floor"));
    if (!outcome.problems.isEmpty())
        return fail(subject + QStringLiteral(" run broken: ")
                    + outcome.problems.join(QStringLiteral("; ")));

    QTextStream(stdout)
            << QJsonDocument(report(subject, lines, outcome)).toJson(QJsonDocument::Compact)
            << '\n';
    return 0;
}
