#ifndef WITHMODAL_H
#define WITHMODAL_H

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

// Calls `open`, which runs a modal dialog and returns once it is closed, and
// hands that dialog to `inspect` from a timer inside the dialog's own event
// loop. The dialog is closed after `inspect` returns if it has not closed it
// itself, and so is any further modal dialog that `open` shows, so a failed
// check (which returns early) never leaves the test blocked. Returns how many
// modal dialogs were seen.
inline int withModal(const std::function<void()> &open,
                     const std::function<void(QDialog *)> &inspect)
{
    int seen = 0;
    QPointer<QDialog> last;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&seen, &last, &inspect] {
        const QPointer<QDialog> dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog == last)
            return;
        last = dialog;
        if (++seen == 1)
            inspect(dialog);
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
    timer.start();
    open();
    timer.stop();
    return seen;
}

#endif // WITHMODAL_H
