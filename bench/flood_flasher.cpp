// The flasher the benchmark puts beside the window: a debug-mode flood of
// PELLIX_BENCH_LINES lines (see DebugTrace.h), written as fast as the pipe
// takes it, then exit code 0. Its command line (-a, -p, -f, -d) is accepted
// and ignored; it never opens a network connection.
//
// Lines go out whole, in writes of at most PIPE_BUF bytes: such a write
// reaches the pipe in one piece, so the reader never sees half a line, and
// the per-read line splitting of the window and of the bare log agree.

#include "DebugTrace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

const char LINES_VARIABLE[] = "PELLIX_BENCH_LINES";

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
    pending.reserve(PIPE_BUF);
    bool ok = true;
    debugtrace::play(std::size_t(lines), [&](const std::string &line) {
        if (!ok)
            return;
        if (pending.size() + line.size() + 1 > PIPE_BUF) {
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
