#ifndef PROCESSTREE_H
#define PROCESSTREE_H

class QProcess;

// A flasher may start helpers of its own. These two functions let the window
// end the whole tree when it goes away, not just the process it started.
namespace ProcessTree {

// Makes every later start of `process` lead a process group of its own, so
// that the flasher and whatever it starts can be signalled together.
void startAsGroupLeader(QProcess *process);

// Ends a running `process` and its group: a request to terminate first, and a
// kill for whatever is still there after `graceMs` milliseconds. Returns once
// the process has been reaped. Does nothing if the process is not running.
void endGroup(QProcess *process, int graceMs);

} // namespace ProcessTree

#endif // PROCESSTREE_H
