#ifndef PROCESSTREE_H
#define PROCESSTREE_H

class QProcess;

// A flasher may start helpers of its own. These two functions let the window
// end the whole tree when it goes away, not just the process it started: on
// Unix the flasher leads a process group, on Windows it runs in a job object.
namespace ProcessTree {

// Makes every later start of `process` put the flasher and whatever it starts
// into one group (Unix) or job (Windows) that can be ended together.
void startAsGroupLeader(QProcess *process);

// Ends a running `process` and its group: on Unix a request to terminate
// first, and a kill for whatever is still there after `graceMs` milliseconds;
// on Windows, where a console program cannot be asked, a kill of the whole job
// at once. Returns once the process has been reaped. Does nothing if the
// process is not running.
void endGroup(QProcess *process, int graceMs);

} // namespace ProcessTree

#endif // PROCESSTREE_H
