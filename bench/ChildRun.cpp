/*
 * Runs one program while the caller blocks, and records its output, exit state and clock readings
 * in a ChildRun. failure() turns such a record into a message.
 */
#include "ChildRun.h"

#include <chrono>

qint64 steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

qint64 systemNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
}

ChildRun runChild(const QString &program, const QStringList &arguments,
                  const QProcessEnvironment &environment, int timeoutMs)
{
    ChildRun run;
    run.program = program;
    QProcess process;
    process.setProcessEnvironment(environment);
    run.launchSystemNs = systemNowNs();
    run.launchNs = steadyNowNs();
    process.start(program, arguments);
    // The limit applies to the start and to the run separately, so the two waits together can last
    // up to twice timeoutMs.
    if (process.waitForStarted(timeoutMs)) {
        run.finished = process.waitForFinished(timeoutMs);
        run.endNs = steadyNowNs();
    }
    if (!run.finished) {
        // The wait after the kill has no limit, so that the exit state and the last output are in
        // before they are read below.
        process.kill();
        process.waitForFinished(-1);
    }
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    // A program that could not be started has written nothing, so QProcess's own message takes its
    // place.
    if (run.errors.isEmpty() && !run.finished)
        run.errors = process.errorString().toLocal8Bit();
    return run;
}

QString ChildRun::failure() const
{
    QString what;
    // This is tested first because a killed program can also report CrashExit.
    if (!finished)
        what = QStringLiteral("did not finish");
    else if (exitStatus == QProcess::CrashExit)
        what = QStringLiteral("crashed");
    else
        what = QStringLiteral("exited with code %1").arg(exitCode);
    return QStringLiteral("%1 %2: %3").arg(program, what, QString::fromLocal8Bit(errors).trimmed());
}
