#ifndef FORMAT_H
#define FORMAT_H

#include <cstdarg>
#include <string>

// Lets the compiler check format strings. MinGW's C library is made
// C99-conforming (%zu and friends), which its default archetype does not know.
#if defined(__MINGW32__)
#    define SIM_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
#    define SIM_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#    define SIM_PRINTF_FORMAT(fmt, args)
#endif

// printf-style formatting into a string of whatever length it takes.
SIM_PRINTF_FORMAT(1, 2) std::string format(const char *fmt, ...);
std::string formatList(const char *fmt, va_list args);

#endif // FORMAT_H
