#ifndef INTELHEX_H
#define INTELHEX_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads Intel HEX firmware files strictly: a file is either taken whole or
// refused with the first problem and where it is. Nothing is guessed, because
// a guess here ends up in a device's flash.
namespace intelhex {

// The widest address range an image may cover: the flash of the largest device.
inline constexpr std::uint64_t MAX_IMAGE_SPAN = 16u * 1024u * 1024u;

struct Segment
{
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;

    std::uint64_t end() const { return std::uint64_t(address) + bytes.size(); }
};

struct Image
{
    // Sorted by address. Segments neither overlap nor touch: data that touches
    // is one segment.
    std::vector<Segment> segments;
    // From a start address record (type 03 or 05), as a linear address.
    std::optional<std::uint32_t> startAddress;

    std::uint32_t lowestAddress() const;
    // One past the highest byte.
    std::uint64_t endAddress() const;
    std::size_t dataSize() const;
};

struct Error
{
    std::string file;
    // 1-based; 0 when the problem is not on one line (an empty file, say).
    std::size_t line = 0;
    std::string message;

    // "FILE:LINE: message", or "FILE: message" without a line.
    std::string toString() const;
};

// The largest file accepted for an image limit: a file is read whole, so its
// size is bounded before any of it is read. Sixteen characters a data byte
// covers even one byte a record with CR LF line ends.
std::uint64_t maxFileSize(std::uint64_t maxSpan);

// Parses the text of a HEX file; `fileName` only names it in an error.
// On failure `image` is left unspecified.
bool parse(std::string_view text, const std::string &fileName, Image &image, Error &error,
           std::uint64_t maxSpan = MAX_IMAGE_SPAN);

// Reads the file at `path` in one go and parses it.
bool readFile(const std::string &path, Image &image, Error &error,
              std::uint64_t maxSpan = MAX_IMAGE_SPAN);

} // namespace intelhex

#endif // INTELHEX_H
