/*
 * Acts out a flash run against an in-memory FlashMemory and prints messages for it; the UDP and
 * HTTP traffic exists only as trace lines. The constructor lays the image out in m_plan and lists
 * the blocks to write in m_blocks. Then run() takes the steps in a fixed order and stops at the
 * first that returns false. The steps share m_flash, which erase() and program() change and
 * verify() compares with m_plan, and one sequence counter. Faults are decided inside the step they
 * belong to, and hangs at a step's end. Call checkFault() before run(), which does not check the
 * fault itself.
 */
#include "Session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef _WIN32
#    ifndef NOMINMAX
#        define NOMINMAX
#    endif
#    define WIN32_LEAN_AND_MEAN
#    include <windows.h>
#endif

namespace {

// Shown by both PONG traces and by the ready line, so the three agree.
const char BOOTLOADER_VERSION[] = "2.4.1";
const char DEVICE_MODEL[] = "PX-200";
// Must not drop below SLOW_ANSWER_ATTEMPT, or the slow-bootloader fault would end like
// no-bootloader.
const unsigned WAIT_ATTEMPTS = 8;
// slow-bootloader: the attempt at which the bootloader finally answers.
const unsigned SLOW_ANSWER_ATTEMPT = 5;

// Waits at pace 1, in milliseconds. Together they make a 64 KiB image take a
// few seconds: slow enough to watch each stage, quick enough not to bore.
const double CHECK_MS = 400;
const double HTTP_MS = 300;
const double BOOT_WAIT_MS = 600;
const double READY_MS = 150;
// Spent once per page, so erase time grows with the address range covered, gaps included: 16 pages
// take 400 ms.
const double ERASE_PAGE_MS = 25;
const double RESTART_MS = 400;
// Spent once per block and the largest share of a big run: a page-aligned 64 KiB image has 256
// blocks, so 2048 ms of a total of about 5.2 s.
const double BLOCK_MS = 8;
const double VERIFY_BLOCK_MS = 1;
const double START_MS = 250;

const char *plural(std::size_t n, const char *one, const char *many)
{
    return n == 1 ? one : many;
}

// Ends the process at once, so run() never gets to saving the flash image after a crash fault.
[[noreturn]] void crash()
{
    // A process that dies this way may lose buffered output, so the progress lines are pushed out
    // first.
    std::fflush(stdout);
#ifdef _WIN32
    // abort() on Windows ends with exit code 3, which reads as a normal exit.
    RaiseFailFastException(nullptr, nullptr, 0);
#endif
    std::abort();
}

// Rounds each segment down to a block boundary and steps through it. Segments must be ascending
// and disjoint, because a block shared by two of them is recognised only as the last one added.
// Example: 0x08000010 to 0x08000120 gives blocks 0x08000000 and 0x08000100; a next segment at
// 0x08000180 rounds down to 0x08000100 and adds nothing for it.
std::vector<std::uint32_t> blocksOf(const intelhex::Image &image)
{
    std::vector<std::uint32_t> blocks;
    for (const intelhex::Segment &segment : image.segments) {
        const std::uint64_t first = segment.address / Session::BLOCK_SIZE * Session::BLOCK_SIZE;
        // The counter has 64 bits because a segment may end at 4 GiB, a limit that a 32-bit
        // address would wrap around before reaching.
        for (std::uint64_t a = first; a < segment.end(); a += Session::BLOCK_SIZE) {
            if (blocks.empty() || blocks.back() != a)
                blocks.push_back(std::uint32_t(a));
        }
    }
    return blocks;
}

} // namespace

// Keeps references to all four arguments, so they must outlive the session.
Session::Session(const Options &options, const Settings &settings, const intelhex::Image &image,
                 const Console &console)
    : m_options(options)
    , m_settings(settings)
    , m_image(image)
    , m_console(console)
    , m_target(format("%s:%u", options.address.c_str(), unsigned(options.port)))
    , m_blocks(blocksOf(image))
    , m_flash(image.lowestAddress(), image.endAddress())
{
    // Sized in the body because it depends on m_flash, which is initialised after it. A page is a
    // whole number of blocks, so reading a full block from the plan stays inside it even where the
    // image ends mid-block.
    m_plan.assign(m_flash.pageCount() * FlashMemory::PAGE_SIZE, 0xff);
    for (const intelhex::Segment &segment : image.segments)
        std::memcpy(m_plan.data() + (segment.address - m_flash.base()), segment.bytes.data(),
                    segment.bytes.size());
}

// Only write-fail depends on the image: a block number past the last one would never come up in
// program(), and the run would succeed despite the fault. With 256 blocks, 256 is accepted and 257
// refused.
bool Session::checkFault(std::string &problem) const
{
    const Fault &fault = m_settings.fault;
    if (fault.kind == Fault::Kind::WriteFail && fault.block > m_blocks.size()) {
        problem = format("PELLIX_SIM_FAULT=write-fail:%lu, but the image has only %zu %s",
                         fault.block, m_blocks.size(), plural(m_blocks.size(), "block", "blocks"));
        return false;
    }
    return true;
}

int Session::run()
{

    m_console.line(format("Image: %zu bytes from 0x%08X to 0x%08llX in %zu segment(s)",
                          m_image.dataSize(), m_image.lowestAddress(),
                          static_cast<unsigned long long>(m_image.endAddress() - 1),
                          m_image.segments.size()));

    // The && chain is what stops the run: after a false, no later step executes or prints.
    const bool ok = checkBootloader() && startBootloader() && waitForBootloader()
            && announceBootloader() && erase() && restartBootloader() && program() && verify()
            && startApplication();

    // Done after a failed run too, so the file then shows the flash as the failing step left it,
    // for example half erased.
    if (!m_settings.flashImagePath.empty()) {
        std::string problem;
        if (!m_flash.save(m_settings.flashImagePath, m_image.lowestAddress(), m_image.endAddress(),
                          problem)) {
            printErrorLine(format("error: cannot write the flash image to %s: %s",
                                  m_settings.flashImagePath.c_str(), problem.c_str()));
            // A failed save overrides a successful flash, since the caller asked for the file and
            // did not get it.
            return EXIT_RUN_FAILED;
        }
    }
    return ok ? EXIT_FLASHED : EXIT_RUN_FAILED;
}

// Returns false so that a step can report and give up in one return statement.
bool Session::fail(const std::string &what)
{
    printErrorLine("error: " + what);
    return false;
}

void Session::hangIfAsked(Step after)
{
    // The kind has to be tested as well: hangAfter defaults to Step::Check, so without that test a
    // run with no fault would hang after its first step.
    if (m_settings.fault.kind != Fault::Kind::Hang || m_settings.fault.hangAfter != after)
        return;
    m_console.line(format("Simulated fault: hanging after the %s step until the process is ended",
                          stepName(after)));
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// A device that runs its application does not answer the bootloader's ping:
// the first check goes unanswered, the second tells it for sure.
bool Session::checkBootloader()
{
    for (unsigned attempt = 1; attempt <= 2; ++attempt) {
        m_console.line(attempt == 1 ? format("Checking bootloader at %s ...", m_target.c_str())
                                    : format("Checking bootloader at %s (attempt 2 of 2) ...",
                                             m_target.c_str()));
        const unsigned seq = nextSequence();
        m_console.trace("UDP  > %s  PING seq=%u (8 bytes)", m_target.c_str(), seq);
        m_console.pause(CHECK_MS);
        // Prints the constant itself, so the text is the same at every pace setting.
        m_console.trace("UDP    no reply to seq=%u within %.0f ms", seq, CHECK_MS);
        if (attempt == 1)
            m_console.line("No response, retrying");
    }
    m_console.line("No answer: the device is running its application");
    hangIfAsked(Step::Check);
    // Silence is the expected outcome here, so it counts as success and leads on to the HTTP
    // request.
    return true;
}

bool Session::startBootloader()
{
    // The port is left out on purpose of the URL: it belongs to the UDP target in m_target.
    const std::string url = format("http://%s/api/bootloader", m_options.address.c_str());
    m_console.line("Starting bootloader via HTTP: POST " + url);
    m_console.trace("HTTP > POST %s HTTP/1.1 (Content-Length: 0)", url.c_str());
    m_console.pause(HTTP_MS);
    m_console.trace("HTTP < HTTP/1.1 202 Accepted (Content-Length: 0)");
    m_console.line("The device accepted the request and reboots");
    hangIfAsked(Step::Http);
    return true;
}

bool Session::waitForBootloader()
{
    const Fault::Kind kind = m_settings.fault.kind;
    // Attempts count from 1, so 0 never matches and all 8 go unanswered. A slow bootloader answers
    // the fifth, after 3 s at pace 1; otherwise the first is answered.
    const unsigned answersAt = kind == Fault::Kind::NoBootloader ? 0
            : kind == Fault::Kind::SlowBootloader                ? SLOW_ANSWER_ATTEMPT
                                                                 : 1;
    m_console.line(format("Waiting for bootloader on %s ...", m_target.c_str()));
    for (unsigned attempt = 1; attempt <= WAIT_ATTEMPTS; ++attempt) {
        const unsigned seq = nextSequence();
        m_console.trace("UDP  > %s  PING seq=%u (8 bytes)", m_target.c_str(), seq);
        m_console.pause(BOOT_WAIT_MS);
        if (attempt == answersAt) {
            m_console.trace("UDP  < %s  PONG seq=%u bootloader %s (12 bytes)", m_target.c_str(),
                            seq, BOOTLOADER_VERSION);
            hangIfAsked(Step::Wait);
            return true;
        }
        m_console.trace("UDP    no reply to seq=%u within %.0f ms", seq, BOOT_WAIT_MS);
        // The last attempt skips this line, because the error follows directly.
        if (attempt < WAIT_ATTEMPTS)
            m_console.line(format("No answer yet, still waiting for bootloader (attempt %u of %u)",
                                  attempt, WAIT_ATTEMPTS));
    }
    return fail(format("the bootloader did not answer after %u attempts", WAIT_ATTEMPTS));
}

bool Session::announceBootloader()
{
    m_console.pause(READY_MS);
    m_console.line(format("Bootloader %s ready (simulated %s, flash pages of %zu KiB)",
                          BOOTLOADER_VERSION, DEVICE_MODEL, FlashMemory::PAGE_SIZE / 1024));
    hangIfAsked(Step::Ready);
    return true;
}

bool Session::erase()
{
    const std::size_t pages = m_flash.pageCount();
    m_console.line(format("Erase flash: %zu %s, 0x%08X to 0x%08X", pages,
                          plural(pages, "page", "pages"), m_flash.base(),
                          m_flash.pageAddress(pages) - 1));
    const bool faulty = m_settings.fault.kind == Fault::Kind::EraseFail;
    for (std::size_t page = 0; page < pages; ++page) {
        const unsigned seq = nextSequence();
        m_console.trace("UDP  > %s  ERASE seq=%u page=0x%08X", m_target.c_str(), seq,
                        m_flash.pageAddress(page));
        m_console.pause(ERASE_PAGE_MS);
        // Page numbers count from 0 here and from 1 in the message: of 5 pages, index 2 fails and
        // is reported as page 3. A single page fails at index 0. The test comes before
        // erasePage(), so the failing page keeps its old content while those before it are already
        // erased.
        if (faulty && page == pages / 2) {
            m_console.trace("UDP  < %s  NAK seq=%u status=0x05", m_target.c_str(), seq);
            return fail(format("erase failed at page %zu of %zu (0x%08X)", page + 1, pages,
                               m_flash.pageAddress(page)));
        }
        m_flash.erasePage(page);
        m_console.trace("UDP  < %s  ACK seq=%u", m_target.c_str(), seq);
    }
    m_console.line(format("Erased %zu %s", pages, plural(pages, "page", "pages")));
    hangIfAsked(Step::Erase);
    return true;
}

bool Session::restartBootloader()
{
    m_console.line("Restart bootloader");
    const unsigned seq = nextSequence();
    m_console.trace("UDP  > %s  RESTART seq=%u", m_target.c_str(), seq);
    m_console.pause(RESTART_MS);
    m_console.trace("UDP  < %s  PONG seq=%u bootloader %s (12 bytes)", m_target.c_str(), seq,
                    BOOTLOADER_VERSION);
    m_console.line("Reconnected after the restart");
    hangIfAsked(Step::Restart);
    return true;
}

bool Session::program()
{
    const std::size_t count = m_blocks.size();
    const Fault &fault = m_settings.fault;
    // The bad cell sits in the middle of the image, where a real one would hide best.
    const std::size_t weakBlock = (count + 1) / 2;
    // Counts from 1 like the loop below, rounding up so that it is never 0 for a non-empty image:
    // 1 block gives 1, 4 give 2, 5 give 3.
    const std::size_t crashBlock = (count + 1) / 2;

    m_console.line(format("Program flash: %zu %s of %zu bytes", count,
                          plural(count, "block", "blocks"), BLOCK_SIZE));
    // No real percentage equals -1, so the first block always prints a line, even at 0%.
    int shownPercent = -1;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::uint32_t address = m_blocks[i - 1];
        const unsigned seq = nextSequence();
        m_console.trace("UDP  > %s  WRITE seq=%u addr=0x%08X len=%zu", m_target.c_str(), seq,
                        address, BLOCK_SIZE);
        m_console.pause(BLOCK_MS);
        // Refused before the write, so this block stays erased and the earlier ones stay
        // programmed.
        if (fault.kind == Fault::Kind::WriteFail && i == fault.block) {
            m_console.trace("UDP  < %s  NAK seq=%u status=0x07", m_target.c_str(), seq);
            return fail(format("write failed at block %zu of %zu (0x%08X)", i, count, address));
        }
        // Whole blocks are sent, with 0xFF from the plan wherever the image has no data.
        m_flash.program(address, m_plan.data() + (address - m_flash.base()), BLOCK_SIZE);
        if (fault.kind == Fault::Kind::VerifyFail && i == weakBlock)
            m_flash.flipBit(address + BLOCK_SIZE / 2);
        m_console.trace("UDP  < %s  ACK seq=%u", m_target.c_str(), seq);

        // One line per percent at most: a large image has thousands of blocks.
        const int percent = int(i * 100 / count);
        if (percent != shownPercent) {
            m_console.line(format("programming: %zu/%zu (%d%%)", i, count, percent));
            shownPercent = percent;
        }
        // Comes after the write, the ACK and the progress line, so the output ends with a block
        // that was completed.
        if (fault.kind == Fault::Kind::Crash && i == crashBlock)
            crash();
    }
    hangIfAsked(Step::Program);
    return true;
}

bool Session::verify()
{
    m_console.line(format("Verifying %zu %s ...", m_blocks.size(),
                          plural(m_blocks.size(), "block", "blocks")));
    for (const std::uint32_t address : m_blocks) {
        const unsigned seq = nextSequence();
        m_console.trace("UDP  > %s  READ seq=%u addr=0x%08X len=%zu", m_target.c_str(), seq,
                        address, BLOCK_SIZE);
        m_console.pause(VERIFY_BLOCK_MS);
        m_console.trace("UDP  < %s  DATA seq=%u len=%zu", m_target.c_str(), seq, BLOCK_SIZE);
        const std::uint8_t *sent = m_plan.data() + (address - m_flash.base());
        // Yields the first differing pair, or the block's end if there is none. With verify-fail
        // and 4 blocks from 0x08000000, the second block has its cell at 0x08000180 flipped; a
        // planned 0xFF there reads back as 0xFE and that address is reported.
        const auto diff = std::mismatch(sent, sent + BLOCK_SIZE, m_flash.read(address));
        if (diff.first != sent + BLOCK_SIZE)
            return fail(format("verification failed at 0x%08zX: wrote 0x%02X, read back 0x%02X",
                               address + std::size_t(diff.first - sent), *diff.first,
                               *diff.second));
    }
    // Whole blocks are read back, padding included: counted in blocks, so the
    // number cannot be taken for the image's size in the closing line.
    m_console.line(format("Verified: %zu %s read back as written", m_blocks.size(),
                          plural(m_blocks.size(), "block", "blocks")));
    hangIfAsked(Step::Verify);
    return true;
}

bool Session::startApplication()
{
    // Uses the entry point from the HEX file if it has one, else the first address with data.
    const std::uint32_t entry = m_image.startAddress.value_or(m_image.lowestAddress());
    m_console.line(format("Start application at 0x%08X", entry));
    const unsigned seq = nextSequence();
    m_console.trace("UDP  > %s  GO seq=%u addr=0x%08X", m_target.c_str(), seq, entry);
    m_console.pause(START_MS);
    m_console.trace("UDP  < %s  ACK seq=%u", m_target.c_str(), seq);
    hangIfAsked(Step::Start);
    // Counts only the image's own bytes, without padding. It comes after the hang check, so a run
    // hung after the start step never claims to be complete.
    m_console.line(format("Flash complete: %zu bytes written and verified", m_image.dataSize()));
    return true;
}
