// Writes the sample HEX files of examples/:
//
//   small.hex         2.5 KiB from address 0, CR LF line ends, as Windows tools write
//   app-64k.hex       a 64 KiB address span at 0x10000 with gaps, reached through
//                     both extended linear (04) and extended segment (02) addresses,
//                     records of several sizes and one region written out of order
//   bad-checksum.hex  small.hex with one checksum wrong, on line 4
//
// The bytes come from a fixed-seed generator, so each run writes the same files
// and a reader that puts a byte in the wrong place cannot go unnoticed.
//
// Usage: make_examples DIRECTORY

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char HEX_DIGITS[] = "0123456789ABCDEF";

class HexWriter
{
public:
    explicit HexWriter(const char *lineEnd)
        : m_lineEnd(lineEnd)
    { }

    // `bytes` from `offset` on, in records of at most `perRecord` bytes.
    void data(std::uint16_t offset, const std::vector<std::uint8_t> &bytes, std::size_t perRecord)
    {
        for (std::size_t at = 0; at < bytes.size(); at += perRecord) {
            const std::size_t n = std::min(perRecord, bytes.size() - at);
            record(0x00, std::uint16_t(offset + at), bytes.data() + at, n);
        }
    }
    void extendedSegment(std::uint16_t segment) { word(0x02, segment); }
    void extendedLinear(std::uint16_t upper) { word(0x04, upper); }
    void startLinear(std::uint32_t address)
    {
        const std::uint8_t b[] = {std::uint8_t(address >> 24), std::uint8_t(address >> 16),
                                  std::uint8_t(address >> 8), std::uint8_t(address)};
        record(0x05, 0, b, 4);
    }
    void end() { record(0x01, 0, nullptr, 0); }

    const std::string &text() const { return m_text; }

private:
    void word(std::uint8_t type, std::uint16_t value)
    {
        const std::uint8_t b[] = {std::uint8_t(value >> 8), std::uint8_t(value)};
        record(type, 0, b, 2);
    }

    void record(std::uint8_t type, std::uint16_t address, const std::uint8_t *bytes, std::size_t n)
    {
        std::vector<std::uint8_t> raw{std::uint8_t(n), std::uint8_t(address >> 8),
                                      std::uint8_t(address), type};
        raw.insert(raw.end(), bytes, bytes + n);
        unsigned sum = 0;
        for (std::uint8_t b : raw)
            sum += b;
        raw.push_back(std::uint8_t(-sum));

        m_text += ':';
        for (std::uint8_t b : raw) {
            m_text += HEX_DIGITS[b >> 4];
            m_text += HEX_DIGITS[b & 0xf];
        }
        m_text += m_lineEnd;
    }

    const char *m_lineEnd;
    std::string m_text;
};

class Noise
{
public:
    explicit Noise(std::uint32_t seed)
        : m_state(seed)
    { }

    std::vector<std::uint8_t> bytes(std::size_t n)
    {
        std::vector<std::uint8_t> out(n);
        for (std::uint8_t &b : out) {
            // xorshift32: plenty for sample data, and the same everywhere.
            m_state ^= m_state << 13;
            m_state ^= m_state >> 17;
            m_state ^= m_state << 5;
            b = std::uint8_t(m_state >> 24);
        }
        return out;
    }

private:
    std::uint32_t m_state;
};

std::string smallImage()
{
    Noise noise(0x1234567u);
    HexWriter hex("\r\n");
    hex.data(0x0000, noise.bytes(2560), 16);
    hex.end();
    return hex.text();
}

std::string image64k()
{
    Noise noise(0xC0FFEEu);
    HexWriter hex("\n");
    // 0x10000 to 0x17FFF through a linear base, a 2 KiB gap at 0x14000 that
    // the end of the file fills in part.
    hex.extendedLinear(0x0001);
    hex.data(0x0000, noise.bytes(0x4000), 16);
    hex.data(0x4800, noise.bytes(0x3800), 32);
    // 0x18000 to 0x1FFFF through a segment base, a 256-byte gap inside one
    // block at 0x1B000, then odd-sized records that straddle block edges.
    hex.extendedLinear(0x0000);
    hex.extendedSegment(0x1800);
    hex.data(0x0000, noise.bytes(0x3000), 16);
    hex.data(0x3100, noise.bytes(0x4F00), 13);
    // Back to the first region, below data already written.
    hex.extendedSegment(0x0000);
    hex.extendedLinear(0x0001);
    hex.data(0x4000, noise.bytes(64), 16);
    hex.startLinear(0x000100C1);
    hex.end();
    return hex.text();
}

// The fourth line's checksum, one too high.
std::string badChecksum(std::string text)
{
    std::size_t lineStart = 0;
    for (int line = 1; line < 4; ++line)
        lineStart = text.find('\n', lineStart) + 1;
    const std::size_t checksumAt = text.find('\r', lineStart) - 2;
    const std::string digits = text.substr(checksumAt, 2);
    const unsigned wrong = (std::stoul(digits, nullptr, 16) + 1) & 0xff;
    text[checksumAt] = HEX_DIGITS[wrong >> 4];
    text[checksumAt + 1] = HEX_DIGITS[wrong & 0xf];
    return text;
}

bool writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_examples: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_examples DIRECTORY\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + '/';
    const std::string small = smallImage();
    const bool ok = writeFile(dir + "small.hex", small)
            && writeFile(dir + "app-64k.hex", image64k())
            && writeFile(dir + "bad-checksum.hex", badChecksum(small));
    return ok ? 0 : 1;
}
