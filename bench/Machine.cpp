/*
 * Describes the computer as label and value texts, taken from /proc files and from Qt's system
 * queries. A /proc value that cannot be found becomes "unknown", so the report can print each
 * result without an error path.
 */
#include "Machine.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSysInfo>
#include <QThread>
#include <QtGlobal>

namespace Machine {
namespace {

QByteArray readProc(const char *path)
{
    QFile file(QString::fromLatin1(path));
    // An unreadable file counts as an empty one; the callers then find no field in it.
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? file.readAll() : QByteArray();
}

// The value of the first "key: value" line of a /proc file with that key.
QString procField(const char *path, const char *key)
{
    for (const QByteArray &line : readProc(path).split('\n')) {
        // Keys can be padded before the colon, hence the trimming. Only the first colon divides
        // the line, so a value may contain others.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed() == key)
            return QString::fromLocal8Bit(line.mid(colon + 1).trimmed());
    }
    return QStringLiteral("unknown");
}

QString memory()
{
    const QString total = procField("/proc/meminfo", "MemTotal");
    bool ok = false;
    // The value is a number with a unit: "16384000 kB" gives 16384000, which is shown as "15.6
    // GiB". If the first word is no number, as with "unknown", the text is passed on unchanged.
    const double kib = total.split(QLatin1Char(' ')).value(0).toDouble(&ok);
    return ok ? QStringLiteral("%1 GiB").arg(kib / 1024 / 1024, 0, 'f', 1) : total;
}

} // namespace

QList<QPair<QString, QString>> describe()
{
    // The two PELLIX_BENCH macros must be string literals, because they are joined with their
    // neighbours at compile time.
    return {
            {QStringLiteral("CPU"), procField("/proc/cpuinfo", "model name")},
            {QStringLiteral("Cores"),
             QStringLiteral("%1 available to the benchmark").arg(QThread::idealThreadCount())},
            {QStringLiteral("RAM"), memory()},
            {QStringLiteral("OS"), QSysInfo::prettyProductName()},
            {QStringLiteral("Kernel"),
             QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion()},
            {QStringLiteral("Compiler"),
             QStringLiteral(PELLIX_BENCH_COMPILER ", " PELLIX_BENCH_BUILD_TYPE " build")},
            {QStringLiteral("Qt"),
             QStringLiteral("%1 (built against " QT_VERSION_STR ")")
                     .arg(QString::fromLatin1(qVersion()))},
            {QStringLiteral("Date"),
             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm t"))},
    };
}

QString loadAverage()
{
    const QList<QByteArray> fields = readProc("/proc/loadavg").split(' ');
    // The file has further fields after the three averages, which are dropped; an unreadable file
    // yields fewer than three.
    if (fields.size() < 3)
        return QStringLiteral("unknown");
    return QString::fromLatin1(fields[0] + ' ' + fields[1] + ' ' + fields[2]);
}

} // namespace Machine
