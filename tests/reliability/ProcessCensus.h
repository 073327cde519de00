#ifndef PROCESSCENSUS_H
#define PROCESSCENSUS_H

#include <QDir>
#include <QFile>
#include <QStringList>

#include <optional>

#if defined(Q_OS_LINUX)
#    include <unistd.h>
#elif defined(Q_OS_WIN)
#    include <qt_windows.h>
// After windows.h, which they need.
#    include <psapi.h>
#    include <tlhelp32.h>
#endif

// What this test process holds: open descriptors (handles on Windows), child
// processes and resident memory. Read from /proc on Linux and from the
// process and Toolhelp APIs on Windows; each gives -1 where it cannot be told.
namespace ProcessCensus {

inline int openDescriptors()
{
#if defined(Q_OS_LINUX)
    // System: a pipe's or socket's link has no target and would be skipped.
    return int(QDir(QStringLiteral("/proc/self/fd"))
                       .entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                  | QDir::NoDotAndDotDot)
                       .size());
#elif defined(Q_OS_WIN)
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0)
        return int(count);
    // A running process always holds handles, so a count of 0 means the
    // system does not count them (Wine's answer): ask each handle value
    // instead. Handle values are multiples of 4 and stay low while a
    // process holds a few thousand.
    int valid = 0;
    for (quintptr value = 4; value < 0x40000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++valid;
    }
    return valid > 0 ? valid : -1;
#else
    return -1;
#endif
}

// Children of this process, each as "name (id)", or nothing where the system
// cannot tell. On Linux zombies included: an unreaped flasher counts. On
// Windows a process that has ended is listed no more, however many handles to
// it are left open; those count among the handles above.
inline std::optional<QStringList> childProcesses()
{
#if defined(Q_OS_LINUX)
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    QStringList children;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : pids) {
        if (!pid.at(0).isDigit())
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // gone meanwhile
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (open >= 0 && rest.size() > 1 && rest.at(1) == self)
            children << QStringLiteral("%1 (%2)").arg(
                    QString::fromLocal8Bit(line.mid(open + 1, close - open - 1)), pid);
    }
    return children;
#elif defined(Q_OS_WIN)
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const DWORD self = GetCurrentProcessId();
    QStringList children;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == self && entry.th32ProcessID != self)
            children << QStringLiteral("%1 (%2)")
                                .arg(QString::fromWCharArray(entry.szExeFile))
                                .arg(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return children;
#else
    return std::nullopt;
#endif
}

inline qint64 residentBytes()
{
#if defined(Q_OS_LINUX)
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
#elif defined(Q_OS_WIN)
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return qint64(counters.WorkingSetSize);
#else
    return -1;
#endif
}

} // namespace ProcessCensus

#endif // PROCESSCENSUS_H
