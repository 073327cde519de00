#ifndef FLASHRUN_H
#define FLASHRUN_H

#include "MainWindowProbe.h"

#include <QPushButton>
#include <QSignalSpy>

// Presses Flash and waits for the run to end. True when the run started and
// the window is ready again (both buttons back) within `timeoutMs`.
[[nodiscard]] inline bool runToEnd(MainWindowProbe &p, int timeoutMs = 30000)
{
    QSignalSpy finished(p.process(), &QProcess::finished);
    p.flashBtn()->click();
    if (p.flashBtn()->isEnabled())
        return false;
    if (finished.isEmpty() && !finished.wait(timeoutMs))
        return false;
    return p.flashBtn()->isEnabled() && p.browseBtn()->isEnabled();
}

#endif // FLASHRUN_H
