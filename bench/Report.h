#ifndef REPORT_H
#define REPORT_H

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// Everything one benchmark run measured, and the Markdown made of it.

struct IngestSeries
{
    qsizetype lines = 0;
    // One object per run, as pellix_bench_ingest printed it; the two lists
    // pair up run by run, measured alternately.
    QList<QJsonObject> window;
    QList<QJsonObject> floor;
};

struct StartupRuns
{
    // Milliseconds from launch, one entry per run.
    QList<double> windowShown, windowExit, bareShown, bareExit;
    // A bare window with one label: not a goal, it tells apart what any
    // window with text pays.
    QList<double> textShown, textExit;
};

struct HexTool
{
    QString name;
    QString command;
    QList<double> seconds;
};

struct HexRuns
{
    qint64 fileBytes = 0;
    qint64 imageBytes = 0;
    QList<HexTool> tools; // The program's own reader first.
    QString missingTools;
};

struct BenchResults
{
    QString title = QStringLiteral("Latest run");
    QList<QPair<QString, QString>> machine;
    QString loadBefore;
    QString loadAfter;
    double minutes = 0;
    QList<IngestSeries> ingest;
    StartupRuns startup;
    HexRuns hex;
};

namespace Report {

// The report's Markdown, headed by a level-2 heading.
QString render(const BenchResults &results);

// Puts `section` between the marks that name `writer` (such as
// "scripts/bench.sh") in the Markdown file at `path`, keeping what is written
// around them; makes the file if need be.
bool updateDocument(const QString &path, const QString &section, const QString &writer,
                    QString *error);

} // namespace Report

#endif // REPORT_H
