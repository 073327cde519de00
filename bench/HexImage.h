#ifndef HEXIMAGE_H
#define HEXIMAGE_H

#include <QByteArray>
#include <QString>

// A firmware image of random bytes from address 0, written as an Intel HEX
// file the way linkers write large images: 32 data bytes a record, an
// extended linear address record at every 64 KiB, a start linear address
// and the end-of-file record, CR LF line ends. Random bytes, so no reader
// profits from repetition.
namespace HexImage {

// Writes the file; `image` receives the bytes it describes, for checking
// what a reader makes of it.
bool write(const QString &path, qsizetype size, quint32 seed, QByteArray *image, QString *error);

} // namespace HexImage

#endif // HEXIMAGE_H
