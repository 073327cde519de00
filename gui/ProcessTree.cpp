#include "ProcessTree.h"

#include <QProcess>

#ifdef Q_OS_UNIX
#    include <signal.h>
#    include <unistd.h>
#endif

#ifdef Q_OS_WIN
#    include <QObject>
#    include <qt_windows.h>

#    include <utility>
#endif

namespace ProcessTree {

#ifdef Q_OS_WIN

namespace {

// The job object of one QProcess, owned by it. Every flasher it starts is put
// into the job, and so is everything that flasher starts. The job kills all
// of them when its last handle closes, so they also go when the front-end
// itself ends without a word.
class FlasherJob : public QObject
{
public:
    explicit FlasherJob(QProcess *process)
        : QObject(process)
        , m_job(CreateJobObjectW(nullptr, nullptr))
    {
        if (!m_job)
            return;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    ~FlasherJob() override
    {
        if (m_job)
            CloseHandle(m_job);
    }
    FlasherJob(const FlasherJob &) = delete;
    FlasherJob &operator=(const FlasherJob &) = delete;

    HANDLE handle() const { return m_job; }

    // The flasher that CreateProcess is about to start, until it is in the job.
    PROCESS_INFORMATION *pending = nullptr;

private:
    HANDLE m_job;
};

} // namespace

void startAsGroupLeader(QProcess *process)
{
    auto *job = new FlasherJob(process);
    // The flasher starts suspended and runs only once it is in the job, so
    // not even a child it starts at once can escape.
    process->setCreateProcessArgumentsModifier([job](QProcess::CreateProcessArguments *args) {
        args->flags |= CREATE_SUSPENDED;
        job->pending = args->processInformation;
    });
    QObject::connect(process, &QProcess::started, job, [job] {
        if (PROCESS_INFORMATION *started = std::exchange(job->pending, nullptr)) {
            if (job->handle())
                AssignProcessToJobObject(job->handle(), started->hProcess);
            ResumeThread(started->hThread);
        }
    });
}

void endGroup(QProcess *process, int graceMs)
{
    Q_UNUSED(graceMs);
    if (process->state() == QProcess::NotRunning)
        return;
    // A console program cannot be asked politely (QProcess::terminate posts
    // WM_CLOSE, which it never sees), so the whole job is ended at once.
    if (const FlasherJob *job = process->findChild<FlasherJob *>(); job && job->handle())
        TerminateJobObject(job->handle(), 1);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(-1);
    }
}

#else

void startAsGroupLeader(QProcess *process)
{
#    ifdef Q_OS_UNIX
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
#    else
    Q_UNUSED(process);
#    endif
}

void endGroup(QProcess *process, int graceMs)
{
    if (process->state() == QProcess::NotRunning)
        return;

#    ifdef Q_OS_UNIX
    const pid_t group = static_cast<pid_t>(process->processId());
    if (group > 0)
        ::kill(-group, SIGTERM);
    process->waitForFinished(graceMs);
    // Also the group's stragglers that ignored the request or outlived the leader.
    if (group > 0)
        ::kill(-group, SIGKILL);
#    else
    Q_UNUSED(graceMs);
#    endif
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(-1);
    }
}

#endif

} // namespace ProcessTree
