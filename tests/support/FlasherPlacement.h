#ifndef FLASHERPLACEMENT_H
#define FLASHERPLACEMENT_H

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Puts the test flasher where the window looks for it, under the name it
// looks for: beside the test program, in the folder above, or nowhere.
// Every test program has a folder of its own, so no two tests share these.
namespace FlasherPlacement {

enum Where { Beside, Parent, Nowhere };

inline QString fileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("pellix_flash.exe");
#else
    return QStringLiteral("pellix_flash");
#endif
}

inline QString besidePath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + fileName();
}

inline QString parentPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1String("/.."))
            + QLatin1Char('/') + fileName();
}

// Copies `source` (by default the test flasher) into place; returns false on failure.
[[nodiscard]] inline bool place(Where where,
                                const QString &source = QStringLiteral(TEST_FLASHER_PATH))
{
    QFile::remove(besidePath());
    QFile::remove(parentPath());
    if (where == Nowhere)
        return true;
    const QString target = where == Beside ? besidePath() : parentPath();
    return QFile::copy(source, target)
            && QFile::setPermissions(target, QFile::permissions(source) | QFile::ExeOwner);
}

} // namespace FlasherPlacement

#endif // FLASHERPLACEMENT_H
