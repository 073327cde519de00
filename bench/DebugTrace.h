#ifndef DEBUGTRACE_H
#define DEBUGTRACE_H

#include <cstddef>
#include <functional>
#include <string>

// The output of a flasher in debug mode, made up but shaped like the real
// thing: stage lines, timestamped HTTP and UDP trace lines of varied length,
// the odd retransmit warning and a programming progress line per percent.
// Plain C++ without Qt, so the stand-in flasher stays tiny.
//
// Everything is derived from the line count alone (the clock in the
// timestamps is simulated too), so every run of the same count writes the
// same bytes: the window and the bare log are fed identical input.
namespace debugtrace {

struct Summary
{
    std::size_t lines = 0;
    // Progress lines whose percentage is not a whole ten: the window shows
    // them on its bar and label but does not log them.
    std::size_t unloggedProgressLines = 0;
    std::string firstLine;
    std::string lastLine;
};

// Calls `sink` once for each of exactly `lineCount` lines, in order, without
// line ends. Every line is trimmed and non-empty.
Summary play(std::size_t lineCount, const std::function<void(const std::string &)> &sink);

} // namespace debugtrace

#endif // DEBUGTRACE_H
