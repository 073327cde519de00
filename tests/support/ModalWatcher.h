#ifndef MODALWATCHER_H
#define MODALWATCHER_H

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <memory>

#include <functional>

// Hands the next modal dialog to `handle` as soon as it is shown. The handler
// must close it; a test never leaves a modal dialog blocking. The watch ends
// with `context` (normally the window under test), so a handler that refers
// to a test's locals never outlives them.
inline void onNextModal(QObject *context, std::function<void(QWidget *)> handle,
                        int timeoutMs = 5000)
{
    auto *poll = new QTimer(context);
    poll->setInterval(10);
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, waited, handle, timeoutMs] {
        QWidget *modal = QApplication::activeModalWidget();
        *waited += poll->interval();
        if (modal || *waited > timeoutMs) {
            poll->stop();
            poll->deleteLater();
            if (modal)
                handle(modal);
        }
    });
    poll->start();
}

#endif // MODALWATCHER_H
