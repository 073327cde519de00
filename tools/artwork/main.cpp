// Writes the program's images:
//
//   artwork GUI_DIR DESKTOP_ICON_DIR
//
// GUI_DIR gets the images compiled into the program (committed in gui/),
// DESKTOP_ICON_DIR the larger logos that the Linux packages install for the
// application menus (committed in packaging/linux/icons/). Run this after
// changing a drawing and commit what it writes.

#include "IcoFile.h"
#include "Icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QStringList>

#include <cstdio>

namespace {

const int DESKTOP_ICON_SIZES[] = {48, 64, 128, 256};

bool writePng(const QDir &dir, const QString &name, const QImage &image)
{
    QImageWriter writer(dir.filePath(name), "png");
    if (!writer.write(image)) {
        std::fprintf(stderr, "artwork: cannot write %s: %s\n", qPrintable(writer.fileName()),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

bool writeFile(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush()) {
        std::fprintf(stderr, "artwork: cannot write %s: %s\n", qPrintable(file.fileName()),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: artwork GUI_DIR DESKTOP_ICON_DIR\n");
        return 2;
    }
    const QDir dir(args.at(1));
    const QDir iconDir(args.at(2));
    for (const QString &path : {args.at(1), args.at(2)}) {
        if (!QDir(path).mkpath(QStringLiteral("."))) {
            std::fprintf(stderr, "artwork: cannot create %s\n", qPrintable(path));
            return 1;
        }
    }

    const QImage logo = Icons::logo();
    const QByteArray ico = IcoFile::fromOpaqueImage(logo);
    if (ico.isEmpty()) {
        // The icon file has no alpha, so a see-through logo pixel would show
        // differently there than in the PNG.
        std::fprintf(stderr, "artwork: the logo must be opaque everywhere\n");
        return 1;
    }

    bool ok = writePng(dir, QStringLiteral("exit.png"), Icons::exit())
            && writePng(dir, QStringLiteral("download.png"), Icons::download())
            && writePng(dir, QStringLiteral("info.png"), Icons::info())
            && writePng(dir, QStringLiteral("home.png"), Icons::home())
            && writePng(dir, QStringLiteral("kelvoraicon.png"), logo)
            && writeFile(dir, QStringLiteral("kelvoraicon.ico"), ico);
    // 32 x 32 is the program's own logo above; these are the usual larger
    // sizes of an application icon theme.
    for (const int size : DESKTOP_ICON_SIZES)
        ok = ok && writePng(iconDir, QStringLiteral("logo-%1.png").arg(size), Icons::logo(size));
    return ok ? 0 : 1;
}
