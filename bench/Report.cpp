/*
 * Turns the benchmark's results into a Markdown section and places it in a document. render()
 * writes the sections in a fixed order, working out medians and ratios on the way, and leaves out
 * rows or sections that have no runs. The order of the lists matters: growth compares the last
 * ingest series with the first, and the first HEX tool is the one the others are compared with.
 * updateDocument() then replaces the block between one writer's marks and keeps the text around
 * it.
 */
#include "Report.h"

#include "Stats.h"

#include <QFile>
#include <QLocale>
#include <QTextStream>

#include <cmath>

namespace Report {
namespace {

// updateDocument() finds the old block by the exact text of both marks. If the wording changes,
// blocks in existing documents are no longer found and a second one is appended. The writer's name
// is part of the mark, so several writers can each have a block in one document.
const char BEGIN_MARK[] = "<!-- %1 writes from here to the end mark; edits here are lost -->";
const char END_MARK[] = "<!-- end of what %1 writes -->";

// The goals the benchmark reports on. It never fails: a goal is met or missed.
const double INGEST_RATIO_GOAL = 0.9;
// The two ingest goals need a series of exactly this many lines; without one, their rows are left
// out.
const qsizetype INGEST_RATIO_LINES = 100000;
const double GROWTH_GOAL = 1.2;
const double STALL_GOAL_MS = 100;
const double STARTUP_RATIO_GOAL = 1.15;

QString number(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("n/a");
    // The fixed locale makes the report look the same on every machine: 100000 becomes "100,000",
    // with a point before decimals.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(value, 'f', decimals);
}

QString count(qsizetype value)
{
    return number(double(value), 0);
}

// A comparison with NaN is false, so a goal whose figure is "n/a" shows as a miss and not as a
// pass.
QString verdict(bool met)
{
    return met ? QStringLiteral("pass") : QStringLiteral("**miss**");
}

QList<double> values(const QList<QJsonObject> &runs, const char *key)
{
    QList<double> out;
    // A key that is missing or no number becomes NaN; the usual default of 0 would pass for a very
    // good measurement.
    for (const QJsonObject &run : runs)
        out << run.value(QLatin1String(key)).toDouble(std::nan(""));
    return out;
}

double median(const QList<QJsonObject> &runs, const char *key)
{
    return Stats::median(values(runs, key));
}

// Window over floor, run by run (each pair measured back to back), then the
// median: a slow minute on the machine affects both sides of a pair alike.
double pairedRatio(const IngestSeries &series, const char *key)
{
    // Runs are paired by position, so both lists must keep the order of measurement; a run without
    // a partner is left out. Windows of 9, 18 and 8 µs over floors of 10, 20 and 10 give 0.9, 0.9
    // and 0.8, so the result is 0.9 although the second pair was slow.
    QList<double> ratios;
    for (qsizetype i = 0; i < qMin(series.window.size(), series.floor.size()); ++i)
        ratios << series.window[i].value(QLatin1String(key)).toDouble(std::nan(""))
                        / series.floor[i].value(QLatin1String(key)).toDouble(std::nan(""));
    return Stats::median(ratios);
}

// The pointer leads into `results` and is valid only as long as its ingest list is unchanged. It
// is null if no series has this line count.
const IngestSeries *seriesOf(const BenchResults &results, qsizetype lines)
{
    for (const IngestSeries &series : results.ingest) {
        if (series.lines == lines)
            return &series;
    }
    return nullptr;
}

double growth(const BenchResults &results, bool window)
{
    if (results.ingest.size() < 2)
        return std::nan("");
    // The series must run from the fewest lines to the most. A median of 10 µs per line in the
    // first and 11 in the last gives 1.1; a value near 1 means that the cost of a line does not
    // depend on the log's length. Runs of different series have no partners, so here medians are
    // divided, not pairs.
    const IngestSeries &first = results.ingest.first();
    const IngestSeries &last = results.ingest.last();
    return window ? median(last.window, "usPerLine") / median(first.window, "usPerLine")
                  : median(last.floor, "usPerLine") / median(first.floor, "usPerLine");
}

double hexMegabytesPerSecond(const HexRuns &hex, const HexTool &tool)
{
    // The speed counts bytes of HEX text, not of the image, in units of a million: 45,000,000
    // bytes in a median of 0.5 s are 90 MB/s.
    return hex.fileBytes / 1e6 / Stats::median(tool.seconds);
}

void machineSection(QTextStream &out, const BenchResults &results)
{
    out << "| Machine | |\n|---|---|\n";
    for (const auto &[label, value] : results.machine)
        out << "| " << label << " | " << value << " |\n";
    out << "| Load average (1, 5, 15 min) | " << results.loadBefore << " at the start, "
        << results.loadAfter << " at the end |\n";
    out << "| Duration | " << number(results.minutes, 1) << " min |\n\n";
}

void targetsSection(QTextStream &out, const BenchResults &results)
{
    out << "### Targets\n\n| Goal | Measured | Target | Result |\n|---|---|---|---|\n";
    if (const IngestSeries *series = seriesOf(results, INGEST_RATIO_LINES)) {
        const double ratio = pairedRatio(*series, "usPerLine");
        out << "| Ingest, window / floor at " << count(INGEST_RATIO_LINES) << " lines | "
            << number(ratio, 2) << " | ≤ " << number(INGEST_RATIO_GOAL, 2) << " | "
            << verdict(ratio <= INGEST_RATIO_GOAL) << " |\n";
        // The stall is judged by its median, so one disturbed run does not decide the goal; the
        // worst run is shown in the ingest table.
        const double stall = median(series->window, "largestGapMs");
        out << "| Largest stall of a 10 ms timer, window, " << count(INGEST_RATIO_LINES)
            << " lines (median of runs) | " << number(stall, 0) << " ms | ≤ "
            << number(STALL_GOAL_MS, 0) << " ms | " << verdict(stall <= STALL_GOAL_MS) << " |\n";
    }
    // Growth needs two series to compare. The span names the larger count first, in the order of
    // the division.
    if (results.ingest.size() >= 2) {
        const QString span = count(results.ingest.last().lines) + QStringLiteral(" / ")
                + count(results.ingest.first().lines);
        const double window = growth(results, true);
        out << "| Growth of µs per line, window, " << span << " lines | " << number(window, 2)
            << " | ≤ " << number(GROWTH_GOAL, 2) << " | " << verdict(window <= GROWTH_GOAL)
            << " |\n";
    }
    const StartupRuns &s = results.startup;
    // windowShown stands for the whole set of start-up lists: if it has entries, the others are
    // expected to have them too.
    if (!s.windowShown.isEmpty()) {
        const double shown = Stats::median(s.windowShown) / Stats::median(s.bareShown);
        const double exit = Stats::median(s.windowExit) / Stats::median(s.bareExit);
        out << "| Start-up, launch to window shown, window / bare | " << number(shown, 2) << " | ≤ "
            << number(STARTUP_RATIO_GOAL, 2) << " | " << verdict(shown <= STARTUP_RATIO_GOAL)
            << " |\n";
        out << "| Start-up, launch to exit after an immediate close, window / bare | "
            << number(exit, 2) << " | ≤ " << number(STARTUP_RATIO_GOAL, 2) << " | "
            << verdict(exit <= STARTUP_RATIO_GOAL) << " |\n";
    }
    const HexRuns &hex = results.hex;
    // The loop starts at 1 because entry 0 is the reader being judged. With fewer than two tools
    // it does not run, so entry 0 is not touched in an empty list.
    for (qsizetype i = 1; i < hex.tools.size(); ++i) {
        if (hex.tools[i].name != QLatin1String("objcopy"))
            continue;
        // Both speeds share the same file size, so the ratio is that of the times turned round:
        // 0.4 s against objcopy's 0.5 s gives 1.25, and more is better.
        const double ratio =
                hexMegabytesPerSecond(hex, hex.tools[0]) / hexMegabytesPerSecond(hex, hex.tools[i]);
        out << "| HEX reading speed, pellix_hex / objcopy | " << number(ratio, 2) << " | ≥ 1.00 | "
            << verdict(ratio >= 1.0) << " |\n";
    }
    out << "\n";
}

void ingestRow(QTextStream &out, qsizetype lines, const QString &subject,
               const QList<QJsonObject> &runs)
{
    // The cells must keep the order of the eleven columns that ingestSection() heads. Dividing by
    // 1024 turns the peak from KiB into MiB and the memory per line from bytes into KiB. The last
    // cell shows how the output was batched: 100,000 lines in 400 reads are 250 lines per read.
    out << "| " << count(lines) << " | " << subject << " | " << runs.size() << " | "
        << number(median(runs, "wallSeconds"), 2) << " | " << number(median(runs, "usPerLine"), 1)
        << " | " << count(qsizetype(median(runs, "linesPerSecond"))) << " | "
        << number(median(runs, "cpuUsPerLine"), 1) << " | "
        << number(median(runs, "peakKiB") / 1024, 0) << " | "
        << number(median(runs, "bytesPerLine") / 1024, 2) << " | "
        << number(median(runs, "largestGapMs"), 0) << " / "
        << number(Stats::largest(values(runs, "largestGapMs")), 0) << " | "
        << number(double(lines) / median(runs, "reads"), 0) << " |\n";
}

void ingestSection(QTextStream &out, const BenchResults &results)
{
    out << "### Log ingest\n\n"
           "Medians of the runs. Processor µs per line: the measured process's own "
           "processor time, which other programs on the machine hardly change; far below "
           "the wall time, it tells of a disturbed run. Largest stall: median of the runs / "
           "worst run.\n\n"
           "| Lines | Subject | Runs | Wall time (s) | µs per line | Lines per s "
           "| Processor µs per line | Peak memory (MiB) | Memory per line (KiB) "
           "| Largest stall (ms) | Lines per read |\n"
           "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const IngestSeries &series : results.ingest) {
        ingestRow(out, series.lines, QStringLiteral("window"), series.window);
        ingestRow(out, series.lines, QStringLiteral("floor"), series.floor);
    }
    // The leading line feed leaves an empty line, which ends the table above; without it this
    // header would become one more row there.
    out << "\n| Lines | Window / floor, µs per line | Window / floor, processor µs per line "
           "| Window / floor, memory per line |\n"
           "|---:|---:|---:|---:|\n";
    // These are medians of paired ratios, so they can differ slightly from the quotient of the two
    // medians in the table above.
    for (const IngestSeries &series : results.ingest)
        out << "| " << count(series.lines) << " | " << number(pairedRatio(series, "usPerLine"), 2)
            << " | " << number(pairedRatio(series, "cpuUsPerLine"), 2) << " | "
            << number(pairedRatio(series, "bytesPerLine"), 2) << " |\n";
    if (results.ingest.size() >= 2) {
        const qsizetype first = results.ingest.first().lines;
        const qsizetype last = results.ingest.last().lines;
        out << "\nGrowth, µs per line at " << count(last) << " lines over " << count(first)
            << " lines: window " << number(growth(results, true), 2) << ", floor "
            << number(growth(results, false), 2) << ".\n";
    }
    out << "\n";
}

void startupSection(QTextStream &out, const StartupRuns &s)
{
    if (s.windowShown.isEmpty())
        return;
    // The launch count is taken from windowShown alone but is stated for each program, so all the
    // lists should be equally long.
    out << "### Start-up\n\nMedians of " << s.windowShown.size()
        << " launches each, in turn.\n\n"
           "| Program | Launch to window shown (ms) | Launch to exit after an immediate close (ms) "
           "|\n|---|---:|---:|\n"
        << "| Pellix Flasher's window | " << number(Stats::median(s.windowShown), 1) << " | "
        << number(Stats::median(s.windowExit), 1) << " |\n"
        << "| Bare QMainWindow | " << number(Stats::median(s.bareShown), 1) << " | "
        << number(Stats::median(s.bareExit), 1) << " |\n"
        << "| Bare QMainWindow showing one QLabel (for reference) | "
        << number(Stats::median(s.textShown), 1) << " | " << number(Stats::median(s.textExit), 1)
        << " |\n"
        << "| Window / bare | "
        << number(Stats::median(s.windowShown) / Stats::median(s.bareShown), 2) << " | "
        << number(Stats::median(s.windowExit) / Stats::median(s.bareExit), 2) << " |\n"
        << "| Window / bare with a label (for reference) | "
        << number(Stats::median(s.windowShown) / Stats::median(s.textShown), 2) << " | "
        << number(Stats::median(s.windowExit) / Stats::median(s.textExit), 2) << " |\n\n";
}

void hexSection(QTextStream &out, const HexRuns &hex)
{
    if (hex.tools.isEmpty())
        return;
    // The image is given in MiB (1048576 bytes) and the text in MB (a million bytes), so the two
    // sizes and the two speed columns are not in the same unit. The number of runs comes from the
    // first tool and is stated for all.
    out << "### HEX reading\n\nA " << number(hex.imageBytes / 1048576.0, 0)
        << " MiB image of random bytes, " << number(hex.fileBytes / 1e6, 1)
        << " MB of HEX text, converted to a binary file; wall time from launch to exit, "
           "median of "
        << hex.tools[0].seconds.size() << " runs each, in turn.\n\n"
        << "| Reader | Command | Wall time (s) | HEX text (MB/s) | Image (MiB/s) |\n"
           "|---|---|---:|---:|---:|\n";
    for (const HexTool &tool : hex.tools) {
        const double seconds = Stats::median(tool.seconds);
        out << "| " << tool.name << " | `" << tool.command << "` | " << number(seconds, 3) << " | "
            << number(hex.fileBytes / 1e6 / seconds, 1) << " | "
            << number(hex.imageBytes / 1048576.0 / seconds, 1) << " |\n";
    }
    out << "\n";
    // Each line divides the first tool's speed by another's, so a value above 1 means that the
    // first is faster.
    for (qsizetype i = 1; i < hex.tools.size(); ++i)
        out << "- pellix_hex / " << hex.tools[i].name << ", MB/s: "
            << number(hexMegabytesPerSecond(hex, hex.tools[0])
                              / hexMegabytesPerSecond(hex, hex.tools[i]),
                      2)
            << "\n";
    if (!hex.missingTools.isEmpty())
        out << "- not installed, so not compared: " << hex.missingTools << "\n";
    out << "\n";
}

} // namespace

QString render(const BenchResults &results)
{
    QString text;
    QTextStream out(&text);
    out << "## " << results.title << "\n\n";
    machineSection(out, results);
    targetsSection(out, results);
    ingestSection(out, results);
    startupSection(out, results.startup);
    hexSection(out, results.hex);
    out.flush();
    // The sections end in empty lines; trimming leaves exactly one line feed, which
    // updateDocument() needs to put the end mark on a line of its own.
    return text.trimmed() + QLatin1Char('\n');
}

bool updateDocument(const QString &path, const QString &section, const QString &writer,
                    QString *error)
{
    QString document;
    QFile file(path);
    // A missing file is no error but starts a new document. One that exists and cannot be read
    // stops the update here, before anything is overwritten.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            *error = file.errorString();
            return false;
        }
        document = QString::fromUtf8(file.readAll());
        // The same QFile is opened again for writing below, which would fail while it is still
        // open.
        file.close();
    } else {
        document = QStringLiteral("# Performance\n\n");
    }

    const QString begin = QString::fromLatin1(BEGIN_MARK).arg(writer);
    const QString end = QString::fromLatin1(END_MARK).arg(writer);
    const QString block = begin + QLatin1Char('\n') + section + end;
    const qsizetype from = document.indexOf(begin);
    const qsizetype to = document.indexOf(end);
    // The replaced range includes both marks: with the begin mark at 20, the end mark at 500 and
    // 40 characters long, 520 characters are exchanged. If a mark is missing or they are in the
    // wrong order, nothing is removed and the block goes to the end.
    if (from >= 0 && to > from)
        document.replace(from, to + end.size() - from, block);
    else
        document += QLatin1Char('\n') + block + QLatin1Char('\n');

    // Opening empties the file, so the new document has to be complete in memory by now.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)
        || file.write(document.toUtf8()) < 0) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace Report
