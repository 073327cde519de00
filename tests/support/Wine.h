#ifndef WINE_H
#define WINE_H

#ifdef Q_OS_WIN
#    include <qt_windows.h>
#endif

// Whether this Windows program runs under Wine rather than Windows: Wine's
// ntdll exports its version, Windows' does not. Only for the few places where
// Wine, by design, does what Windows does not.
inline bool runningUnderWine()
{
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

#endif // WINE_H
