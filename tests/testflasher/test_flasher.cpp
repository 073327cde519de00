// A stand-in flasher for the tests. It records the arguments it was given and
// then plays a script that the test wrote, one command per line:
//
//   line TEXT            write TEXT and a line feed, then flush
//   out TEXT             write TEXT, unflushed (escapes: \n \r \t \e \0 \\ \xHH)
//   flush                flush standard output
//   sleep MS             pause
//   cat PATH             write a file's bytes, unflushed
//   drip PATH US         write a file one byte at a time, flushing and pausing US
//                        microseconds after each byte (pauses are real down to
//                        the microsecond on every platform)
//   cuts PATH SEED MAX US  write a file in pieces of 1..MAX bytes chosen by a
//                        fixed-seed generator, flushing and pausing after each
//   pieces PATH          write a file in pieces whose lengths the reader sends
//                        on standard input, one decimal number per line, each
//                        once it has taken the piece before: every read then
//                        holds exactly one piece, however busy the machine.
//                        Flushes after each; stops at the file's end or the
//                        input's
//   flood N PREFIX       write the lines PREFIX1 .. PREFIXN as fast as possible
//   bigline BYTES [WORD] write one line of BYTES letters; with WORD, every
//                        WORD-th character is a blank
//   pid PATH             write this process's id to PATH
//   spawn-holder MS PATH start a child that keeps standard output open for MS
//                        milliseconds (its id goes to PATH), then go on: a fork
//                        on Unix; on Windows this program again, started hidden
//                        with the output handles inherited
//   ignore-term          ignore the request to terminate (Unix only: Windows
//                        has no such request for a console program)
//   close-output         close standard output and standard error
//   chatter MS           write a numbered line every MS milliseconds, forever
//   hang                 sleep until killed
//   abort                abort (a crash: SIGABRT on Unix; on Windows, where
//                        abort() is an ordinary exit with code 3, a fail-fast
//                        exception)
//   segv                 write through a null pointer (a crash: SIGSEGV on
//                        Unix, an access violation on Windows)
//   exit CODE            exit with CODE
//
// The script's path comes from TEST_FLASHER_SCRIPT; without it the flasher
// exits 0 at once. With TEST_FLASHER_ARGS the arguments are written to that
// file in UTF-8, each followed by a NUL byte: on Unix the bytes as they came
// (the front-end's Qt encodes them in UTF-8 there), on Windows the wide
// arguments as the C runtime split the command line, so nothing is lost to
// the ANSI code page. The script, its paths and the recorded arguments are
// UTF-8 on every platform. Its output is binary everywhere: on Windows too it
// writes exactly the bytes the script says, a line feed as a line feed. It
// never opens a network connection.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#    include <sys/resource.h>
#    include <sys/types.h>
#    include <unistd.h>
#else
#    ifndef NOMINMAX
#        define NOMINMAX
#    endif
#    define WIN32_LEAN_AND_MEAN
#    include <windows.h>

#    include <fcntl.h>
#    include <io.h>
#    include <process.h>
#endif

namespace {

#ifdef _WIN32
// The first argument of the hidden pipe holder that spawn-holder starts; no
// front-end passes it, and the holder records no arguments.
const wchar_t HOLDER_MODE[] = L"--test-flasher-hold-output";

std::string toUtf8(const wchar_t *text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? std::size_t(n) : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(out.size() - 1); // the NUL
    return out;
}
#endif

// A path from the script or the environment, which are UTF-8 (see above).
std::filesystem::path fromUtf8(const std::string &path)
{
#if defined(__cpp_char8_t)
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
    return std::filesystem::u8path(path);
#endif
}

// An environment variable in UTF-8, or nothing.
bool environment(const char *name, std::string &value)
{
#ifdef _WIN32
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    const wchar_t *v = _wgetenv(wide.c_str());
    if (!v)
        return false;
    value = toUtf8(v);
#else
    const char *v = std::getenv(name);
    if (!v)
        return false;
    value = v;
#endif
    return true;
}

void sleepMs(long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A pause of `us` microseconds that really lasts that long. MinGW's thread
// library sleeps whole milliseconds, rounded down, and the Windows timer may
// be coarser still: there the last stretch is spent spinning (yielding) on
// the high-resolution clock.
void sleepUs(long us)
{
    if (us <= 0)
        return;
#ifdef _WIN32
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    const long long end = now.QuadPart + us * frequency.QuadPart / 1000000;
    if (us > 3000)
        Sleep(DWORD(us / 1000 - 2));
    for (;;) {
        QueryPerformanceCounter(&now);
        if (now.QuadPart >= end)
            break;
        SwitchToThread();
    }
#else
    std::this_thread::sleep_for(std::chrono::microseconds(us));
#endif
}

std::string unescape(const std::string &s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'e': out += '\x1b'; break;
        case '0': out += '\0'; break;
        case 'x':
            if (i + 2 < s.size()) {
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            }
            break;
        default: out += c; break;
        }
    }
    return out;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(fromUtf8(path), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeRaw(const std::string &bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void writePid(const std::string &path, long pid)
{
    std::ofstream(fromUtf8(path)) << pid << '\n';
}

long ownPid()
{
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<long>(::getpid());
#endif
}

// A crash on purpose is no reason to leave a core file in the test's folder.
void noCoreFile()
{
#ifndef _WIN32
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#endif
}

[[noreturn]] void unsupported(const std::string &command)
{
    std::fprintf(stderr, "test_flasher: '%s' is not supported here\n", command.c_str());
    std::exit(99);
}

// Starts a child that holds standard output (and error) open for `ms`
// milliseconds; returns its process id.
long spawnHolder(long ms)
{
    std::fflush(stdout);
    std::fflush(stderr);
#ifndef _WIN32
    const pid_t child = ::fork();
    if (child == 0) {
        sleepMs(ms);
        std::_Exit(0);
    }
    return static_cast<long>(child);
#else
    // This program again, hidden, in holder mode. It inherits the output
    // handles, so the pipe stays open while it lives, as a fork's would.
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
    if (length == 0 || length == std::size(self))
        unsupported("spawn-holder (own path)");
    std::wstring commandLine =
            L"\"" + std::wstring(self, length) + L"\" " + HOLDER_MODE + L" " + std::to_wstring(ms);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (h && h != INVALID_HANDLE_VALUE)
            SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    PROCESS_INFORMATION child = {};
    if (!CreateProcessW(self, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &child)) {
        std::fprintf(stderr, "test_flasher: cannot start the pipe holder (error %lu)\n",
                     static_cast<unsigned long>(GetLastError()));
        std::exit(98);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<long>(child.dwProcessId);
#endif
}

[[noreturn]] void crashByAbort()
{
    std::fflush(stdout);
    noCoreFile();
#ifdef _WIN32
    // abort() here is exit code 3, an ordinary exit: fail fast instead, as
    // the simulator does, which ends the process with an exception code.
    RaiseFailFastException(nullptr, nullptr, 0);
#endif
    std::abort();
}

[[noreturn]] void crashBySegv()
{
    std::fflush(stdout);
    noCoreFile();
    // Through a null the compiler cannot see, so that it neither drops the
    // write nor turns it into a trap instruction: a real invalid access.
    static volatile std::uintptr_t zero = 0;
    *reinterpret_cast<volatile int *>(zero) = 1;
    std::abort(); // not reached
}

int play(const std::vector<std::string> &argv)
{
    std::string argsPath;
    if (environment("TEST_FLASHER_ARGS", argsPath)) {
        std::ofstream rec(fromUtf8(argsPath), std::ios::binary);
        for (std::size_t i = 1; i < argv.size(); ++i)
            rec << argv[i] << '\0';
    }

    std::string scriptPath;
    if (!environment("TEST_FLASHER_SCRIPT", scriptPath))
        return 0;

    std::ifstream script(fromUtf8(scriptPath), std::ios::binary);
    std::string row;
    while (std::getline(script, row)) {
        if (!row.empty() && row.back() == '\r')
            row.pop_back();
        if (row.empty() || row[0] == '#')
            continue;
        const std::size_t blank = row.find(' ');
        const std::string cmd = row.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : row.substr(blank + 1);
        std::istringstream args(rest);

        if (cmd == "line") {
            writeRaw(unescape(rest) + '\n');
            std::fflush(stdout);
        } else if (cmd == "out") {
            writeRaw(unescape(rest));
        } else if (cmd == "flush") {
            std::fflush(stdout);
        } else if (cmd == "sleep") {
            sleepMs(std::stol(rest));
        } else if (cmd == "cat") {
            writeRaw(readFile(rest));
        } else if (cmd == "drip") {
            std::string path;
            long us = 0;
            args >> path >> us;
            for (const char byte : readFile(path)) {
                std::fputc(byte, stdout);
                std::fflush(stdout);
                sleepUs(us);
            }
        } else if (cmd == "cuts") {
            std::string path;
            unsigned seed = 0;
            std::size_t maxPiece = 1;
            long us = 0;
            args >> path >> seed >> maxPiece >> us;
            const std::string data = readFile(path);
            std::mt19937 gen(seed);
            std::uniform_int_distribution<std::size_t> pieceLen(1, maxPiece);
            for (std::size_t at = 0; at < data.size();) {
                const std::size_t n = std::min(pieceLen(gen), data.size() - at);
                std::fwrite(data.data() + at, 1, n, stdout);
                std::fflush(stdout);
                at += n;
                sleepUs(us);
            }
        } else if (cmd == "pieces") {
            const std::string data = readFile(rest);
            std::string length;
            for (std::size_t at = 0; at < data.size() && std::getline(std::cin, length);) {
                const std::size_t n = std::min<std::size_t>(std::stoul(length), data.size() - at);
                std::fwrite(data.data() + at, 1, n, stdout);
                std::fflush(stdout);
                at += n;
            }
        } else if (cmd == "flood") {
            long n = 0;
            std::string prefix;
            args >> n >> prefix;
            for (long i = 1; i <= n; ++i)
                std::fprintf(stdout, "%s%ld\n", prefix.c_str(), i);
        } else if (cmd == "bigline") {
            std::size_t bytes = 0;
            std::size_t word = 0;
            args >> bytes >> word;
            std::string text(bytes, 'x');
            for (std::size_t i = word; word > 0 && i <= bytes; i += word)
                text[i - 1] = ' ';
            writeRaw(text + '\n');
        } else if (cmd == "pid") {
            writePid(rest, ownPid());
        } else if (cmd == "spawn-holder") {
            long ms = 0;
            std::string pidPath;
            args >> ms >> pidPath;
            writePid(pidPath, spawnHolder(ms));
        } else if (cmd == "ignore-term") {
#ifndef _WIN32
            std::signal(SIGTERM, SIG_IGN);
#else
            unsupported(cmd);
#endif
        } else if (cmd == "close-output") {
            std::fflush(stdout);
#ifndef _WIN32
            ::close(1);
            ::close(2);
#else
            std::fclose(stdout);
            std::fclose(stderr);
#endif
        } else if (cmd == "chatter") {
            const long ms = std::stol(rest);
            for (long i = 1;; ++i) {
                std::fprintf(stdout, "tick %ld\n", i);
                std::fflush(stdout);
                sleepMs(ms);
            }
        } else if (cmd == "hang") {
            for (;;)
                sleepMs(1000);
        } else if (cmd == "abort") {
            crashByAbort();
        } else if (cmd == "segv") {
            crashBySegv();
        } else if (cmd == "exit") {
            std::fflush(stdout);
            std::exit(std::stoi(rest));
        } else {
            unsupported(cmd);
        }
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

#ifdef _WIN32
// The wide entry point (MinGW links it with -municode): the C runtime splits
// the command line into wide arguments, as a flasher built for Windows gets
// them, and none is squeezed through the ANSI code page.
int wmain(int argc, wchar_t *argv[])
{
    if (argc == 3 && std::wstring(argv[1]) == HOLDER_MODE) {
        Sleep(DWORD(std::wcstol(argv[2], nullptr, 10)));
        return 0;
    }
    // The script decides every byte: no C runtime turning each line feed
    // into CR LF (a flasher that does is what the simulator tests show).
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(toUtf8(argv[i]));
    return play(args);
}
#else
int main(int argc, char *argv[])
{
    return play(std::vector<std::string>(argv, argv + argc));
}
#endif
