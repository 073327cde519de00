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
// itself, so a failed check (which returns early) never leaves the test
// blocked. Returns whether a modal dialog was seen at all.
inline bool withModal(const std::function<void()> &open,
                      const std::function<void(QDialog *)> &inspect)
{
    bool seen = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&seen, &inspect] {
        const QPointer<QDialog> dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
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
