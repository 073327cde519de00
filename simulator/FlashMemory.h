#ifndef FLASHMEMORY_H
#define FLASHMEMORY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The simulated device's flash, as far as an image reaches. It behaves like
// NOR flash: erasing a page makes it read 0xFF, and programming can only clear
// bits. So a block written over a page that was not erased reads back wrong,
// and verification catches it as it would on a device.
class FlashMemory
{
public:
    static constexpr std::size_t PAGE_SIZE = 4096;

    // Covers the whole pages from `first` up to `end` (one past the last byte).
    // It starts out holding the old application, not erased.
    FlashMemory(std::uint64_t first, std::uint64_t end);

    std::uint32_t base() const { return m_base; }
    std::size_t pageCount() const { return m_cells.size() / PAGE_SIZE; }
    std::uint32_t pageAddress(std::size_t page) const;

    void erasePage(std::size_t page);
    void program(std::uint32_t address, const std::uint8_t *data, std::size_t count);
    // The cells from `address` on, as a read-back returns them.
    const std::uint8_t *read(std::uint32_t address) const { return &m_cells[address - m_base]; }
    // A cell that stores the wrong value: the verify-fail fault.
    void flipBit(std::uint32_t address) { m_cells[address - m_base] ^= 0x01; }

    // Writes the cells from `first` up to `end` to a file; on failure returns
    // false with the reason.
    bool save(const std::string &path, std::uint32_t first, std::uint64_t end,
              std::string &problem) const;

private:
    std::uint32_t m_base;
    std::vector<std::uint8_t> m_cells;
};

#endif // FLASHMEMORY_H
