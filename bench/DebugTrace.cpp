#include "DebugTrace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace debugtrace {
namespace {

const char HOST[] = "192.168.10.20";
const char TARGET[] = "192.168.10.20:6234";
const char BOOTLOADER_VERSION[] = "2.4.1";
const std::uint32_t FLASH_BASE = 0x08000000;
const std::size_t BLOCK_SIZE = 256;
const std::size_t PAGE_SIZE = 4096;
// A lost acknowledgement every so many blocks, and a traffic summary.
const std::size_t RETRANSMIT_EVERY = 97;
const std::size_t STATS_EVERY = 256;
// Lines a block costs on average: write and ack, and its share of an erased
// page (two lines per sixteen blocks), of retransmits and of summaries.
// Sizes the image so that programming ends at 100 % and leaves a little room
// for reading blocks back.
const double LINES_PER_BLOCK = 2.0 + 2.0 / 16 + 2.0 / RETRANSMIT_EVERY + 1.0 / STATS_EVERY;
const double PROGRAM_SHARE = 0.98;
const std::size_t PROGRESS_LINES = 101;
const std::size_t RESTART_LINES = 6;
const std::size_t EPILOGUE_LINES = 5;
// Fixed, so that every run writes the same bytes.
const unsigned SEED = 20240611;

// MinGW's C++ library formats the C99 way (%zu included), which its
// compiler checks only as gnu_printf; plain printf there means Microsoft's.
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
format(const char *fmt, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    // No line comes near the buffer's size; one that did would be cut short.
    return std::string(buffer, n > 0 ? std::min(std::size_t(n), sizeof buffer - 1) : 0);
}

class Player
{
public:
    Player(std::size_t lineCount, const std::function<void(const std::string &)> &sink)
        : m_limit(lineCount)
        , m_sink(sink)
        , m_random(SEED)
    { }

    void run();
    const Summary &summary() const { return m_summary; }

private:
    // Each returns false once the line was not written: the run, or the
    // traffic part of it, has all its lines.
    bool line(const std::string &text);
    bool trace(const std::string &text);
    bool bodyLine(const std::string &text);
    bool bodyTrace(const std::string &text);
    void wait(unsigned ms) { m_clockMs += ms; }
    std::vector<std::string> prologue();
    // Erases page by page until the lines before `end` are used up.
    void erase(std::size_t pages, std::size_t end);
    // Programs block by block, unless the traffic part is full first.
    void program(std::size_t blocks);
    // Reads blocks back until the traffic part is full.
    void verify(std::size_t blocks);

    std::size_t m_limit;
    const std::function<void(const std::string &)> &m_sink;
    std::minstd_rand m_random;
    Summary m_summary;
    // A simulated clock, so that the timestamps are the same on every run.
    std::uint64_t m_clockMs = (9 * 3600 + 14 * 60 + 3) * 1000 + 250;
    unsigned m_seq = 0;
    // Where the traffic ends and the closing lines begin.
    std::size_t m_bodyEnd = 0;
    // While set, lines are gathered here instead of written.
    std::vector<std::string> *m_collected = nullptr;
};

bool Player::line(const std::string &text)
{
    if (m_collected) {
        m_collected->push_back(text);
        return true;
    }
    if (m_summary.lines == m_limit)
        return false;
    if (m_summary.lines == 0)
        m_summary.firstLine = text;
    m_summary.lastLine = text;
    ++m_summary.lines;
    m_sink(text);
    return true;
}

bool Player::trace(const std::string &text)
{
    // Traffic comes in bursts: mostly within the same millisecond.
    m_clockMs += m_random() % 3;
    const std::uint64_t ms = m_clockMs % (24 * 3600 * 1000);
    return line(format("%02u:%02u:%02u.%03u ", unsigned(ms / 3600000), unsigned(ms / 60000 % 60),
                       unsigned(ms / 1000 % 60), unsigned(ms % 1000))
                + text);
}

std::vector<std::string> Player::prologue()
{
    std::vector<std::string> lines;
    m_collected = &lines;
    line(std::string()); // The image line, once the image's size is known.
    for (unsigned attempt = 1; attempt <= 2; ++attempt) {
        line(attempt == 1 ? format("Checking bootloader at %s ...", TARGET)
                          : format("Checking bootloader at %s (attempt 2 of 2) ...", TARGET));
        const unsigned seq = ++m_seq;
        trace(format("UDP  > %s  PING seq=%u (8 bytes)", TARGET, seq));
        wait(400);
        trace(format("UDP    no reply to seq=%u within 400 ms", seq));
        if (attempt == 1)
            line("No response, retrying");
    }
    line("No answer: the device is running its application");

    const std::string url = format("http://%s/api/bootloader", HOST);
    line("Starting bootloader via HTTP: POST " + url);
    trace(format("HTTP > POST %s HTTP/1.1 (Content-Length: 0)", url.c_str()));
    trace(format("HTTP > Host: %s", HOST));
    trace("HTTP > User-Agent: pellix_flash/1.1.0");
    trace("HTTP > Accept: application/json");
    trace("HTTP > Connection: close");
    wait(300);
    trace("HTTP < HTTP/1.1 202 Accepted (Content-Length: 61)");
    trace("HTTP < Content-Type: application/json; charset=utf-8");
    trace(format("HTTP < Server: pellix-boot/%s", BOOTLOADER_VERSION));
    trace(format("HTTP < {\"state\":\"rebooting\",\"bootloader\":\"%s\",\"eta_ms\":1200}",
                 BOOTLOADER_VERSION));
    line("The device accepted the request and reboots");

    line(format("Waiting for bootloader on %s ...", TARGET));
    for (unsigned attempt = 1; attempt <= 3; ++attempt) {
        const unsigned seq = ++m_seq;
        trace(format("UDP  > %s  PING seq=%u (8 bytes)", TARGET, seq));
        wait(600);
        if (attempt == 3) {
            trace(format("UDP  < %s  PONG seq=%u bootloader %s (12 bytes)", TARGET, seq,
                         BOOTLOADER_VERSION));
            break;
        }
        trace(format("UDP    no reply to seq=%u within 600 ms", seq));
        line(format("No answer yet, still waiting for bootloader (attempt %u of 8)", attempt));
    }
    wait(150);
    line(format("Bootloader %s ready (simulated PX-200, flash pages of 4 KiB)",
                BOOTLOADER_VERSION));
    m_collected = nullptr;
    return lines;
}

bool Player::bodyLine(const std::string &text)
{
    return m_summary.lines < m_bodyEnd && line(text);
}

bool Player::bodyTrace(const std::string &text)
{
    return m_summary.lines < m_bodyEnd && trace(text);
}

void Player::erase(std::size_t pages, std::size_t end)
{
    for (std::size_t page = 0; page < pages && m_summary.lines + 2 <= end; ++page) {
        const unsigned seq = ++m_seq;
        trace(format("UDP  > %s  ERASE seq=%u page=0x%08X", TARGET, seq,
                     unsigned(FLASH_BASE + page * PAGE_SIZE)));
        wait(25);
        trace(format("UDP  < %s  ACK seq=%u", TARGET, seq));
    }
}

void Player::program(std::size_t blocks)
{
    int shownPercent = -1;
    std::size_t acknowledged = 0;
    for (std::size_t i = 1; i <= blocks; ++i) {
        const unsigned address = unsigned(FLASH_BASE + (i - 1) * BLOCK_SIZE);
        const unsigned seq = ++m_seq;
        const std::string write = format("UDP  > %s  WRITE seq=%u addr=0x%08X len=%zu", TARGET, seq,
                                         address, BLOCK_SIZE);
        if (!bodyTrace(write))
            return;
        if (i % RETRANSMIT_EVERY == 0) {
            wait(20);
            if (!bodyTrace(format("UDP    no ACK for seq=%u within 20 ms timeout, retransmitting",
                                  seq))
                || !bodyTrace(write))
                return;
        }
        if (!bodyTrace(format("UDP  < %s  ACK seq=%u", TARGET, seq)))
            return;
        if (++acknowledged == STATS_EVERY) {
            const unsigned avgUs = 1400 + unsigned(m_random() % 900);
            const unsigned maxUs = avgUs + 2000 + unsigned(m_random() % 5000);
            if (!bodyTrace(format("UDP    stats: %zu blocks acknowledged, rtt avg %u.%02u ms, "
                                  "max %u.%02u ms, %zu retransmitted",
                                  acknowledged, avgUs / 1000, avgUs / 10 % 100, maxUs / 1000,
                                  maxUs / 10 % 100, STATS_EVERY / RETRANSMIT_EVERY)))
                return;
            acknowledged = 0;
        }
        // One line per percent at most, as the real flasher writes them.
        const int percent = int(i * 100 / blocks);
        if (percent != shownPercent) {
            if (!bodyLine(format("programming: %zu/%zu (%d%%)", i, blocks, percent)))
                return;
            shownPercent = percent;
            if (percent % 10 != 0)
                ++m_summary.unloggedProgressLines;
        }
    }
}

void Player::verify(std::size_t blocks)
{
    for (std::size_t i = 0;; i = (i + 1) % blocks) {
        const unsigned seq = ++m_seq;
        if (!bodyTrace(format("UDP  > %s  READ seq=%u addr=0x%08X len=%zu", TARGET, seq,
                              unsigned(FLASH_BASE + i * BLOCK_SIZE), BLOCK_SIZE))
            || !bodyTrace(format("UDP  < %s  DATA seq=%u len=%zu", TARGET, seq, BLOCK_SIZE)))
            return;
    }
}

void Player::run()
{
    std::vector<std::string> head = prologue();
    const std::size_t fixed = head.size() + RESTART_LINES + EPILOGUE_LINES + PROGRESS_LINES;
    const std::size_t traffic = m_limit > fixed ? m_limit - fixed : 0;
    const std::size_t blocks =
            std::max<std::size_t>(1, std::size_t(traffic * PROGRAM_SHARE / LINES_PER_BLOCK));
    const std::size_t bytes = blocks * BLOCK_SIZE;
    const std::size_t pages = (bytes + PAGE_SIZE - 1) / PAGE_SIZE;
    head.front() = format("Image: %zu bytes from 0x%08X to 0x%08zX in 1 segment(s)", bytes,
                          FLASH_BASE, FLASH_BASE + bytes - 1);
    for (const std::string &text : head)
        line(text);

    m_bodyEnd = std::max(m_summary.lines, m_limit > EPILOGUE_LINES ? m_limit - EPILOGUE_LINES : 0);
    bodyLine(format("Erase flash: %zu pages, 0x%08X to 0x%08zX", pages, FLASH_BASE,
                    FLASH_BASE + pages * PAGE_SIZE - 1));
    erase(pages, m_bodyEnd > RESTART_LINES ? m_bodyEnd - RESTART_LINES : 0);
    bodyLine(format("Erased %zu pages", pages));
    bodyLine("Restart bootloader");
    const unsigned seq = ++m_seq;
    bodyTrace(format("UDP  > %s  RESTART seq=%u", TARGET, seq));
    wait(400);
    bodyTrace(format("UDP  < %s  PONG seq=%u bootloader %s (12 bytes)", TARGET, seq,
                     BOOTLOADER_VERSION));
    bodyLine("Reconnected after the restart");
    bodyLine(format("Program flash: %zu blocks of %zu bytes", blocks, BLOCK_SIZE));
    program(blocks);
    bodyLine(format("Verifying %zu blocks ...", blocks));
    verify(blocks);

    line(format("Verified: %zu blocks read back as written", blocks));
    line(format("Start application at 0x%08X", FLASH_BASE));
    const unsigned goSeq = ++m_seq;
    trace(format("UDP  > %s  GO seq=%u addr=0x%08X", TARGET, goSeq, FLASH_BASE));
    trace(format("UDP  < %s  ACK seq=%u", TARGET, goSeq));
    line(format("Flash complete: %zu bytes written and verified", bytes));
}

} // namespace

Summary play(std::size_t lineCount, const std::function<void(const std::string &)> &sink)
{
    Player player(lineCount, sink);
    player.run();
    return player.summary();
}

} // namespace debugtrace
