#ifndef LOCALTEXT_H
#define LOCALTEXT_H

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

#ifdef Q_OS_WIN
#    include <qt_windows.h>
#endif

// The window decodes the flasher's output with QString::fromLocal8Bit: the
// local 8-bit encoding, which is UTF-8 wherever Qt 6 runs on Unix and the
// ANSI code page on Windows (1252 for a Western European or US system, 932
// for a Japanese one, ...), since the maker's flasher writes in it. The tests
// build the output they make a flasher write, and what they expect back, from
// what that encoding does here.
namespace LocalText {

// `text` as a flasher on this system writes it. A character the encoding
// lacks comes out as whatever the system puts instead ('?' on Windows).
inline QByteArray encode(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::System);
    return encoder(text);
}

// What the window makes of `bytes`.
inline QString decode(const QByteArray &bytes)
{
    return QString::fromLocal8Bit(bytes);
}

// What the window shows of `text` written by a flasher on this system.
inline QString roundTrip(const QString &text)
{
    return decode(encode(text));
}

// Whether the local encoding holds every character of `text`.
inline bool holds(const QString &text)
{
    return roundTrip(text) == text;
}

inline bool isUtf8()
{
#ifdef Q_OS_WIN
    return GetACP() == CP_UTF8;
#else
    return true; // Qt 6 on Unix always
#endif
}

// The local encoding's name, for messages.
inline QString name()
{
#ifdef Q_OS_WIN
    return isUtf8() ? QStringLiteral("UTF-8 (code page 65001)")
                    : QStringLiteral("code page %1").arg(GetACP());
#else
    return QStringLiteral("UTF-8");
#endif
}

// A line as the log shows it: without blanks at either end, and a run of
// blanks inside as one.
inline QString shownInLog(const QString &line)
{
    QString shown;
    for (const QChar c : line.trimmed()) {
        if (c != QLatin1Char(' ') || !shown.endsWith(QLatin1Char(' ')))
            shown += c;
    }
    return shown;
}

// The characters of `text` that take more than one byte in the local
// encoding: those a read can cut in two. Characters it lacks are left out.
inline QString multiByteCharacters(const QString &text)
{
    QString found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        i += length - 1;
        if (holds(character) && encode(character).size() > 1)
            found += character;
    }
    return found;
}

} // namespace LocalText

#endif // LOCALTEXT_H
