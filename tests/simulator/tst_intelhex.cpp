// The HEX reader decides what goes into a device's flash, so every file is
// either read exactly or refused with the right line: these tables hold the
// well-formed variants it must take and the damage it must name.

#include "IntelHex.h"

#include "TestMain.h"
#include "Wine.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#if defined(Q_OS_UNIX)
#    include <unistd.h>
#elif defined(Q_OS_WIN)
#    include <qt_windows.h>
#endif

namespace {

// One record with its checksum worked out, so rows show what they are about.
QByteArray rec(int type, int address, const QByteArray &data)
{
    // The order is that of the format: byte count, address with the high byte first, type, data,
    // checksum. For three bytes A0 A1 A2 at 0x0100 the sum is 0x1E7, whose negated low byte is
    // 0x19, giving ":03010000A0A1A219".
    QByteArray raw;
    raw.append(char(data.size()));
    raw.append(char(address >> 8));
    // The cast keeps the low 8 bits, so address bits above 16 are dropped; rows that need higher
    // addresses put a base record in front.
    raw.append(char(address));
    raw.append(char(type));
    raw.append(data);
    unsigned sum = 0;
    for (const char c : raw)
        sum += static_cast<unsigned char>(c);
    // The checksum makes all bytes of the record add up to 0 modulo 256.
    raw.append(char(-sum));
    return ':' + raw.toHex().toUpper() + '\n';
}

// Counting bytes, so a misplaced one is visible in the result. Values wrap after 0xff, which the
// large file in readFileMatchesParse_data relies on.
QByteArray bytes(int count, int first = 0)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out.append(char(first + i));
    return out;
}

// Two bytes, high byte first, as the base records hold them: 1 becomes 00 01. Padding does not
// cut, so the value must fit in 16 bits.
QByteArray word(int value)
{
    return QByteArray::fromHex(QByteArray::number(value, 16).rightJustified(4, '0'));
}

// The end record as a literal rather than from rec, with its line end; rows chop that off where a
// file stops without one.
const QByteArray END = ":00000001FF\n";

// "ADDRESS:HEX" per segment, then "start=ADDRESS" when there is one.
QString describe(const intelhex::Image &image)
{
    // Segments are written in the order the image holds them, so a comparison also checks their
    // order and whether neighbours were joined.
    QStringList parts;
    for (const intelhex::Segment &s : image.segments) {
        const QByteArray data(reinterpret_cast<const char *>(s.bytes.data()),
                              qsizetype(s.bytes.size()));
        parts << QStringLiteral("%1:%2")
                         .arg(s.address, 8, 16, QLatin1Char('0'))
                         .arg(QString::fromLatin1(data.toHex()));
    }
    if (image.startAddress)
        parts << QStringLiteral("start=%1").arg(*image.startAddress, 8, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Each test function runs once for each row of its _data function. goodFiles, badFiles and
// spanLimit hand text to parse; fileProblems checks what only readFile can meet, and
// readFileMatchesParse holds the two against each other.
class tst_IntelHex : public QObject
{
    Q_OBJECT

private slots:
    void goodFiles_data();
    void goodFiles();
    void badFiles_data();
    void badFiles();
    void spanLimit_data();
    void spanLimit();
    void fileProblems_data();
    void fileProblems();
    void readFileMatchesParse_data();
    void readFileMatchesParse();
};

void tst_IntelHex::goodFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");

    const QByteArray three = rec(0, 0x0100, bytes(3, 0xa0));
    const QString threeAt100 = QStringLiteral("00000100:a0a1a2");

    QTest::newRow("one data record") << three + END << threeAt100;
    QTest::newRow("lower-case digits") << (three + END).toLower() << threeAt100;
    // Spelled out because rec writes upper case throughout; the checksum 19 is the one rec gives
    // for the same bytes.
    QTest::newRow("mixed-case digits")
            << QByteArray(":03010000a0A1a219\n:00000001ff\n") << threeAt100;
    QTest::newRow("CR LF line ends") << QByteArray(three + END).replace("\n", "\r\n") << threeAt100;
    QTest::newRow("no line end after the last record") << three + END.chopped(1) << threeAt100;
    // Blank lines are accepted here but refused between records, as the "empty line" row of
    // badFiles_data shows.
    QTest::newRow("blank lines after the end record") << three + END + "\n\r\n\n" << threeAt100;
    // The address of an end record is ignored, whereas a type 04 record with one is refused in
    // badFiles_data.
    QTest::newRow("end record with an address field") << three + rec(1, 0x1234, {}) << threeAt100;
    QTest::newRow("records that continue each other make one segment")
            << rec(0, 0, bytes(16)) + rec(0, 16, bytes(16, 16)) + END
            << QStringLiteral("00000000:") + QString::fromLatin1(bytes(32).toHex());
    // The same expected text as the row above: the order of records must leave no trace in the
    // image.
    QTest::newRow("records out of order are put in place")
            << rec(0, 16, bytes(16, 16)) + rec(0, 0, bytes(16)) + END
            << QStringLiteral("00000000:") + QString::fromLatin1(bytes(32).toHex());
    // Address 2 is missing, and the reader must not fill it in.
    QTest::newRow("a gap makes two segments") << rec(0, 0, bytes(2)) + rec(0, 3, bytes(2, 3)) + END
                                              << QStringLiteral("00000000:0001 00000003:0304");
    // A record without data must not leave an empty segment at 0x50.
    QTest::newRow("empty data record is ignored") << rec(0, 0x50, {}) + three + END << threeAt100;
    // The byte count is a single byte, so 255 is its highest value.
    QTest::newRow("255 data bytes, the most a record holds") << rec(0, 0, bytes(255))
                    + END << QStringLiteral("00000000:") + QString::fromLatin1(bytes(255).toHex());
    // 0x1234 * 16 + 0x0010 = 0x12350.
    QTest::newRow("extended segment address (02) counts in 16 bytes") << rec(2, 0, word(0x1234))
                    + rec(0, 0x0010, bytes(1, 7)) + END << QStringLiteral("00012350:07");
    // 0x0800 * 65536 + 0x0010 = 0x08000010.
    QTest::newRow("extended linear address (04) counts in 64 KiB") << rec(4, 0, word(0x0800))
                    + rec(0, 0x0010, bytes(1, 7)) + END << QStringLiteral("08000010:07");
    // The first byte goes to 0x20000. A linear base of 0 then takes that base out of effect, so
    // the segment base 0x1000 * 16 = 0x10000 may be used. The segments come out by address, not in
    // file order.
    QTest::newRow("linear base dropped, then a segment base") << rec(4, 0, word(0x0002))
                    + rec(0, 0, bytes(1, 1)) + rec(4, 0, word(0)) + rec(2, 0, word(0x1000))
                    + rec(0, 0, bytes(1, 2)) + END << QStringLiteral("00010000:02 00020000:01");
    // 0x1fff0 + 16 is exactly 0x20000, so the record fills its 64 KiB without wrapping, and the
    // byte after it joins the same segment.
    QTest::newRow("data up to the very end of a 64 KiB segment, then the next")
            << rec(4, 0, word(1)) + rec(0, 0xfff0, bytes(16)) + rec(4, 0, word(2))
                    + rec(0, 0, bytes(1, 0x10)) + END
            << QStringLiteral("0001fff0:") + QString::fromLatin1(bytes(17).toHex());
    // CS is 0x1234 and IP 0x0010, so the start is 0x12340 + 0x10 = 0x12350.
    QTest::newRow("start segment address (03) as CS:IP")
            << three + rec(3, 0, QByteArray::fromHex("12340010")) + END
            << threeAt100 + QStringLiteral(" start=00012350");
    QTest::newRow("start linear address (05)") << three + rec(5, 0, QByteArray::fromHex("080001c1"))
                    + END << threeAt100 + QStringLiteral(" start=080001c1");
}

void tst_IntelHex::goodFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);

    intelhex::Image image;
    intelhex::Error error;
    const bool ok = intelhex::parse(std::string_view(text.constData(), std::size_t(text.size())),
                                    "t.hex", image, error);
    QVERIFY2(ok, error.toString().c_str());
    QCOMPARE(describe(image), expected);
}

void tst_IntelHex::badFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");

    // Four bytes 00 to 03 at address 0: ":0400000000010203F6", which is 19 characters long.
    // Several rows below are this record with one thing damaged.
    const QByteArray good = rec(0, 0, bytes(4));

    QTest::newRow("empty file") << QByteArray() << 0 << QStringLiteral("file is empty");
    QTest::newRow("no colon") << QByteArray("04000000000102030A\n") + END << 1
                              << QStringLiteral("does not start with ':' but with '0'");
    // Columns count from 1 and include the colon, which puts the G in column 15.
    QTest::newRow("bad hex digit") << good + QByteArray(":0400000000010G0309\n") + END << 2
                                   << QStringLiteral("bad hex digit 'G' in column 15");
    QTest::newRow("blank inside a record") << QByteArray(":04000000 00010203F6\n")
                    + END << 1 << QStringLiteral("bad hex digit byte 0x20 in column 10");
    QTest::newRow("blank after a record") << good.chopped(1) + " \n" + END << 1
                                          << QStringLiteral("bad hex digit byte 0x20 in column 20");
    // The length is passed because a QByteArray made from the pointer alone would end at the NUL.
    // The escape takes three octal digits, so it is one byte, in column 10.
    QTest::newRow("NUL byte") << QByteArray(":04000000\0000010203F6\n", 21) + END << 1
                              << QStringLiteral("bad hex digit byte 0x00 in column 10");
    // A carriage return belongs to a line end only in front of a line feed. Here the end record's
    // colon follows, so both records form one line with a bad byte in it.
    QTest::newRow("carriage return alone as line end") << good.chopped(1) + '\r'
                    + END << 1 << QStringLiteral("bad hex digit byte 0x0D in column 20");
    QTest::newRow("odd number of digits") << QByteArray(":0400000000010203F\n") + END << 1
                                          << QStringLiteral("odd number of hex digits (17)");
    // Count, address, type and checksum alone take 10 digits.
    QTest::newRow("too short") << QByteArray(":00000001\n") << 1
                               << QStringLiteral("record too short: 8 hex digits");
    // The checksum fits the false count, 5 + 1 + 2 + 3 = 0x0B giving F5, so the count is the one
    // thing wrong. The next row does the same with 3 and F7.
    QTest::newRow("byte count above the data")
            << QByteArray(":0500000000010203F5\n") + END << 1
            << QStringLiteral("byte count says 5 data bytes, but the "
                              "record holds 4");
    QTest::newRow("byte count below the data")
            << QByteArray(":0300000000010203F7\n") + END << 1
            << QStringLiteral("byte count says 3 data bytes, but the "
                              "record holds 4");
    // The bytes add up to 4 + 4 + 1 + 2 + 3 = 0x0E, so the checksum has to be 0xF2.
    QTest::newRow("bad checksum") << good + QByteArray(":04000400000102030A\n") + END << 2
                                  << QStringLiteral("checksum is 0x0A, should be 0xF2");
    QTest::newRow("record type 06")
            << good + rec(6, 0, {}) + END << 2 << QStringLiteral("unknown record type 06");
    QTest::newRow("end record with data")
            << good + rec(1, 0, bytes(1)) << 2
            << QStringLiteral("a type 01 record must hold 0 data bytes, "
                              "not 1");
    QTest::newRow("02 with three bytes") << rec(2, 0, bytes(3)) + good + END << 1
                                         << QStringLiteral("type 02 record must hold 2");
    QTest::newRow("03 with two bytes") << good + rec(3, 0, bytes(2)) + END << 2
                                       << QStringLiteral("type 03 record must hold 4");
    QTest::newRow("04 with one byte") << rec(4, 0, bytes(1)) + good + END << 1
                                      << QStringLiteral("type 04 record must hold 2");
    QTest::newRow("05 with five bytes") << good + rec(5, 0, bytes(5)) + END << 2
                                        << QStringLiteral("type 05 record must hold 4");
    QTest::newRow("04 with an address field") << rec(4, 0x0010, word(1)) + good + END << 1
                                              << QStringLiteral("must have address 0000, not 0010");
    QTest::newRow("no end record")
            << good + rec(0, 0x10, bytes(4)) << 0 << QStringLiteral("no end-of-file record");
    QTest::newRow("two end records")
            << good + END + END << 3 << QStringLiteral("data after the end-of-file record");
    QTest::newRow("a record after the end record")
            << END + good << 2 << QStringLiteral("data after the end-of-file");
    // Ctrl-Z is the old DOS mark for the end of a text file; the reader makes no exception for it.
    QTest::newRow("Ctrl-Z after the end record")
            << good + END + "\x1a" << 3 << QStringLiteral("data after the end-of-file");
    QTest::newRow("empty line") << good + "\n" + END << 2 << QStringLiteral("empty line");
    QTest::newRow("no data at all") << END << 0 << QStringLiteral("no data records");
    QTest::newRow("same address twice")
            << good + good + END << 2 << QStringLiteral("data at 0x00000000 overlaps");
    // The second record starts in free space at 0x08 but ends at 0x17, inside the data from 0x10
    // on.
    QTest::newRow("record reaching into earlier data from below") << rec(0, 0x10, bytes(16))
                    + rec(0, 0x08, bytes(16)) + END << 2 << QStringLiteral("overlaps earlier data");
    // The second and third records make one run from 0x00 to 0x1f that touches the first data at
    // 0x20. The fourth would continue that run, yet its address is taken.
    QTest::newRow("growing run reaching into earlier data") << rec(0, 0x20, bytes(16))
                    + rec(0, 0x00, bytes(16)) + rec(0, 0x10, bytes(16)) + rec(0, 0x20, bytes(1))
                    + END << 4 << QStringLiteral("data at 0x00000020 overlaps");
    // A linear base of 1 and a segment base of 0x1000 both mean 0x10000, so overlaps must be found
    // by final address and not by how it was reached.
    QTest::newRow("same place through two kinds of base")
            << rec(4, 0, word(1)) + good + rec(4, 0, word(0)) + rec(2, 0, word(0x1000)) + good + END
            << 5 << QStringLiteral("data at 0x00010000 overlaps");
    QTest::newRow("segment and linear base both in effect")
            << rec(2, 0, word(0x1000)) + rec(4, 0, word(1)) + good + END << 3
            << QStringLiteral("both an extended segment address (type 02) and an extended linear");
    // 0xfff8 + 16 = 0x10008, eight bytes beyond what a 16-bit address reaches.
    QTest::newRow("record wrapping at 64 KiB") << rec(0, 0xfff8, bytes(16))
                    + END << 1 << QStringLiteral("runs past the end of its 64 KiB segment");
}

void tst_IntelHex::badFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, message);

    intelhex::Image image;
    intelhex::Error error;
    // The view is given its size, so the row with a NUL byte reaches the parser whole.
    const bool ok = intelhex::parse(std::string_view(text.constData(), std::size_t(text.size())),
                                    "t.hex", image, error);
    QVERIFY(!ok);
    QCOMPARE(error.file, std::string("t.hex"));
    QCOMPARE(int(error.line), line);
    QVERIFY2(QString::fromStdString(error.message).contains(message), error.message.c_str());
}

void tst_IntelHex::spanLimit_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("failingLine"); // 0: the file is taken

    // The limit below is 64 bytes.
    QTest::newRow("exactly the limit")
            << rec(0, 0x100, bytes(32)) + rec(0, 0x120, bytes(32)) + END << 0;
    // From 0x100 to 0x140 inclusive, 65 bytes, so the second record is the one refused.
    QTest::newRow("one byte more")
            << rec(0, 0x100, bytes(32)) + rec(0, 0x120, bytes(33)) + END << 2;
    // Two bytes of data, but 0x140 - 0x100 + 1 = 65 addresses: the limit counts the span with its
    // gaps. The next row turns the order round, so the span must grow downwards as well.
    QTest::newRow("one byte below, one far above")
            << rec(0, 0x100, bytes(1)) + rec(0, 0x140, bytes(1)) + END << 2;
    QTest::newRow("far above first, then below")
            << rec(0, 0x140, bytes(1)) + rec(0, 0x100, bytes(1)) + END << 2;
}

void tst_IntelHex::spanLimit()
{
    QFETCH(QByteArray, text);
    QFETCH(int, failingLine);

    intelhex::Image image;
    intelhex::Error error;
    const bool ok = intelhex::parse(std::string_view(text.constData(), std::size_t(text.size())),
                                    "t.hex", image, error, 64);
    QCOMPARE(ok, failingLine == 0);
    if (!ok) {
        QCOMPARE(int(error.line), failingLine);
        QVERIFY2(error.message.find("more than the limit of 64") != std::string::npos,
                 error.message.c_str());
    }
}

// The kind selects how fileProblems sets up its path. "missing" has no branch there, since the
// path starts out naming a file that does not exist.
void tst_IntelHex::fileProblems_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing file") << QStringLiteral("missing") << QStringLiteral("cannot open: ");
    QTest::newRow("directory") << QStringLiteral("directory") << QStringLiteral("is a directory");
    QTest::newRow("empty file") << QStringLiteral("empty") << QStringLiteral("file is empty");
    // 5120 bytes is the size allowed with the span limit of 64 that fileProblems passes.
    QTest::newRow("file above the size limit")
            << QStringLiteral("large") << QStringLiteral("file is larger than 5120 bytes");
    QTest::newRow("no read permission")
            << QStringLiteral("no-permission") << QStringLiteral("cannot open: ");
    QTest::newRow("read fails after open")
            << QStringLiteral("read-error") << QStringLiteral("cannot read: ");
}

void tst_IntelHex::fileProblems()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("f.hex"));
#ifdef Q_OS_WIN
    // A handle of the test's own that keeps the reader out; closed at the end.
    HANDLE holder = INVALID_HANDLE_VALUE;
    // Declared after the temporary directory and therefore run before it is removed, since Windows
    // does not delete a file that is held open without sharing. It also runs when a check fails or
    // skips and returns early.
    const auto release = qScopeGuard([&holder] {
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle(holder);
    });
#endif
    // The file is closed when the lambda returns, so its content is written out before the reader
    // opens it.
    const auto create = [&path](const QByteArray &content) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    };

    if (kind == QLatin1String("directory")) {
        path = dir.path();
    } else if (kind == QLatin1String("empty")) {
        QVERIFY(create({}));
    } else if (kind == QLatin1String("large")) {
        // Well-formed, so only its size can be the problem.
        QByteArray text;
        for (int a = 0; text.size() <= 5120; a += 16)
            text += rec(0, a, bytes(16));
        QVERIFY(create(text + END));
    } else if (kind == QLatin1String("no-permission")) {
#if defined(Q_OS_UNIX)
        // Permission bits do not stop root, who runs the tests in some setups.
        if (::geteuid() == 0)
            QSKIP("running as root, whom file permissions do not stop");
        // The content is a good file, so nothing but the missing permission can make the reader
        // fail.
        QVERIFY(create(rec(0, 0, bytes(4)) + END));
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
#elif defined(Q_OS_WIN)
        // Windows' own way to keep a file from a reader: another handle
        // holds it open and shares it with no one.
        QVERIFY(create(rec(0, 0, bytes(4)) + END));
        holder = CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                             GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
        QVERIFY(holder != INVALID_HANDLE_VALUE);
#else
        QSKIP("no portable way to take read permission away");
#endif
    } else if (kind == QLatin1String("read-error")) {
#if defined(Q_OS_LINUX)
        // Opens for anyone, root included, and fails the first read at address 0.
        path = QStringLiteral("/proc/self/mem");
#elif defined(Q_OS_WIN)
        // Opens for anyone, since the other handle shares it, but a lock on
        // all its bytes fails every read through another handle.
        if (runningUnderWine())
            QSKIP("Wine does not hold reads to another handle's lock on a file's bytes; Windows "
                  "fails them (ERROR_LOCK_VIOLATION)");
        QVERIFY(create(rec(0, 0, bytes(4)) + END));
        holder = CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                             GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(holder != INVALID_HANDLE_VALUE);
        // A zeroed OVERLAPPED starts the lock at byte 0, and the largest value in both halves of
        // the length takes it past any end of the file.
        OVERLAPPED from = {};
        QVERIFY(LockFileEx(holder, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                           MAXDWORD, &from));
#else
        QSKIP("needs a file that opens but cannot be read; Linux has one");
#endif
    }

    intelhex::Image image;
    intelhex::Error error;
    const std::string nativePath = QDir::toNativeSeparators(path).toStdString();
    QVERIFY(!intelhex::readFile(nativePath, image, error, 64));
    QCOMPARE(error.file, nativePath);
    QCOMPARE(int(error.line), 0);
    QVERIFY2(QString::fromStdString(error.message).contains(message), error.message.c_str());
}

void tst_IntelHex::readFileMatchesParse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");

    // Far larger than the reader's buffer, so lines (and CR LF pairs) are cut
    // at buffer edges, and a line number has to count across them.
    QByteArray lf;
    // Each record covers 16 bytes, so after 4096 of them the 16-bit address is back at 0 and a new
    // type 04 record must come first. With bases 0 to 4 the data runs on without a gap, in 20005
    // lines of about 880 kB.
    for (int i = 0; i < 20000; ++i)
        lf += rec(0, (i * 16) & 0xffff, bytes(16, i))
                      .prepend(i % 4096 == 0 ? rec(4, 0, word(i / 4096)) : QByteArray());
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");

    QTest::newRow("LF, many buffers") << lf + END << true;
    QTest::newRow("CR LF, many buffers") << crlf + END << true;
    QByteArray late = crlf;
    late.insert(late.size() - 5, 'F'); // the last record's checksum, one digit too many
    QTest::newRow("bad record after many buffers") << late + END << false;
    // One line of a megabyte without a line end in between, so the reader cannot count on finding
    // one in its buffer.
    QTest::newRow("line longer than the buffer")
            << ':' + QByteArray(1 << 20, '0') + '\n' + END << false;
}

// Reading a file in pieces finds what parsing it whole finds.
void tst_IntelHex::readFileMatchesParse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big.hex"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
    // Closing writes out what QFile still buffers; without it readFile could see a shortened file.
    f.close();
    // Both calls get the same name, since the errors are compared as whole texts.
    const std::string name = QDir::toNativeSeparators(path).toStdString();

    intelhex::Image whole, pieces;
    intelhex::Error wholeError, piecesError;
    const bool wholeOk = intelhex::parse(
            std::string_view(text.constData(), std::size_t(text.size())), name, whole, wholeError);
    const bool piecesOk = intelhex::readFile(name, pieces, piecesError);
    // First parse is held to the expected outcome, then readFile to parse. Without the first
    // check, two readers failing alike would pass.
    QCOMPARE(wholeOk, ok);
    QCOMPARE(piecesOk, wholeOk);
    // On success the images must agree, start address included; on failure the errors must, so a
    // line number lost at a buffer edge shows here.
    if (wholeOk)
        QCOMPARE(describe(pieces), describe(whole));
    else
        QCOMPARE(piecesError.toString(), wholeError.toString());
}

PELLIX_TEST_MAIN(tst_IntelHex)
#include "tst_intelhex.moc"
