#ifndef FLASHRUN_H
#define FLASHRUN_H

#include "MainWindowProbe.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

// Presses Flash and waits for the run to end. True when the run started and
// the window is ready again (both buttons back) within `timeoutMs`; else it
// says why.
[[nodiscard]] inline bool runToEnd(MainWindowProbe &p, int timeoutMs = 30000)
{
    QSignalSpy finished(p.process(), &QProcess::finished);
    p.flashBtn()->click();
    if (p.flashBtn()->isEnabled()) {
        qWarning("the run did not start: %s",
                 qPrintable(p.logView()->toPlainText().section(QLatin1Char('\n'), -1)));
        return false;
    }
    if (finished.isEmpty() && !finished.wait(timeoutMs)) {
        qWarning("no verdict within %d ms", timeoutMs);
        return false;
    }
    return p.flashBtn()->isEnabled() && p.browseBtn()->isEnabled();
}

#endif // FLASHRUN_H
