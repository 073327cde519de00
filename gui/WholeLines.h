#ifndef WHOLELINES_H
#define WHOLELINES_H

#include <QByteArray>

// A pipe hands over output in reads that may end inside a line, even inside
// a character. Returns the bytes of `partial` followed by `chunk` up to and
// including the last line feed, and keeps what follows it in `partial` for
// the next read; returns nothing (and keeps all) while no line is complete.
QByteArray takeWholeLines(QByteArray &partial, const QByteArray &chunk);

#endif // WHOLELINES_H
