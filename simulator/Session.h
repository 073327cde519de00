#ifndef SESSION_H
#define SESSION_H

#include "CommandLine.h"
#include "Console.h"
#include "FlashMemory.h"
#include "IntelHex.h"
#include "Settings.h"

#include <cstdint>
#include <vector>

enum ExitCode { EXIT_FLASHED = 0, EXIT_RUN_FAILED = 1, EXIT_USAGE = 2, EXIT_BAD_HEX = 3 };

// One flash run from the device's side: the bootloader dance, erase, program,
// verify and start, with the faults the settings ask for. Every step writes
// the lines a real flasher would, so the front-end cannot tell the difference
// by what it reads.
class Session
{
public:
    // A flash row, and well inside one UDP packet. Small enough that an image
    // of 25 KiB or more has a block at every percent, so no tenth goes unshown.
    static constexpr std::size_t BLOCK_SIZE = 256;

    Session(const Options &options, const Settings &settings, const intelhex::Image &image,
            const Console &console);

    // Whether the fault asked for can happen with this image; if not, says why.
    bool checkFault(std::string &problem) const;

    // Runs to the end and returns the exit code; does not return on a crash
    // or hang fault.
    int run();

private:
    bool checkBootloader();
    bool startBootloader();
    bool waitForBootloader();
    bool announceBootloader();
    bool erase();
    bool restartBootloader();
    bool program();
    bool verify();
    bool startApplication();

    bool fail(const std::string &what);
    void hangIfAsked(Step after);
    unsigned nextSequence() { return ++m_sequence; }

    const Options &m_options;
    const Settings &m_settings;
    const intelhex::Image &m_image;
    const Console &m_console;
    // "ADDRESS:PORT", as every message names the device.
    std::string m_target;

    // What the host sends: the image over the flash's whole pages, gaps 0xFF.
    std::vector<std::uint8_t> m_plan;
    // Start addresses of the blocks that hold image data, ascending.
    std::vector<std::uint32_t> m_blocks;
    FlashMemory m_flash;
    unsigned m_sequence = 0;
};

#endif // SESSION_H
