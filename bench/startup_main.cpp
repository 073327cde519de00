// Start-up of the program against a bare window: the start-up steps of the
// program's main (gui/main.cpp: application object, names, window, show;
// only the desktop file name, which costs nothing, is left out), built once
// with MainWindow, once with a plain QMainWindow
// (PELLIX_BENCH_BARE_WINDOW) and once with a QMainWindow that shows one line
// of text (PELLIX_BENCH_TEXT_WINDOW), and made measurable from outside. The
// third tells how much of the difference any window that shows text pays:
// the first text loads the font database.
// Once the window's first expose has been handled, and so the window painted,
// it prints the monotonic and the system clock ("shown NANOSECONDS
// NANOSECONDS") and closes the window, which ends the program as File > Exit
// would. The benchmark reads the clock line and times the exit against the
// moment it launched the program.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#if defined(PELLIX_BENCH_BARE_WINDOW)
#    include <QMainWindow>
using Window = QMainWindow;
#elif defined(PELLIX_BENCH_TEXT_WINDOW)
#    include <QLabel>
#    include <QMainWindow>
class Window : public QMainWindow
{
public:
    Window() { setCentralWidget(new QLabel(QStringLiteral("Pellix Flasher"))); }
};
#else
#    include "MainWindow.h"
using Window = MainWindow;
#endif

#include <chrono>
#include <cstdio>

#ifdef Q_OS_WIN
#    include "TestMain.h"
#endif

namespace {

// Watches the whole application, because the first expose may come before
// the window's native window exists to be watched.
class FirstExpose : public QObject
{
public:
    explicit FirstExpose(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched->isWindowType()
            && static_cast<QWindow *>(watched)->isExposed()) {
            qApp->removeEventFilter(this);
            // Runs once the expose, and the painting it causes, is done.
            QTimer::singleShot(0, this, [this] { shown(); });
        }
        return false;
    }

private:
    void shown()
    {
        // The same clocks as in the benchmark: the monotonic one, and the
        // system clock for a run under Wine, whose monotonic clock is not
        // the host's.
        using std::chrono::nanoseconds;
        const auto steady = std::chrono::steady_clock::now().time_since_epoch();
        const auto system = std::chrono::system_clock::now().time_since_epoch();
        std::printf(
                "shown %lld %lld\n",
                static_cast<long long>(std::chrono::duration_cast<nanoseconds>(steady).count()),
                static_cast<long long>(std::chrono::duration_cast<nanoseconds>(system).count()));
        std::fflush(stdout);
        m_window->close();
    }

    QWidget *m_window;
};

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // The conductor's QT_QPA_PLATFORM does not pass through Wine: the
    // offscreen platform, with the tests' fonts, is chosen here.
    pellixPrepareWindowsProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvora"));
    QCoreApplication::setApplicationName(QStringLiteral("Pellix Flasher"));

    Window w;
    FirstExpose watcher(&w);
    w.show();
    return app.exec();
}
