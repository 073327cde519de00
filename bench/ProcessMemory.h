#ifndef PROCESSMEMORY_H
#define PROCESSMEMORY_H

#include <QByteArray>
#include <QFile>

// This process's memory as Linux accounts it. Each measurement runs in a
// process of its own, so its peak is the measurement's peak. Windows has no
// way to lower a process's peak, so that a peak there would be the start-up's
// as much as the run's: there the figures are unavailable.
namespace ProcessMemory {

// A "Vm..." field of /proc/self/status in KiB ("VmRSS": resident now,
// "VmHWM": the resident peak), or -1 if there is none.
inline qint64 statusKiB(const char *field)
{
#ifdef Q_OS_WIN
    Q_UNUSED(field);
    return -1;
#else
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
#endif
}

// Lowers the resident peak to what is resident now, so that a later peak
// belongs to what happened after this call and not to the start-up.
inline bool resetPeak()
{
#ifdef Q_OS_WIN
    return false;
#else
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
#endif
}

} // namespace ProcessMemory

#endif // PROCESSMEMORY_H
