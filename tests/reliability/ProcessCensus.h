#ifndef PROCESSCENSUS_H
#define PROCESSCENSUS_H

#include <QDir>
#include <QFile>

#ifdef Q_OS_LINUX
#    include <unistd.h>
#endif

// What this test process holds, read from /proc: open descriptors, child
// processes and resident memory. Each gives -1 where there is no /proc.
namespace ProcessCensus {

inline int openDescriptors()
{
#ifdef Q_OS_LINUX
    // System: a pipe's or socket's link has no target and would be skipped.
    return int(QDir(QStringLiteral("/proc/self/fd"))
                       .entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                  | QDir::NoDotAndDotDot)
                       .size());
#else
    return -1;
#endif
}

// Children of this process, zombies included: an unreaped flasher counts.
inline int childProcesses()
{
#ifdef Q_OS_LINUX
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    int children = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : pids) {
        if (!pid.at(0).isDigit())
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // gone meanwhile
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest.at(1) == self)
            ++children;
    }
    return children;
#else
    return -1;
#endif
}

inline qint64 residentBytes()
{
#ifdef Q_OS_LINUX
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
#else
    return -1;
#endif
}

} // namespace ProcessCensus

#endif // PROCESSCENSUS_H
