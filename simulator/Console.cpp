/*
 * Writes text to the standard streams as flushed lines and provides the scaled waits. Normal
 * lines, traces and errors all end in writeLine, which adds the line feed; traces get the local
 * time in front.
 */
#include "Console.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

void writeLine(std::FILE *stream, const std::string &text)
{
    // The line feed joins a copy of the text so that both go out in a single fwrite.
    std::string whole = text;
    whole += '\n';
    std::fwrite(whole.data(), 1, whole.size(), stream);
    std::fflush(stream);
}

std::string timeOfDay()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The remainder keeps only the part below one second: 5042 ms gives 42, printed as "042".
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    return format("%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
}

} // namespace

Console::Console(bool debug, double pace)
    : m_debug(debug)
    , m_pace(pace)
{ }

void Console::line(const std::string &text) const
{
    writeLine(stdout, text);
}

void Console::trace(const char *fmt, ...) const
{
    if (!m_debug)
        return;
    va_list args;
    va_start(args, fmt);
    const std::string text = formatList(fmt, args);
    va_end(args);
    writeLine(stdout, timeOfDay() + ' ' + text);
}

void Console::pause(double ms) const
{
    // At pace 0.5 a wait of 200 ms takes 100 ms.
    if (m_pace > 0 && ms > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms * m_pace));
}

void printErrorLine(const std::string &text)
{
    std::fflush(stdout);
    writeLine(stderr, text);
}
