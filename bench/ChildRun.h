#ifndef CHILDRUN_H
#define CHILDRUN_H

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One program run to its end, timed by the benchmark's own clock.
struct ChildRun
{
    QString program;
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    QByteArray output;
    QByteArray errors;
    // std::chrono::steady_clock, in nanoseconds: just before the start and
    // just after the exit was seen.
    qint64 launchNs = 0;
    qint64 endNs = 0;
    // std::chrono::system_clock at the start, in nanoseconds since 1970.
    qint64 launchSystemNs = 0;

    bool succeeded() const
    {
        return finished && exitStatus == QProcess::NormalExit && exitCode == 0;
    }
    double seconds() const { return (endNs - launchNs) / 1e9; }
    // What went wrong, with what the program said about it.
    QString failure() const;
};

// The monotonic clock that the start-up programs print too.
qint64 steadyNowNs();
// The system clock that they print beside it, the one both sides of an
// emulator share: Wine's monotonic clock is not the host's.
qint64 systemNowNs();

// Runs `program` with `arguments` and `environment`; gives up (and kills it)
// after `timeoutMs`.
ChildRun runChild(const QString &program, const QStringList &arguments,
                  const QProcessEnvironment &environment, int timeoutMs);

#endif // CHILDRUN_H
