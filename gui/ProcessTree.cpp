#include "ProcessTree.h"

#include <QProcess>

#ifdef Q_OS_UNIX
#    include <signal.h>
#    include <unistd.h>
#endif

namespace ProcessTree {

void startAsGroupLeader(QProcess *process)
{
#ifdef Q_OS_UNIX
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
#else
    Q_UNUSED(process);
#endif
}

void endGroup(QProcess *process, int graceMs)
{
    if (process->state() == QProcess::NotRunning)
        return;

#ifdef Q_OS_UNIX
    const pid_t group = static_cast<pid_t>(process->processId());
    if (group > 0)
        ::kill(-group, SIGTERM);
    process->waitForFinished(graceMs);
    // Also the group's stragglers that ignored the request or outlived the leader.
    if (group > 0)
        ::kill(-group, SIGKILL);
#else
    // A console program on Windows cannot be asked politely (QProcess::terminate
    // posts WM_CLOSE, which it never sees), so it is ended at once.
    Q_UNUSED(graceMs);
#endif
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(-1);
    }
}

} // namespace ProcessTree
