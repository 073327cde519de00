// The flasher the benchmark puts beside the window: a debug-mode flood of
// PELLIX_BENCH_LINES lines (see DebugTrace.h), written as fast as the pipe
// takes it, then exit code 0. Its command line (-a, -p, -f, -d) is accepted
// and ignored; it never opens a network connection.
//
// Lines go out whole, in writes of at most PIPE_BUF bytes: such a write
// reaches the pipe in one piece, so the reader never sees half a line, and
// the per-read line splitting of the window and of the bare log agree. On
// Windows, which has no such promise, the writes are as large; the window
// and the bare log both keep a line cut between two reads for the next.

#include "DebugTrace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#    include <fcntl.h>
#    include <io.h>
#else
#    include <cerrno>
#    include <climits>

#    include <unistd.h>
#endif

namespace {

const char LINES_VARIABLE[] = "PELLIX_BENCH_LINES";

#ifdef _WIN32
const std::size_t WRITE_BYTES = 4096;

// Unbuffered and binary, so that each write goes to the pipe at once and
// unchanged: line feeds stay line feeds, as the flasher writes them.
bool prepareOutput()
{
    return _setmode(_fileno(stdout), _O_BINARY) != -1
            && std::setvbuf(stdout, nullptr, _IONBF, 0) == 0;
}

bool writeAll(const std::string &bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}
#else
const std::size_t WRITE_BYTES = PIPE_BUF;

bool prepareOutput()
{
    return true;
}

bool writeAll(const std::string &bytes)
{
    const char *data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= std::size_t(n);
    }
    return true;
}
#endif

} // namespace

int main()
{
    const char *count = std::getenv(LINES_VARIABLE);
    char *end = nullptr;
    const unsigned long long lines = count ? std::strtoull(count, &end, 10) : 0;
    if (!count || *count == '\0' || *end != '\0') {
        std::fprintf(stderr, "error: set %s to the number of lines to write\n", LINES_VARIABLE);
        return 2;
    }

    std::string pending;
    pending.reserve(WRITE_BYTES);
    bool ok = prepareOutput();
    debugtrace::play(std::size_t(lines), [&](const std::string &line) {
        if (!ok)
            return;
        if (pending.size() + line.size() + 1 > WRITE_BYTES) {
            ok = writeAll(pending);
            pending.clear();
        }
        pending += line;
        pending += '\n';
    });
    if (ok)
        ok = writeAll(pending);
    return ok ? 0 : 1;
}
