#ifndef EMULATORNOTE_H
#define EMULATORNOTE_H

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

// An arm64 build's tests run on an amd64 machine under user-mode emulation
// (qemu-user), which writes a note of its own to the error output of a
// program that dies of a signal: "qemu: uncaught target signal 6 (Aborted) -
// core dumped". On an arm64 machine the same program writes nothing there.
// The build sets PELLIX_TEST_EMULATED for tests run so; the tests that read
// a crashed flasher's output take the note away there, and only there.
namespace EmulatorNote {

inline bool underEmulation()
{
    return qEnvironmentVariableIsSet("PELLIX_TEST_EMULATED");
}

// `text` without the emulator's note at its end (with its line break).
inline QString removed(const QString &text)
{
    if (!underEmulation())
        return text;
    static const QRegularExpression note(
            QStringLiteral("qemu: uncaught target signal \\d+ \\([^)]*\\) - core dumped\\r?\\n?$"));
    QString result = text;
    result.remove(note);
    return result;
}

inline QByteArray removed(const QByteArray &output)
{
    return removed(QString::fromUtf8(output)).toUtf8();
}

} // namespace EmulatorNote

#endif // EMULATORNOTE_H
