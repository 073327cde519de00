// The benchmark's conductor: runs every measurement in a fresh process of its
// own, alternating the subjects that are compared, and writes the report.
//
//   pellix_bench [--doc docs/performance.md] [--quick] [--revision TEXT]
//                [--emulator COMMAND --programs FOLDER] [--title TEXT] [--writer TEXT]
//
// Prints the report (Markdown) on standard output and progress on standard
// error. A measurement that went wrong (a log that lost lines, a converter
// that wrote something else) stops the benchmark with exit code 1: its
// figures would mean nothing. Missed goals do not; they are only reported.
//
// With --emulator it runs the ingest and start-up programs in FOLDER, built
// for another system, through COMMAND (scripts/windows/root/wine.sh for the Windows
// build), and computes their figures the same way; the HEX reading, whose
// converters are this system's programs, is left out.

#include "ChildRun.h"
#include "HexImage.h"
#include "Machine.h"
#include "Report.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <utility>

namespace {

const int CHILD_TIMEOUT_MS = 20 * 60 * 1000;
const qsizetype WARM_UP_LINES = 2000;
const qsizetype HEX_IMAGE_BYTES = 16 * 1024 * 1024;
const quint32 HEX_SEED = 0x5eed1e55;

// How much is measured, and how often.
struct Plan
{
    QList<qsizetype> ingestLines{10000, 100000, 300000};
    // Fewer runs of the largest flood: each takes half a minute a subject.
    qsizetype manyLines = 300000;
    int runs = 5;
    int runsOfMany = 3;
    int startupRuns = 30;
    int hexRuns = 5;

    static Plan quick()
    {
        Plan plan;
        plan.ingestLines = {2000, 20000};
        plan.manyLines = 20000;
        plan.runs = 2;
        plan.runsOfMany = 2;
        plan.startupRuns = 5;
        plan.hexRuns = 2;
        return plan;
    }
};

// Where the measured programs are and what starts them: this program's own
// folder, directly, unless the command line says otherwise.
struct Programs
{
    QString folder;
    QString emulator;
};
Programs programs;

// Stops the benchmark: figures from a broken measurement would mislead.
class Broken
{
public:
    explicit Broken(QString why)
        : message(std::move(why))
    { }
    QString message;
};

void note(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

// A program of the benchmark, with the suffix its system gives programs
// (".exe" for a Windows build).
QString benchProgram(const char *name)
{
    const QString path = programs.folder + QLatin1Char('/') + QLatin1String(name);
    const QString windowsPath = path + QLatin1String(".exe");
    return !QFileInfo::exists(path) && QFileInfo::exists(windowsPath) ? windowsPath : path;
}

QProcessEnvironment headless()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// Runs a measured program, through the emulator if there is one. Either way
// the times are from the launch of the command to its end: under an emulator
// its start-up and shutdown are in them, as for a user of it.
ChildRun runOrStop(const QString &program, const QStringList &arguments)
{
    ChildRun run = programs.emulator.isEmpty()
            ? runChild(program, arguments, headless(), CHILD_TIMEOUT_MS)
            : runChild(programs.emulator, QStringList{program} + arguments, headless(),
                       CHILD_TIMEOUT_MS);
    if (!run.succeeded())
        throw Broken(run.failure());
    return run;
}

QJsonObject ingestRun(const QString &subject, qsizetype lines, const QString &pane)
{
    const ChildRun run = runOrStop(benchProgram("pellix_bench_ingest"),
                                   {QStringLiteral("--subject"), subject, QStringLiteral("--lines"),
                                    QString::number(lines), QStringLiteral("--pane"), pane});
    const QJsonObject result = QJsonDocument::fromJson(run.output.trimmed()).object();
    if (result.isEmpty())
        throw Broken(QStringLiteral("no result from the %1 run: %2")
                             .arg(subject, QString::fromLocal8Bit(run.output)));
    return result;
}

QString paneOf(const QJsonObject &windowRun)
{
    return QStringLiteral("%1x%2")
            .arg(windowRun.value(QLatin1String("paneWidth")).toInt())
            .arg(windowRun.value(QLatin1String("paneHeight")).toInt());
}

void measureIngest(const Plan &plan, BenchResults &results)
{
    // The first run after a build pays for cold caches; it is not counted.
    // It also tells the size of the window's log pane, the floor's size.
    note(QStringLiteral("ingest: warm-up, %1 lines").arg(WARM_UP_LINES));
    const QJsonObject warmUp =
            ingestRun(QStringLiteral("window"), WARM_UP_LINES, QStringLiteral("600x280"));
    const QString pane = paneOf(warmUp);
    ingestRun(QStringLiteral("floor"), WARM_UP_LINES, pane);
    // This program's compiler and Qt are not those of programs built for
    // another system: the measured programs name theirs.
    if (!programs.emulator.isEmpty()) {
        for (auto &[label, value] : results.machine) {
            if (label == QLatin1String("Compiler"))
                value = warmUp.value(QLatin1String("compiler")).toString();
            else if (label == QLatin1String("Qt"))
                value = warmUp.value(QLatin1String("qtVersion")).toString();
        }
    }

    for (const qsizetype lines : plan.ingestLines) {
        IngestSeries series;
        series.lines = lines;
        const int runs = lines >= plan.manyLines ? plan.runsOfMany : plan.runs;
        for (int run = 1; run <= runs; ++run) {
            series.window << ingestRun(QStringLiteral("window"), lines, pane);
            series.floor << ingestRun(QStringLiteral("floor"), lines, pane);
            note(QStringLiteral("ingest: %1 lines, run %2 of %3: window %4 s, floor %5 s "
                                "(load %6)")
                         .arg(lines)
                         .arg(run)
                         .arg(runs)
                         .arg(series.window.last().value(QLatin1String("wallSeconds")).toDouble(),
                              0, 'f', 2)
                         .arg(series.floor.last().value(QLatin1String("wallSeconds")).toDouble(), 0,
                              'f', 2)
                         .arg(Machine::loadAverage()));
        }
        results.ingest << series;
    }
}

// Launch to shown and launch to exit, in milliseconds.
QPair<double, double> startupRun(const char *program)
{
    const ChildRun run = runOrStop(benchProgram(program), {});
    const QList<QByteArray> words = run.output.trimmed().split(' ');
    bool ok = false;
    // The monotonic clock directly; under an emulator, whose monotonic clock
    // may run apart from this system's (Wine's by a steady offset), the
    // system clock both share.
    const bool direct = programs.emulator.isEmpty();
    const qint64 shownNs = words.value(direct ? 1 : 2).toLongLong(&ok);
    if (words.value(0) != "shown" || !ok)
        throw Broken(QStringLiteral("%1 did not say when its window was shown: %2")
                             .arg(QLatin1String(program), QString::fromLocal8Bit(run.output)));
    const qint64 launchNs = direct ? run.launchNs : run.launchSystemNs;
    return {(shownNs - launchNs) / 1e6, (run.endNs - run.launchNs) / 1e6};
}

void measureStartup(const Plan &plan, BenchResults &results)
{
    note(QStringLiteral("start-up: %1 launches each").arg(plan.startupRuns));
    startupRun("pellix_bench_startup_window");
    startupRun("pellix_bench_startup_bare");
    startupRun("pellix_bench_startup_text");
    StartupRuns &s = results.startup;
    for (int run = 0; run < plan.startupRuns; ++run) {
        const auto window = startupRun("pellix_bench_startup_window");
        s.windowShown << window.first;
        s.windowExit << window.second;
        const auto bare = startupRun("pellix_bench_startup_bare");
        s.bareShown << bare.first;
        s.bareExit << bare.second;
        const auto text = startupRun("pellix_bench_startup_text");
        s.textShown << text.first;
        s.textExit << text.second;
    }
}

void expectImage(const QString &path, const QByteArray &image, const QString &tool)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != image)
        throw Broken(QStringLiteral("%1 did not write the image the HEX file holds").arg(tool));
}

void measureHex(const Plan &plan, BenchResults &results)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw Broken(QStringLiteral("no scratch folder: %1").arg(scratch.errorString()));
    const QString hexPath = scratch.filePath(QStringLiteral("image.hex"));
    const QString binPath = scratch.filePath(QStringLiteral("image.bin"));
    QByteArray image;
    QString error;
    note(QStringLiteral("HEX reading: writing a %1 MiB image").arg(HEX_IMAGE_BYTES >> 20));
    if (!HexImage::write(hexPath, HEX_IMAGE_BYTES, HEX_SEED, &image, &error))
        throw Broken(error);

    HexRuns &hex = results.hex;
    hex.fileBytes = QFileInfo(hexPath).size();
    hex.imageBytes = image.size();

    struct Converter
    {
        HexTool tool;
        QString program;
        QStringList arguments;
    };
    QList<Converter> converters{
            {{QStringLiteral("pellix_hex"), QStringLiteral("pellix_bench_hexread IN OUT"), {}},
             benchProgram("pellix_bench_hexread"),
             {hexPath, binPath}},
            {{QStringLiteral("objcopy"), QStringLiteral("objcopy -I ihex -O binary IN OUT"), {}},
             QStandardPaths::findExecutable(QStringLiteral("objcopy")),
             {QStringLiteral("-I"), QStringLiteral("ihex"), QStringLiteral("-O"),
              QStringLiteral("binary"), hexPath, binPath}},
            {{QStringLiteral("srec_cat"), QStringLiteral("srec_cat IN -Intel -o OUT -Binary"), {}},
             QStandardPaths::findExecutable(QStringLiteral("srec_cat")),
             {hexPath, QStringLiteral("-Intel"), QStringLiteral("-o"), binPath,
              QStringLiteral("-Binary")}},
    };
    QStringList missing;
    for (qsizetype i = converters.size() - 1; i > 0; --i) {
        if (converters[i].program.isEmpty()) {
            missing.prepend(converters[i].tool.name);
            converters.removeAt(i);
        }
    }
    hex.missingTools = missing.join(QStringLiteral(", "));

    for (int run = 0; run <= plan.hexRuns; ++run) {
        for (Converter &converter : converters) {
            QFile::remove(binPath);
            const ChildRun child = runOrStop(converter.program, converter.arguments);
            // Run 0 warms the caches and checks that all write the same image.
            if (run == 0)
                expectImage(binPath, image, converter.tool.name);
            else
                converter.tool.seconds << child.seconds();
        }
    }
    for (const Converter &converter : converters)
        hex.tools << converter.tool;
}

// The emulator as the report names it: one of this source tree's by its path
// in the tree, since the report goes into the repository and must not carry
// the folders of the machine it was measured on.
QString emulatorName()
{
    if (!QDir::isAbsolutePath(programs.emulator))
        return programs.emulator;
    const QString inSource =
            QDir(QStringLiteral(PELLIX_BENCH_SOURCE_DIR)).relativeFilePath(programs.emulator);
    return inSource.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(inSource)
            ? programs.emulator
            : inSource;
}

// The emulator's name and version as it gives them, to name in the report.
QString emulatorVersion()
{
    const ChildRun run = runChild(programs.emulator, {QStringLiteral("--version")},
                                  QProcessEnvironment::systemEnvironment(), CHILD_TIMEOUT_MS);
    const QString version = QString::fromLocal8Bit(run.output).trimmed();
    return version.isEmpty() ? emulatorName()
                             : QStringLiteral("%1 (%2)").arg(version, emulatorName());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
            QStringLiteral("Measures log ingest, start-up and HEX reading, and reports them."));
    parser.addHelpOption();
    const QCommandLineOption docOption(QStringLiteral("doc"),
                                       QStringLiteral("Markdown file to put the report in"),
                                       QStringLiteral("file"));
    const QCommandLineOption quickOption(
            QStringLiteral("quick"),
            QStringLiteral("fewer and smaller runs, to try the benchmark itself"));
    const QCommandLineOption revisionOption(
            QStringLiteral("revision"),
            QStringLiteral("the source revision measured, to name in the report"),
            QStringLiteral("text"));
    const QCommandLineOption emulatorOption(
            QStringLiteral("emulator"),
            QStringLiteral("command that runs the measured programs (ingest and start-up only)"),
            QStringLiteral("command"));
    const QCommandLineOption programsOption(
            QStringLiteral("programs"),
            QStringLiteral("folder of the measured programs, if not this program's"),
            QStringLiteral("folder"));
    const QCommandLineOption titleOption(QStringLiteral("title"),
                                         QStringLiteral("heading of the report"),
                                         QStringLiteral("text"), QStringLiteral("Latest run"));
    const QCommandLineOption writerOption(
            QStringLiteral("writer"),
            QStringLiteral("what writes the report, named in the marks around it in --doc"),
            QStringLiteral("text"), QStringLiteral("scripts/bench.sh"));
    parser.addOptions({docOption, quickOption, revisionOption, emulatorOption, programsOption,
                       titleOption, writerOption});
    parser.process(app);
    programs.folder = parser.isSet(programsOption)
            ? QFileInfo(parser.value(programsOption)).absoluteFilePath()
            : QCoreApplication::applicationDirPath();
    programs.emulator = parser.value(emulatorOption);

    const Plan plan = parser.isSet(quickOption) ? Plan::quick() : Plan();
    BenchResults results;
    results.title = parser.value(titleOption);
    results.machine = Machine::describe();
    if (!programs.emulator.isEmpty())
        results.machine.append({QStringLiteral("Run through"), emulatorVersion()});
    if (parser.isSet(revisionOption))
        results.machine.append({QStringLiteral("Source"), parser.value(revisionOption)});
    results.loadBefore = Machine::loadAverage();
    note(QStringLiteral("load average before: %1").arg(results.loadBefore));
    QElapsedTimer clock;
    clock.start();
    try {
        measureIngest(plan, results);
        measureStartup(plan, results);
        if (programs.emulator.isEmpty())
            measureHex(plan, results);
    } catch (const Broken &broken) {
        note(QStringLiteral("pellix_bench: measurement broken, no report: %1").arg(broken.message));
        return 1;
    }
    results.loadAfter = Machine::loadAverage();
    results.minutes = clock.elapsed() / 60000.0;

    const QString report = Report::render(results);
    QTextStream(stdout) << report;
    if (parser.isSet(docOption)) {
        QString error;
        if (!Report::updateDocument(parser.value(docOption), report, parser.value(writerOption),
                                    &error)) {
            note(QStringLiteral("pellix_bench: cannot write %1: %2")
                         .arg(parser.value(docOption), error));
            return 1;
        }
        note(QStringLiteral("report written to %1").arg(parser.value(docOption)));
    }
    return 0;
}
