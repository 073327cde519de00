/*
 * Turns the argument list into a CommandLine, or into the text of one problem, without printing or
 * exiting. parseCommandLine first looks for a help or version request, then walks the arguments as
 * options with their values, handing addresses to isDottedQuad and ports to parsePort. Both check
 * length and digits before calling std::stoul, which throws on text that is not a number. The
 * first problem ends the parse, but options read before it stay filled in, so a caller has to look
 * at the problem before using them.
 */
#include "CommandLine.h"

#include "Console.h"

namespace {

const unsigned long MAX_PORT = 65535;

// Checks the half-open range from `from` up to, not including, `to`. An empty range fails, so a
// caller can convert what passed without testing for emptiness.
bool allDigits(const std::string &text, std::size_t from, std::size_t to)
{
    if (from >= to)
        return false;
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

} // namespace

bool isDottedQuad(const std::string &text)
{
    std::size_t from = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.', from);
        // The first three parts end at a dot and the last at the end of the text. A missing dot
        // ("1.2.3") or an extra one ("1.2.3.4.5") is refused here, before `to` is used as a
        // position.
        const std::size_t to = part < 3 ? dot : text.size();
        if (to == std::string::npos || (part == 3 && dot != std::string::npos))
            return false;
        const std::size_t len = to - from;
        // "1..2.3" fails here with a length of 0. The limit of three digits also keeps the number
        // far below overflow.
        if (len < 1 || len > 3 || !allDigits(text, from, to))
            return false;
        // A single "0" is still a valid part.
        if (len > 1 && text[from] == '0')
            return false;
        if (std::stoul(text.substr(from, len)) > 255)
            return false;
        from = to + 1;
    }
    return true;
}

// Writes `port` only on success; after a failure it keeps its former value. Signs and spaces are
// refused because they are not digits.
bool parsePort(const std::string &text, std::uint16_t &port)
{
    // Five digits at most, so the number cannot overflow on the way.
    if (text.size() > 5 || !allDigits(text, 0, text.size()))
        return false;
    const unsigned long value = std::stoul(text);
    if (value < 1 || value > MAX_PORT)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

CommandLine parseCommandLine(const std::vector<std::string> &args)
{
    CommandLine cl;
    // Help and version win wherever they stand, even after a bad option or in the place of a
    // value: "-f --help" asks for help. If both are given, the first one counts.
    for (const std::string &arg : args) {
        if (arg == "--help" || arg == "-h") {
            cl.action = CommandLine::Action::Help;
            return cl;
        }
        if (arg == "--version") {
            cl.action = CommandLine::Action::Version;
            return cl;
        }
    }

    bool seenAddress = false;
    bool seenPort = false;
    bool seenFile = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "-d") {
            cl.options.debug = true;
            continue;
        }
        if (arg != "-a" && arg != "-p" && arg != "-f") {
            // A lone "-" or an empty argument counts as unexpected, not as an unknown option.
            cl.problem = arg.size() > 1 && arg[0] == '-'
                    ? format("unknown option '%s' (see --help)", arg.c_str())
                    : format("unexpected argument '%s' (see --help)", arg.c_str());
            return cl;
        }
        // A value that looks like an option means the value itself was left out.
        if (i + 1 == args.size() || (args[i + 1].size() > 1 && args[i + 1][0] == '-')) {
            cl.problem = format("option %s needs a value", arg.c_str());
            return cl;
        }
        // Advancing `i` here consumes the value, so the loop does not take it for an option on its
        // next round.
        const std::string &value = args[++i];
        // A reference to the flag of this option, so the one test and the one assignment below
        // serve all three.
        bool &seen = arg == "-a" ? seenAddress : arg == "-p" ? seenPort : seenFile;
        if (seen) {
            cl.problem = format("option %s given twice", arg.c_str());
            return cl;
        }
        seen = true;

        if (arg == "-a") {
            if (!isDottedQuad(value)) {
                cl.problem = format("bad address '%s': expected a dotted-decimal IPv4 address "
                                    "such as 192.168.10.20",
                                    value.c_str());
                return cl;
            }
            cl.options.address = value;
        } else if (arg == "-p") {
            if (!parsePort(value, cl.options.port)) {
                cl.problem =
                        format("bad port '%s': expected a number from 1 to 65535", value.c_str());
                return cl;
            }
        } else {
            // An empty value gets past the check for a missing one; addresses and ports refuse it
            // in their own parsers, a file name only here.
            if (value.empty()) {
                cl.problem = "option -f needs a value";
                return cl;
            }
            cl.options.hexFile = value;
        }
    }

    // Only the first missing option is named, so an empty command line reports -a alone. If all
    // three were seen, the problem stays empty and the action is still Run.
    if (!seenAddress)
        cl.problem = "missing option -a ADDRESS (the device's IPv4 address)";
    else if (!seenPort)
        cl.problem = "missing option -p PORT (the device's UDP port)";
    else if (!seenFile)
        cl.problem = "missing option -f FILE (the Intel HEX firmware file)";
    return cl;
}

std::string usageText()
{
    return "Usage: pellix_flash -a ADDRESS -p PORT -f FILE [-d]\n"
           "\n"
           "Device simulator: plays a networked device's side of writing an Intel HEX\n"
           "image into its flash. No device is contacted and nothing is sent over the\n"
           "network; the HEX file is checked for real.\n"
           "\n"
           "  -a ADDRESS   the device's IPv4 address, dotted decimal\n"
           "  -p PORT      the device's UDP port, 1 to 65535\n"
           "  -f FILE      the Intel HEX file to write\n"
           "  -d           trace each simulated HTTP request and UDP packet, timestamped\n"
           "  --help       show this text\n"
           "  --version    show the version\n"
           "\n"
           "Environment:\n"
           "  PELLIX_SIM_PACE=FACTOR        scales every wait; 0 never waits (default 1)\n"
           "  PELLIX_SIM_FLASH_IMAGE=PATH   write the simulated flash to PATH after the run\n"
           "  PELLIX_SIM_FAULT=FAULT        no-bootloader, slow-bootloader, erase-fail,\n"
           "                                write-fail:BLOCK, verify-fail, crash,\n"
           "                                hang:STEP (check, http, wait, ready, erase,\n"
           "                                restart, program, verify, start)\n"
           "\n"
           "Exit codes: 0 flashed, 1 the run failed, 2 bad command line or environment,\n"
           "3 bad HEX file.\n";
}
