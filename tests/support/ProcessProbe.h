#ifndef PROCESSPROBE_H
#define PROCESSPROBE_H

#include <QFile>
#include <QString>

// Whether a process id still names a live process. A zombie is dead: it only
// waits for a parent that may never come (an orphan's new parent need not reap).
inline bool processAlive(qint64 pid)
{
#ifdef Q_OS_LINUX
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z'
            && line.at(close + 2) != 'X';
#else
    Q_UNUSED(pid);
    return false;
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
