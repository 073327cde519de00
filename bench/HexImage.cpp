/*
 * Generates a pseudo-random image from a seed, encodes it as HEX records in memory and writes the
 * text in one go. The same size and seed give the same bytes. The caller's image is set only on
 * success, its error text only on failure.
 */
#include "HexImage.h"

#include <QFile>
#include <QRandomGenerator>

namespace HexImage {
namespace {

const int RECORD_BYTES = 32;
const qsizetype SEGMENT_SPAN = 0x10000;
const char HEX_DIGITS[] = "0123456789ABCDEF";

// One record: length, address, type and data, with its checksum.
void appendRecord(QByteArray &out, quint8 type, quint16 address, const char *data, int length)
{
    quint8 sum = quint8(length) + quint8(address >> 8) + quint8(address) + type;
    const auto hexByte = [&out](quint8 value) {
        out += HEX_DIGITS[value >> 4];
        out += HEX_DIGITS[value & 0xf];
    };
    out += ':';
    hexByte(quint8(length));
    hexByte(quint8(address >> 8));
    hexByte(quint8(address));
    hexByte(type);
    for (int i = 0; i < length; ++i) {
        const quint8 byte = quint8(data[i]);
        hexByte(byte);
        sum += byte;
    }
    // The checksum is the two's complement of the sum, so all bytes of a record add up to 0 modulo
    // 256. The end record sums to 1 and gets FF: ":00000001FF".
    hexByte(quint8(-sum));
    out += "\r\n";
}

} // namespace

bool write(const QString &path, qsizetype size, quint32 seed, QByteArray *image, QString *error)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (qsizetype i = 0; i < size; i += 4) {
        const quint32 word = random.generate();
        // Bytes are taken lowest first, whatever the host's byte order; the last word is used only
        // in part if size is no multiple of 4.
        for (qsizetype k = 0; k < 4 && i + k < size; ++k)
            bytes[i + k] = char(word >> (8 * k));
    }

    QByteArray text;
    text.reserve(size / RECORD_BYTES * (11 + 2 * RECORD_BYTES + 2) + size / SEGMENT_SPAN * 17 + 64);
    for (qsizetype at = 0; at < size; at += RECORD_BYTES) {
        // A data record holds only the low 16 address bits. At 0x10000 this record announces the
        // upper half 0x0001, and the data address starts again at 0.
        if (at % SEGMENT_SPAN == 0) {
            const char upper[2] = {char(at >> 24), char(at >> 16)};
            appendRecord(text, 0x04, 0, upper, 2);
        }
        appendRecord(text, 0x00, quint16(at), bytes.constData() + at,
                     int(qMin<qsizetype>(RECORD_BYTES, size - at)));
    }
    const char start[4] = {0, 0, 0, 0};
    appendRecord(text, 0x05, 0, start, 4);
    appendRecord(text, 0x01, 0, nullptr, 0);

    QFile file(path);
    // flush() brings a failure of the buffered write to light here, while it can still be
    // reported.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    *image = bytes;
    return true;
}

} // namespace HexImage
