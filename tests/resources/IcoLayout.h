#ifndef ICOLAYOUT_H
#define ICOLAYOUT_H

#include <QByteArray>

// Little-endian fields of Windows files, read byte by byte: the callers check
// the size, and the compiler need not prove that a raw pointer stays inside.
inline quint16 le16(const QByteArray &b, qsizetype at)
{
    return quint16(quint8(b.at(at)) | quint8(b.at(at + 1)) << 8);
}

inline quint32 le32(const QByteArray &b, qsizetype at)
{
    return quint32(le16(b, at)) | quint32(le16(b, at + 2)) << 16;
}

// Reads the header fields of a Windows icon file (ICONDIR, its first
// ICONDIRENTRY and the BITMAPINFOHEADER of that image), independently of the
// generator's writer so that the two cannot share a mistake.
struct IcoLayout
{
    static constexpr int DIR_SIZE = 6;
    static constexpr int ENTRY_SIZE = 16;
    static constexpr int INFO_HEADER_SIZE = 40;

    bool complete = false;

    quint16 reserved = 0, type = 0, count = 0;

    quint8 width = 0, height = 0, colourCount = 0, entryReserved = 0;
    quint16 planes = 0, bitCount = 0;
    quint32 bytesInRes = 0, imageOffset = 0;

    quint32 infoSize = 0;
    qint32 infoWidth = 0, infoHeight = 0;
    quint16 infoPlanes = 0, infoBitCount = 0;
    quint32 compression = 0, sizeImage = 0, coloursUsed = 0;

    static IcoLayout read(const QByteArray &file)
    {
        IcoLayout l;
        if (file.size() < DIR_SIZE + ENTRY_SIZE)
            return l;
        l.reserved = le16(file, 0);
        l.type = le16(file, 2);
        l.count = le16(file, 4);
        const qsizetype e = DIR_SIZE;
        l.width = quint8(file.at(e));
        l.height = quint8(file.at(e + 1));
        l.colourCount = quint8(file.at(e + 2));
        l.entryReserved = quint8(file.at(e + 3));
        l.planes = le16(file, e + 4);
        l.bitCount = le16(file, e + 6);
        l.bytesInRes = le32(file, e + 8);
        l.imageOffset = le32(file, e + 12);
        if (qint64(l.imageOffset) + INFO_HEADER_SIZE > file.size())
            return l;
        const qsizetype h = l.imageOffset;
        l.infoSize = le32(file, h);
        l.infoWidth = qint32(le32(file, h + 4));
        l.infoHeight = qint32(le32(file, h + 8));
        l.infoPlanes = le16(file, h + 12);
        l.infoBitCount = le16(file, h + 14);
        l.compression = le32(file, h + 16);
        l.sizeImage = le32(file, h + 20);
        l.coloursUsed = le32(file, h + 32);
        l.complete = true;
        return l;
    }

    // The bytes of the (first) image: what a resource compiler copies into
    // the executable's icon resource.
    QByteArray image(const QByteArray &file) const { return file.mid(imageOffset, bytesInRes); }
};

#endif // ICOLAYOUT_H
