// The simulator's HEX reader as a command-line converter, the way objcopy
// is used to convert:
//
//   pellix_bench_hexread IN.hex OUT.bin
//
// reads IN.hex with intelhex::readFile and writes the image from its lowest
// to its highest address to OUT.bin, gaps filled with 0x00 as objcopy fills
// them. Prints "parse SECONDS write SECONDS" for the record.

#include "IntelHex.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool writeImage(const intelhex::Image &image, const char *path)
{
    const std::uint32_t base = image.lowestAddress();
    std::vector<std::uint8_t> flat(std::size_t(image.endAddress() - base), 0);
    for (const intelhex::Segment &segment : image.segments)
        std::copy(segment.bytes.begin(), segment.bytes.end(),
                  flat.begin() + (segment.address - base));
    std::FILE *out = std::fopen(path, "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(flat.data(), 1, flat.size(), out) == flat.size();
    return std::fclose(out) == 0 && written;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.hex OUT.bin\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    intelhex::Image image;
    intelhex::Error error;
    if (!intelhex::readFile(argv[1], image, error)) {
        std::fprintf(stderr, "%s\n", error.toString().c_str());
        return 1;
    }
    const double parse = secondsSince(start);
    const auto writeStart = std::chrono::steady_clock::now();
    if (image.segments.empty() || !writeImage(image, argv[2])) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("parse %.6f write %.6f\n", parse, secondsSince(writeStart));
    return 0;
}
