#include "IcoFile.h"

#include <QtEndian>

namespace {

const int ICONDIR_SIZE = 6;
const int ICONDIRENTRY_SIZE = 16;
const int BITMAPINFOHEADER_SIZE = 40;
const int BITS_PER_PIXEL = 24;

void putU8(QByteArray &out, quint8 v)
{
    out.append(char(v));
}

void putU16(QByteArray &out, quint16 v)
{
    char le[2];
    qToLittleEndian(v, le);
    out.append(le, 2);
}

void putU32(QByteArray &out, quint32 v)
{
    char le[4];
    qToLittleEndian(v, le);
    out.append(le, 4);
}

// Bitmap rows are padded to whole 32-bit words.
int paddedRowBytes(int bitsPerRow)
{
    return (bitsPerRow + 31) / 32 * 4;
}

} // namespace

QByteArray IcoFile::fromOpaqueImage(const QImage &image)
{
    // A directory entry stores 256 as 0; the program's icon is far smaller.
    if (image.isNull() || image.width() > 255 || image.height() > 255)
        return {};
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width();
    const int h = argb.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (qAlpha(argb.pixel(x, y)) != 255)
                return {};

    const int colourRow = paddedRowBytes(w * BITS_PER_PIXEL);
    const int maskRow = paddedRowBytes(w);
    const int bitsSize = colourRow * h + maskRow * h;
    const int imageSize = BITMAPINFOHEADER_SIZE + bitsSize;

    QByteArray out;
    out.reserve(ICONDIR_SIZE + ICONDIRENTRY_SIZE + imageSize);

    // ICONDIR
    putU16(out, 0); // reserved
    putU16(out, 1); // type: icon
    putU16(out, 1); // image count

    // ICONDIRENTRY
    putU8(out, quint8(w));
    putU8(out, quint8(h));
    putU8(out, 0); // no palette
    putU8(out, 0); // reserved
    putU16(out, 1); // planes
    putU16(out, BITS_PER_PIXEL);
    putU32(out, quint32(imageSize));
    putU32(out, ICONDIR_SIZE + ICONDIRENTRY_SIZE);

    // BITMAPINFOHEADER; the height counts the colour bitmap and the mask.
    putU32(out, BITMAPINFOHEADER_SIZE);
    putU32(out, quint32(w));
    putU32(out, quint32(2 * h));
    putU16(out, 1); // planes
    putU16(out, BITS_PER_PIXEL);
    putU32(out, 0); // BI_RGB: uncompressed
    putU32(out, quint32(bitsSize));
    putU32(out, 0); // horizontal resolution: unspecified
    putU32(out, 0); // vertical resolution: unspecified
    putU32(out, 0); // colours used: no palette
    putU32(out, 0); // important colours: all

    // Colour bitmap, bottom row first, blue-green-red.
    for (int y = h - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            putU8(out, quint8(qBlue(row[x])));
            putU8(out, quint8(qGreen(row[x])));
            putU8(out, quint8(qRed(row[x])));
        }
        out.append(colourRow - w * 3, '\0');
    }

    // AND mask: a clear bit leaves the colour pixel showing.
    out.append(maskRow * h, '\0');

    return out;
}
