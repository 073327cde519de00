/*
 * Measures the printf-style result, then writes it into a string of that size.
 */
#include "Format.h"

#include <cstdio>

std::string format(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string out = formatList(fmt, args);
    va_end(args);
    return out;
}

std::string formatList(const char *fmt, va_list args)
{
    va_list again;
    // Measuring uses up args, so writing needs this copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    // A formatting error gives an empty string.
    std::string out(n > 0 ? std::size_t(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(&out[0], out.size() + 1, fmt, again);
    va_end(again);
    return out;
}
