// Holds the Wine session of a test run: scripts/windows/root/wine.sh --start runs it
// before the first test, with its output in a file, and --stop ends it after
// the last. Wine's background processes (the server, services.exe and its
// services) start with the first program of a prefix, and the desktop's
// explorer.exe with the first window; each keeps the output of the program
// that started it open until the last program, or the last window, is gone.
// Started by this program and kept up by its window, they hold no test's
// output, and a test ends as soon as its program does.
#include <windows.h>

#include <cstdio>

int main()
{
    // A message-only window, as Qt makes for its events: with no display,
    // as the tests run, Wine makes no other kind. It still takes the
    // desktop, which makes this program one of the desktop's users and
    // keeps the desktop, and explorer.exe, there.
    const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        nullptr, nullptr);
    if (!window)
        return 1;
    // wine.sh waits for this line.
    std::puts("holding");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
