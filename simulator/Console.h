#ifndef CONSOLE_H
#define CONSOLE_H

#include "Format.h"

#include <string>

// The simulator's only way to the outside: whole lines on standard output.
// The front-end reads the pipe in whatever pieces it arrives, so every line is
// written in one go and flushed at once, never left half in a buffer.
class Console
{
public:
    Console(bool debug, double pace);

    void line(const std::string &text) const;
    // A trace line of the simulated traffic, printf-style, shown only in
    // debug mode and only then formatted: a large image makes many of them.
    // It starts with the time of day, so it can never read like a stage line.
    SIM_PRINTF_FORMAT(2, 3) void trace(const char *fmt, ...) const;

    // Waits `ms` milliseconds scaled by the pace; pace 0 never waits.
    void pause(double ms) const;

private:
    bool m_debug;
    double m_pace;
};

// Writes one whole line to standard error (after anything pending on standard
// output, so the two stay in order when they share a pipe).
void printErrorLine(const std::string &text);

#endif // CONSOLE_H
