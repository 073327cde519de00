#include "MainWindow.h"
#include "config-pellix.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvora"));
    QCoreApplication::setApplicationName(QStringLiteral(PELLIX_APP_NAME));
    // Lets a Wayland desktop match the window to the installed menu entry
    // (and so show its icon in the task bar and the window switcher).
    QGuiApplication::setDesktopFileName(QStringLiteral(PELLIX_APP_ID));

    MainWindow w;
    w.show();
    return app.exec();
}
