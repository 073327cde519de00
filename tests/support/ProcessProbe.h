#ifndef PROCESSPROBE_H
#define PROCESSPROBE_H

#include <QFile>
#include <QString>

#if defined(Q_OS_UNIX)
#    include <signal.h>
#    include <sys/types.h>
#elif defined(Q_OS_WIN)
#    include <qt_windows.h>
#endif

// Whether a process id still names a live process. A zombie is dead: it only
// waits for a parent that may never come (an orphan's new parent need not
// reap). On Windows a process that has ended is dead too, even while someone
// still holds a handle to it.
inline bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
#if defined(Q_OS_LINUX)
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z'
            && line.at(close + 2) != 'X';
#elif defined(Q_OS_WIN)
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return false; // no such process (any more)
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    return false;
#endif
}

// Ends a process at once, whoever started it: for the strays a test leaves.
inline void killProcess(qint64 pid)
{
    if (pid <= 0)
        return;
#if defined(Q_OS_UNIX)
    ::kill(pid_t(pid), SIGKILL);
#elif defined(Q_OS_WIN)
    if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
#endif
}

// Reads a process id that a test flasher wrote; 0 if there is none yet.
inline qint64 readPid(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().trimmed().toLongLong();
}

#endif // PROCESSPROBE_H
