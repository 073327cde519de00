// A stand-in flasher for the tests. It records the arguments it was given and
// then plays a script that the test wrote, one command per line:
//
//   line TEXT            write TEXT and a line feed, then flush
//   out TEXT             write TEXT, unflushed (escapes: \n \r \t \e \0 \\ \xHH)
//   flush                flush standard output
//   sleep MS             pause
//   cat PATH             write a file's bytes, unflushed
//   drip PATH US         write a file one byte at a time, flushing and pausing US
//                        microseconds after each byte
//   cuts PATH SEED MAX US  write a file in pieces of 1..MAX bytes chosen by a
//                        fixed-seed generator, flushing and pausing after each
//   flood N PREFIX       write the lines PREFIX1 .. PREFIXN as fast as possible
//   bigline BYTES [WORD] write one line of BYTES letters; with WORD, every
//                        WORD-th character is a blank
//   pid PATH             write this process's id to PATH
//   spawn-holder MS PATH start a child that keeps standard output open for MS
//                        milliseconds (its id goes to PATH), then go on
//   ignore-term          ignore the request to terminate
//   close-output         close standard output and standard error
//   chatter MS           write a numbered line every MS milliseconds, forever
//   hang                 sleep until killed
//   abort                abort (a crash)
//   segv                 dereference a null pointer (a crash)
//   exit CODE            exit with CODE
//
// The script's path comes from TEST_FLASHER_SCRIPT; without it the flasher
// exits 0 at once. With TEST_FLASHER_ARGS the arguments are written to that
// file, each followed by a NUL byte. It never opens a network connection.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
#    include <process.h>
#endif

namespace {

void sleepMs(long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void sleepUs(long us)
{
    if (us > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(us));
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
    std::ifstream in(path, std::ios::binary);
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
    std::ofstream(path) << pid << '\n';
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

} // namespace

int main(int argc, char *argv[])
{
    if (const char *argsPath = std::getenv("TEST_FLASHER_ARGS")) {
        std::ofstream rec(argsPath, std::ios::binary);
        for (int i = 1; i < argc; ++i)
            rec << argv[i] << '\0';
    }

    const char *scriptPath = std::getenv("TEST_FLASHER_SCRIPT");
    if (!scriptPath)
        return 0;

    std::ifstream script(scriptPath, std::ios::binary);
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
#ifndef _WIN32
            long ms = 0;
            std::string pidPath;
            args >> ms >> pidPath;
            std::fflush(stdout);
            const pid_t child = ::fork();
            if (child == 0) {
                sleepMs(ms);
                std::_Exit(0);
            }
            writePid(pidPath, static_cast<long>(child));
#else
            unsupported(cmd);
#endif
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
            std::fflush(stdout);
            noCoreFile();
            std::abort();
        } else if (cmd == "segv") {
            std::fflush(stdout);
            noCoreFile();
            volatile int *nowhere = nullptr;
            *nowhere = 1;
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
