// Fuzzes the movie stand-in: a damaged movie either fails to open or steps through the frames it
// admits to, copying each into a buffer of its own size whether it decoded or not.
#include "movie/bink.h"

#include "support/test_support.h"
#include "support/vfs_fuzz_harness.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
test::TempDir* s_dir = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    s_dir = new test::TempDir;
    std::vector<std::string> seeds;
    for (const char* output : {"-c:v ffv1 -f matroska", "-c:v mpeg4 -f avi", "-c:v mpeg2video -f mpegts"})
    {
        const std::string file = s_dir->File("seed");
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc=s=16x12:r=5:d=0.6 " + std::string(output) + " " + file;
        if (std::system(command.c_str()) == 0) seeds.push_back(test::ReadWholeFile(file));
    }
    test::FuzzInitialize(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = s_dir->File("movie.bik");
    test::WriteWholeFile(file, std::string(reinterpret_cast<const char*>(data), size));
    tBinkHandle movie = BinkOpen(file.c_str(), kBinkSoundOff);
    if (!movie) return 0;
    tBinkSummary summary = {};
    BinkGetSummary(movie, &summary);
    std::vector<uint8_t> pixels(static_cast<size_t>(summary.width) * summary.height * 4);
    for (uint32_t frame = 0; frame < summary.frames && frame < 16; ++frame)
    {
        const bool decoded = BinkDoFrame(movie) == 0;
        const bool copied = BinkCopyToBuffer(movie, pixels.data(), static_cast<int>(summary.width * 4),
                                             summary.height, 0, 0, kBinkCopy32) == 0;
        if (copied && !decoded) __builtin_trap(); // a frame that did not decode was copied
        BinkNextFrame(movie);
    }
    BinkClose(movie);
    return 0;
}
