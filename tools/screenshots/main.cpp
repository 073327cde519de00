// Drives the real window through a few moments a user sees and saves each as
// it appears on the screen: screenshots [--dark] HEX_FILE OUTPUT_DIR. The
// bundled simulator plays the device, at a pace slow enough to catch a run in
// the middle, flashing HEX_FILE, whose path the window shows as it is given:
// the path a user's firmware would have, not this checkout's
// (scripts/screenshots.sh lays one out). With --dark, on a desktop in its dark
// mode, only the window after a whole run: window-dark.png.

#include "LightLook.h"
#include "MainWindowProbe.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

QString g_outDir;
QString g_hexFile;

void settle(int ms = 400)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Saves what the screen shows inside `area`.
void shoot(const QRect &area, const QString &name)
{
    settle();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(),
                                                                      area.width(), area.height());
    const QString path = QDir(g_outDir).filePath(name);
    if (!shot.save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

void runToEnd(MainWindowProbe &p)
{
    p.flashBtn()->click();
    waitFor([&p] { return p.flashBtn()->isEnabled(); }, 60000);
}

void showAtCorner(MainWindow &w)
{
    w.show();
    w.move(0, 0);
    waitFor([&w] { return w.isVisible(); });
}

// The window as it looks on a dark desktop, after a whole run.
int shootOnDarkDesktop()
{
    // On a light desktop the shot would not show what its name says.
    if (!isDarkPalette(QApplication::palette())) {
        std::fprintf(stderr, "the desktop's palette is not a dark one\n");
        return 1;
    }
    MainWindow w;
    MainWindowProbe p(w);
    showAtCorner(w);
    p.hexFileEdit()->setText(g_hexFile);
    qputenv("PELLIX_SIM_PACE", "0");
    runToEnd(p);
    shoot(w.frameGeometry(), QStringLiteral("window-dark.png"));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool darkDesktop = argc == 4 && qstrcmp(argv[1], "--dark") == 0;
    if (argc != 3 && !darkDesktop) {
        std::fprintf(stderr, "usage: screenshots [--dark] HEX_FILE OUTPUT_DIR\n");
        return 2;
    }
    g_hexFile = QString::fromLocal8Bit(argv[argc - 2]);
    g_outDir = QString::fromLocal8Bit(argv[argc - 1]);
    // A missing file would show a failed run under a name that says otherwise.
    if (!QFileInfo::exists(g_hexFile)) {
        std::fprintf(stderr, "no HEX file %s\n", qPrintable(g_hexFile));
        return 1;
    }

    // The window looks for the flasher beside its own executable.
    const QString flasher =
            QCoreApplication::applicationDirPath() + QStringLiteral("/pellix_flash");
    QFile::remove(flasher);
    if (!QFile::copy(QStringLiteral(SIMULATOR_PATH), flasher)) {
        std::fprintf(stderr, "could not place the simulator at %s\n", qPrintable(flasher));
        return 1;
    }
    if (darkDesktop) {
        const int status = shootOnDarkDesktop();
        QFile::remove(flasher);
        return status;
    }

    MainWindow w;
    MainWindowProbe p(w);
    showAtCorner(w);
    shoot(w.frameGeometry(), QStringLiteral("window.png"));

    // The Help menu, open.
    QAction *helpAction = w.menuBar()->actions().at(1);
    w.menuBar()->setActiveAction(helpAction);
    QMenu *help = helpAction->menu();
    waitFor([help] { return help->isVisible(); });
    shoot(w.frameGeometry().united(help->geometry()), QStringLiteral("menu-help.png"));
    help->hide();

    // A run in the middle of programming, with the debug trace on.
    p.hexFileEdit()->setText(g_hexFile);
    p.debugCheck()->setChecked(true);
    qputenv("PELLIX_SIM_PACE", "3");
    p.flashBtn()->click();
    waitFor([&p] { return p.progressBar()->value() >= 68; });
    shoot(w.frameGeometry(), QStringLiteral("run-progress.png"));
    waitFor([&p] { return p.flashBtn()->isEnabled(); }, 60000);
    p.debugCheck()->setChecked(false);

    // A whole run that succeeded, and one that failed while writing.
    qputenv("PELLIX_SIM_PACE", "0");
    runToEnd(p);
    shoot(w.frameGeometry(), QStringLiteral("run-done.png"));
    qputenv("PELLIX_SIM_FAULT", "write-fail:160");
    runToEnd(p);
    shoot(w.frameGeometry(), QStringLiteral("run-failed.png"));
    qunsetenv("PELLIX_SIM_FAULT");

    // The About dialog, over the window.
    QTimer::singleShot(300, &w, [&w] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            shoot(w.frameGeometry().united(dialog->frameGeometry()), QStringLiteral("about.png"));
            dialog->accept();
        }
    });
    p.showAbout();

    QFile::remove(flasher);
    return 0;
}
