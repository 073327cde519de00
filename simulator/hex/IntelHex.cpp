#include "IntelHex.h"

#include "Format.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

namespace intelhex {

namespace {

enum RecordType : std::uint8_t {
    DATA = 0x00,
    END_OF_FILE = 0x01,
    EXTENDED_SEGMENT_ADDRESS = 0x02,
    START_SEGMENT_ADDRESS = 0x03,
    EXTENDED_LINEAR_ADDRESS = 0x04,
    START_LINEAR_ADDRESS = 0x05,
};

// A record is ':' then count, address (2), type, data and checksum bytes.
const std::size_t RECORD_OVERHEAD_BYTES = 5;
const std::size_t MAX_RECORD_BYTES = 255 + RECORD_OVERHEAD_BYTES;
const std::uint64_t SEGMENT_SIZE = 0x10000;
const std::size_t READ_CHUNK_BYTES = 256 * 1024;

// Hex digit values; anything else carries the BAD_DIGIT bit, so a whole
// record is checked with one OR instead of a branch per character.
const std::uint16_t BAD_DIGIT = 0x100;

struct DigitTable
{
    std::uint16_t value[256];

    constexpr DigitTable()
        : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = BAD_DIGIT;
        for (int c = '0'; c <= '9'; ++c)
            value[c] = std::uint16_t(c - '0');
        for (int c = 'A'; c <= 'F'; ++c)
            value[c] = std::uint16_t(c - 'A' + 10);
        for (int c = 'a'; c <= 'f'; ++c)
            value[c] = std::uint16_t(c - 'a' + 10);
    }
};

constexpr DigitTable DIGITS;

inline std::uint16_t digit(char c)
{
    return DIGITS.value[static_cast<unsigned char>(c)];
}

std::string describeChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u < 0x7f)
        return format("'%c'", c);
    return format("byte 0x%02X", u);
}

std::string systemMessage(int errorNumber)
{
    return std::generic_category().message(errorNumber);
}

// Data of one file, kept in file order in one buffer: runs of records that
// continue each other share one entry, so a well-formed file makes a handful
// of runs however many records it has.
struct Run
{
    std::uint32_t address;
    std::size_t offset; // into Parser::m_bytes
    std::size_t length;
};

class Parser
{
public:
    // `sizeHint`: how long the text is, if known, to size the data buffer once.
    Parser(const std::string &fileName, std::uint64_t maxSpan, std::uint64_t sizeHint, Error &error)
        : m_maxSpan(maxSpan)
        , m_error(error)
    {
        m_error = Error{fileName, 0, {}};
        // Data bytes can be neither more than half the text nor wider than the span.
        m_bytes.reserve(std::size_t(std::min<std::uint64_t>(sizeHint / 2, m_maxSpan)));
    }

    // Parses the whole lines from `p` up to `end` and moves `p` past them; the
    // rest waits for more text. With `atEnd` the rest is the last line and is
    // parsed too. Returns false at the first problem.
    bool feed(const char *&p, const char *end, bool atEnd);
    // After the last feed: checks the file as a whole and hands over the image.
    bool finish(Image &image);

private:
    bool fail(std::size_t line, std::string message);
    bool parseRecord(const char *s, std::size_t length, std::size_t line);
    bool diagnose(const char *s, std::size_t length, std::size_t line);
    bool addData(std::uint16_t offset, const std::uint8_t *data, std::size_t count,
                 std::size_t line);
    void closeRun();
    void buildImage(Image &image);

    std::uint64_t m_maxSpan;
    Error &m_error;

    bool m_seenText = false;
    std::size_t m_line = 0;
    bool m_seenEnd = false;
    std::uint32_t m_segmentBase = 0;
    std::uint32_t m_linearBase = 0;
    std::optional<std::uint32_t> m_start;

    std::vector<std::uint8_t> m_bytes;
    std::vector<Run> m_runs;
    // The run that records are still appended to.
    bool m_haveRun = false;
    Run m_run{};
    // Closed runs by start address, for the overlap test: start -> end.
    std::map<std::uint64_t, std::uint64_t> m_closed;
    // Start of the closed run just above the open one: the open run may grow up to here.
    std::uint64_t m_runLimit = 0;

    std::uint64_t m_low = UINT64_MAX;
    std::uint64_t m_high = 0; // one past the highest byte
};

bool Parser::fail(std::size_t line, std::string message)
{
    m_error.line = line;
    m_error.message = std::move(message);
    return false;
}

bool Parser::feed(const char *&p, const char *end, bool atEnd)
{
    m_seenText = m_seenText || p < end;
    while (p < end) {
        const auto *lineFeed =
                static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!lineFeed && !atEnd)
            return true;
        ++m_line;
        const char *contentEnd = lineFeed ? lineFeed : end;
        if (lineFeed && contentEnd > p && contentEnd[-1] == '\r')
            --contentEnd;
        const auto length = std::size_t(contentEnd - p);

        if (m_seenEnd) {
            // Editors and transfer tools like to add line ends; anything more
            // is a second file glued on, or garbage.
            if (length != 0)
                return fail(m_line, "data after the end-of-file record");
        } else if (!parseRecord(p, length, m_line)) {
            return false;
        }
        p = lineFeed ? lineFeed + 1 : end;
    }
    return true;
}

bool Parser::finish(Image &image)
{
    if (!m_seenText)
        return fail(0, "file is empty");
    if (!m_seenEnd)
        return fail(0, "no end-of-file record (type 01)");
    closeRun();
    if (m_runs.empty())
        return fail(0, "no data records");
    buildImage(image);
    return true;
}

// Decodes a well-formed record in a single pass: its bytes into `rec`, their
// sum into `sum`. Returns the number of bytes, or 0 when the record is not
// well-formed, which diagnose() then names.
std::size_t decode(const char *s, std::size_t length, std::uint8_t *rec, unsigned &sum)
{
    if (length < 3)
        return 0;
    const std::uint16_t countHigh = digit(s[1]);
    const std::uint16_t countLow = digit(s[2]);
    if ((countHigh | countLow) & BAD_DIGIT)
        return 0;
    const std::size_t bytes = std::size_t(countHigh << 4 | countLow) + RECORD_OVERHEAD_BYTES;
    if (length != 1 + 2 * bytes)
        return 0;
    std::uint16_t bad = 0;
    unsigned total = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint16_t high = digit(s[1 + 2 * i]);
        const std::uint16_t low = digit(s[2 + 2 * i]);
        bad |= high | low;
        rec[i] = std::uint8_t(high << 4 | low);
        total += rec[i];
    }
    sum = total;
    return (bad & BAD_DIGIT) ? 0 : bytes;
}

bool Parser::parseRecord(const char *s, std::size_t length, std::size_t line)
{
    if (length == 0)
        return fail(line, "empty line");
    if (s[0] != ':')
        return fail(line, "record does not start with ':' but with " + describeChar(s[0]));

    std::uint8_t rec[MAX_RECORD_BYTES];
    unsigned sum = 0;
    const std::size_t bytes = decode(s, length, rec, sum);
    if (bytes == 0)
        return diagnose(s, length, line);
    if ((sum & 0xff) != 0) {
        const unsigned expected = (rec[bytes - 1] - sum) & 0xff;
        return fail(line, format("checksum is 0x%02X, should be 0x%02X", rec[bytes - 1], expected));
    }

    const std::size_t count = rec[0];
    const std::uint16_t offset = std::uint16_t(rec[1] << 8 | rec[2]);
    const std::uint8_t type = rec[3];
    const std::uint8_t *data = rec + 4;
    const auto word = [data](std::size_t at) {
        return std::uint32_t(data[at] << 8 | data[at + 1]);
    };

    // Each kind of record but data has a fixed size and, the end-of-file record
    // aside, a zero address field.
    std::size_t wantCount = 0;
    switch (type) {
    case DATA: return addData(offset, data, count, line);
    case END_OF_FILE: wantCount = 0; break;
    case EXTENDED_SEGMENT_ADDRESS:
    case EXTENDED_LINEAR_ADDRESS: wantCount = 2; break;
    case START_SEGMENT_ADDRESS:
    case START_LINEAR_ADDRESS: wantCount = 4; break;
    default: return fail(line, format("unknown record type %02X", type));
    }
    if (count != wantCount)
        return fail(line,
                    format("a type %02X record must hold %zu data bytes, not %zu", type, wantCount,
                           count));
    // Old tools put the entry point in the end-of-file record's address field.
    if (type != END_OF_FILE && offset != 0)
        return fail(line,
                    format("a type %02X record must have address 0000, not %04X", type, offset));

    switch (type) {
    case END_OF_FILE: m_seenEnd = true; break;
    case EXTENDED_SEGMENT_ADDRESS: m_segmentBase = word(0) << 4; break;
    case EXTENDED_LINEAR_ADDRESS: m_linearBase = word(0) << 16; break;
    case START_SEGMENT_ADDRESS: m_start = (word(0) << 4) + word(2); break;
    case START_LINEAR_ADDRESS: m_start = word(0) << 16 | word(2); break;
    }
    return true;
}

bool Parser::diagnose(const char *s, std::size_t length, std::size_t line)
{
    for (std::size_t i = 1; i < length; ++i) {
        if (digit(s[i]) & BAD_DIGIT)
            return fail(
                    line,
                    format("bad hex digit %s in column %zu", describeChar(s[i]).c_str(), i + 1));
    }
    const std::size_t digits = length - 1;
    if (digits % 2 != 0)
        return fail(line, format("odd number of hex digits (%zu)", digits));
    if (digits < 2 * RECORD_OVERHEAD_BYTES)
        return fail(line,
                    format("record too short: %zu hex digits, at least %zu needed", digits,
                           2 * RECORD_OVERHEAD_BYTES));
    const std::size_t count = std::size_t(digit(s[1]) << 4 | digit(s[2]));
    return fail(line,
                format("byte count says %zu data bytes, but the record holds %zu", count,
                       digits / 2 - RECORD_OVERHEAD_BYTES));
}

bool Parser::addData(std::uint16_t offset, const std::uint8_t *data, std::size_t count,
                     std::size_t line)
{
    if (count == 0)
        return true;
    // Tools disagree on what both at once would mean (added, or the later
    // one wins), so a file that relies on it is refused instead of guessed at.
    if (m_segmentBase != 0 && m_linearBase != 0)
        return fail(line,
                    "data while both an extended segment address (type 02) and an "
                    "extended linear address (type 04) are in effect");
    // Within a record the address wraps at 64 KiB by the format's rules, which
    // no tool writes on purpose; refusing it keeps every image unambiguous.
    if (offset + count > SEGMENT_SIZE)
        return fail(line, "data runs past the end of its 64 KiB segment");

    const std::uint64_t address = std::uint64_t(m_segmentBase) + m_linearBase + offset;
    const std::uint64_t end = address + count;

    const std::uint64_t low = std::min(m_low, address);
    const std::uint64_t high = std::max(m_high, end);
    if (high - low > m_maxSpan)
        return fail(line,
                    format("the image would cover %llu bytes (0x%08llX to 0x%08llX), more "
                           "than the limit of %llu",
                           static_cast<unsigned long long>(high - low),
                           static_cast<unsigned long long>(low),
                           static_cast<unsigned long long>(high - 1),
                           static_cast<unsigned long long>(m_maxSpan)));

    const bool continuesRun = m_haveRun && address == std::uint64_t(m_run.address) + m_run.length;
    if (!continuesRun) {
        closeRun();
        // The closed run at or below this address must end before it, and the
        // next one above bounds how far this new run may grow.
        auto above = m_closed.upper_bound(address);
        if (above != m_closed.begin() && std::prev(above)->second > address)
            return fail(line,
                        format("data at 0x%08llX overlaps earlier data",
                               static_cast<unsigned long long>(address)));
        m_runLimit = above == m_closed.end() ? UINT64_MAX : above->first;
        m_run = Run{std::uint32_t(address), m_bytes.size(), 0};
        m_haveRun = true;
    }
    if (end > m_runLimit)
        return fail(line,
                    format("data at 0x%08llX overlaps earlier data",
                           static_cast<unsigned long long>(m_runLimit)));

    m_bytes.insert(m_bytes.end(), data, data + count);
    m_run.length += count;
    m_low = low;
    m_high = high;
    return true;
}

void Parser::closeRun()
{
    if (!m_haveRun)
        return;
    m_closed.emplace(m_run.address, std::uint64_t(m_run.address) + m_run.length);
    m_runs.push_back(m_run);
    m_haveRun = false;
}

void Parser::buildImage(Image &image)
{
    image = Image{};
    image.startAddress = m_start;

    // The usual file is one run in order: its buffer becomes the segment as it is.
    if (m_runs.size() == 1) {
        m_bytes.resize(m_runs.front().length);
        image.segments.push_back(Segment{m_runs.front().address, std::move(m_bytes)});
        return;
    }

    std::sort(m_runs.begin(), m_runs.end(),
              [](const Run &a, const Run &b) { return a.address < b.address; });
    for (const Run &run : m_runs) {
        const std::uint8_t *from = m_bytes.data() + run.offset;
        if (image.segments.empty() || image.segments.back().end() != run.address)
            image.segments.push_back(Segment{run.address, {}});
        std::vector<std::uint8_t> &to = image.segments.back().bytes;
        to.insert(to.end(), from, from + run.length);
    }
}

} // namespace

std::uint32_t Image::lowestAddress() const
{
    return segments.empty() ? 0 : segments.front().address;
}

std::uint64_t Image::endAddress() const
{
    return segments.empty() ? 0 : segments.back().end();
}

std::size_t Image::dataSize() const
{
    std::size_t n = 0;
    for (const Segment &s : segments)
        n += s.bytes.size();
    return n;
}

std::string Error::toString() const
{
    if (line == 0)
        return file + ": " + message;
    return file + ':' + std::to_string(line) + ": " + message;
}

std::uint64_t maxFileSize(std::uint64_t maxSpan)
{
    return maxSpan * 16 + 4096;
}

bool parse(std::string_view text, const std::string &fileName, Image &image, Error &error,
           std::uint64_t maxSpan)
{
    Parser parser(fileName, maxSpan, text.size(), error);
    const char *p = text.data();
    return parser.feed(p, p + text.size(), true) && parser.finish(image);
}

bool readFile(const std::string &path, Image &image, Error &error, std::uint64_t maxSpan)
{
    error = Error{path, 0, {}};
    const auto fail = [&error](std::string message) {
        error.message = std::move(message);
        return false;
    };

    std::error_code ec;
    const std::filesystem::path fsPath(path);
    if (std::filesystem::is_directory(fsPath, ec))
        return fail("is a directory, not a HEX file");

    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"),
                                                          &std::fclose);
    if (!file)
        return fail("cannot open: " + systemMessage(errno));

    // The size is only a hint: files under /proc say 0, and a file may grow
    // while it is read.
    const std::uint64_t limit = maxFileSize(maxSpan);
    std::uintmax_t hint = std::filesystem::file_size(fsPath, ec);
    if (ec)
        hint = 0;
    const auto tooLarge = [&] {
        return fail(format("file is larger than %llu bytes, more than any image of at most %llu "
                           "bytes needs",
                           static_cast<unsigned long long>(limit),
                           static_cast<unsigned long long>(maxSpan)));
    };
    if (hint > limit)
        return tooLarge();

    // Read in pieces through one small buffer rather than all at once: a
    // buffer the size of the file costs more in fresh memory than parsing
    // the whole file does. A line longer than the buffer makes it grow.
    Parser parser(path, maxSpan, hint, error);
    std::vector<char> buffer(READ_CHUNK_BYTES);
    std::size_t kept = 0;
    std::uint64_t total = 0;
    for (bool atEnd = false; !atEnd;) {
        if (kept == buffer.size())
            buffer.resize(buffer.size() * 2);
        const std::size_t wanted = buffer.size() - kept;
        const std::size_t got = std::fread(buffer.data() + kept, 1, wanted, file.get());
        total += got;
        if (total > limit)
            return tooLarge();
        atEnd = got < wanted;
        if (atEnd && std::ferror(file.get()))
            return fail("cannot read: " + systemMessage(errno));

        const char *p = buffer.data();
        const char *const end = p + kept + got;
        if (!parser.feed(p, end, atEnd))
            return false;
        kept = std::size_t(end - p);
        std::memmove(buffer.data(), p, kept);
    }
    return parser.finish(image);
}

} // namespace intelhex
