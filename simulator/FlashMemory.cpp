/*
 * Models flash as a byte array covering whole pages from m_base. Erasing sets a page to 0xff and
 * programming can only clear bits, so a page has to be erased before new data reads back as
 * written. Callers keep addresses and page numbers inside the array.
 */
#include "FlashMemory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

FlashMemory::FlashMemory(std::uint64_t first, std::uint64_t end)
    : m_base(std::uint32_t(first / PAGE_SIZE * PAGE_SIZE))
{
    // Rounds up as the base rounds down: with 256-byte pages, 0x1234 to 0x1301 would cover 0x1200
    // to 0x1400.
    const std::uint64_t top = (end + PAGE_SIZE - 1) / PAGE_SIZE * PAGE_SIZE;
    m_cells.resize(std::size_t(top - m_base));
    // Some earlier application: anything but erased cells.
    for (std::size_t i = 0; i < m_cells.size(); ++i)
        m_cells[i] = std::uint8_t(i * 37 + 11);
}

std::uint32_t FlashMemory::pageAddress(std::size_t page) const
{
    return m_base + std::uint32_t(page * PAGE_SIZE);
}

void FlashMemory::erasePage(std::size_t page)
{
    std::memset(m_cells.data() + page * PAGE_SIZE, 0xff, PAGE_SIZE);
}

void FlashMemory::program(std::uint32_t address, const std::uint8_t *data, std::size_t count)
{
    // Programming 0x3c over 0xf0 leaves 0x30.
    std::uint8_t *cell = m_cells.data() + (address - m_base);
    for (std::size_t i = 0; i < count; ++i)
        cell[i] &= data[i];
}

bool FlashMemory::save(const std::string &path, std::uint32_t first, std::uint64_t end,
                       std::string &problem) const
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        problem = std::generic_category().message(errno);
        return false;
    }
    const std::size_t count = std::size_t(end - first);
    const bool written = std::fwrite(m_cells.data() + (first - m_base), 1, count, file) == count;
    // Saved because fclose may change errno, and it runs even after a failed write.
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        problem = std::generic_category().message(written ? errno : writeErrno);
        return false;
    }
    return true;
}
