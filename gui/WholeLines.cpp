/*
 * Splits off the finished lines of piecewise output and carries the unfinished rest from call to
 * call in the caller's buffer.
 */
#include "WholeLines.h"

#include <QByteArrayView>

#include <utility>

QByteArray takeWholeLines(QByteArray &partial, const QByteArray &chunk)
{
    const qsizetype lastLineFeed = chunk.lastIndexOf('\n');
    if (lastLineFeed < 0) {
        partial += chunk;
        return {};
    }
    // With partial "ab" and chunk "c\nd", this returns "abc\n" and leaves "d".
    QByteArray complete = std::exchange(partial, chunk.sliced(lastLineFeed + 1));
    complete += QByteArrayView(chunk).first(lastLineFeed + 1);
    return complete;
}
