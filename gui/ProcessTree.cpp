#include "ProcessTree.h"

#ifdef Q_OS_UNIX
#    include <signal.h>
#    include <unistd.h>
#endif

#ifdef Q_OS_WIN

#    include <qt_windows.h>

#    include <utility>

ProcessTree::ProcessTree(QObject *parent)
    : QProcess(parent)
    , m_job(CreateJobObjectW(nullptr, nullptr))
{
    if (m_job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    // The flasher starts suspended and runs only once it is in the job, so
    // not even a child it starts at once can escape.
    setCreateProcessArgumentsModifier([this](QProcess::CreateProcessArguments *args) {
        args->flags |= CREATE_SUSPENDED;
        m_pending = args->processInformation;
    });
    connect(this, &QProcess::started, this, [this] {
        if (Q_PROCESS_INFORMATION *started = std::exchange(m_pending, nullptr)) {
            if (m_job)
                AssignProcessToJobObject(m_job, started->hProcess);
            ResumeThread(started->hThread);
        }
    });
}

ProcessTree::~ProcessTree()
{
    endTree(0);
    if (m_job)
        CloseHandle(m_job);
}

void ProcessTree::endTree(int graceMs)
{
    Q_UNUSED(graceMs);
    if (state() == QProcess::NotRunning)
        return;
    // A console program cannot be asked politely (QProcess::terminate posts
    // WM_CLOSE, which it never sees), so the whole job is ended at once.
    if (m_job)
        TerminateJobObject(m_job, 1);
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished(-1);
    }
}

#else

ProcessTree::ProcessTree(QObject *parent)
    : QProcess(parent)
{
#    ifdef Q_OS_UNIX
    // Runs in the child between fork and exec: only async-signal-safe calls.
    setChildProcessModifier([] { ::setpgid(0, 0); });
#    endif
}

ProcessTree::~ProcessTree()
{
    endTree(0);
}

void ProcessTree::endTree(int graceMs)
{
    if (state() == QProcess::NotRunning)
        return;

#    ifdef Q_OS_UNIX
    const pid_t group = static_cast<pid_t>(processId());
    if (group > 0)
        ::kill(-group, SIGTERM);
    waitForFinished(graceMs);
    // Also the group's stragglers that ignored the request or outlived the leader.
    if (group > 0)
        ::kill(-group, SIGKILL);
#    else
    Q_UNUSED(graceMs);
#    endif
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished(-1);
    }
}

#endif
