#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <cstdint>
#include <string>
#include <vector>

// pellix_flash -a ADDRESS -p PORT -f FILE [-d], as the front-end starts it,
// plus --help and --version for people.
struct Options
{
    std::string address;
    std::uint16_t port = 0;
    std::string hexFile;
    bool debug = false;
};

struct CommandLine
{
    enum class Action { Run, Help, Version };

    Action action = Action::Run;
    Options options;
    // Set when the command line is unusable: what is wrong, without "error: ".
    std::string problem;
};

CommandLine parseCommandLine(const std::vector<std::string> &args);

// Four decimal numbers 0 to 255 joined by dots, nothing else. Leading zeros
// are refused: some tools read "010" as octal, and the user meant something.
bool isDottedQuad(const std::string &text);

// A decimal number from 1 to 65535.
bool parsePort(const std::string &text, std::uint16_t &port);

std::string usageText();

#endif // COMMANDLINE_H
