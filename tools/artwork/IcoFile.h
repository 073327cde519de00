#ifndef ICOFILE_H
#define ICOFILE_H

#include <QByteArray>
#include <QImage>

// The Windows icon file of the program: one image at 24 bits per pixel, no
// palette, and a one-bit mask that marks every pixel opaque. Qt's own ICO
// writer always stores 32-bit images with alpha, which the resource compiler
// and the shell treat differently, so the file is laid out here byte by byte.
namespace IcoFile {

// The file's bytes for an image whose pixels are all opaque; empty if the
// image is null or has a pixel that is not opaque.
QByteArray fromOpaqueImage(const QImage &image);

} // namespace IcoFile

#endif // ICOFILE_H
