#ifndef PROCESSTREE_H
#define PROCESSTREE_H

#include <QProcess>

// A flasher may start helpers of its own. A ProcessTree is the QProcess that
// starts the flasher, and it ends the whole tree when asked or when it goes
// away, not just the process it started: on Unix the flasher leads a process
// group, on Windows it runs in a job object that this object owns.
class ProcessTree : public QProcess
{
public:
    explicit ProcessTree(QObject *parent = nullptr);
    ~ProcessTree() override;
    ProcessTree(const ProcessTree &) = delete;
    ProcessTree &operator=(const ProcessTree &) = delete;

    // Ends the running process and its tree: on Unix a request to terminate
    // first, and a kill for whatever is still there after `graceMs`
    // milliseconds; on Windows, where a console program cannot be asked, a
    // kill of the whole job at once. Returns once the process has been
    // reaped. Does nothing if the process is not running.
    void endTree(int graceMs);

private:
#ifdef Q_OS_WIN
    // Every flasher started goes into this job, and so does everything it
    // starts. The job kills all of them when its handle closes, so they also
    // go when the front-end itself ends without a word.
    Qt::HANDLE m_job = nullptr;
    // The flasher that CreateProcess is about to start, until it is in the job.
    Q_PROCESS_INFORMATION *m_pending = nullptr;
#endif
};

#endif // PROCESSTREE_H
