// Damaged movies made at test time from ffmpeg output, shared by the movie tests and the movie
// player's tests: each opens or fails to, and once open breaks while it plays.
#pragma once

#include "support/test_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace test
{
inline bool RunFfmpeg(const std::string& arguments)
{
    return std::system(("ffmpeg -v error -y " + arguments + " </dev/null").c_str()) == 0;
}

// An AVI whose stream header claims far more frames than it holds.
inline bool MakeMovieClaimingFrames(const std::string& path, uint32_t frames)
{
    if (!RunFfmpeg("-f lavfi -i testsrc=s=64x48:r=10:d=0.5 -c:v mpeg4 -f avi \"" + path + "\"")) return false;
    std::string bytes = ReadWholeFile(path);
    // The stream header's length field sits 32 bytes into its chunk; the main header's total 16.
    for (const auto& [chunk, offset] : {std::pair<const char*, size_t>{"strh", 32}, {"avih", 16}})
    {
        const size_t at = bytes.find(chunk);
        if (at == std::string::npos || at + 8 + offset + 4 > bytes.size()) return false;
        for (size_t i = 0; i < 4; ++i)
            bytes[at + 8 + offset + i] = static_cast<char>(frames >> (8 * i));
    }
    WriteWholeFile(path, bytes);
    return true;
}

// A transport stream of 128x96 frames that carries on with 64x48 ones.
inline bool MakeMovieChangingSize(const std::string& path)
{
    const std::string big = path + ".big.ts";
    const std::string small = path + ".small.ts";
    const bool made =
        RunFfmpeg("-f lavfi -i testsrc=s=128x96:r=10:d=0.5 -c:v mpeg2video -f mpegts \"" + big + "\"") &&
        RunFfmpeg("-f lavfi -i testsrc=s=64x48:r=10:d=0.5 -c:v mpeg2video -f mpegts \"" + small + "\"");
    if (made) WriteWholeFile(path, ReadWholeFile(big) + ReadWholeFile(small));
    std::remove(big.c_str());
    std::remove(small.c_str());
    return made;
}

// The first half of a movie, and 200 bytes of noise.
inline bool MakeCutMovie(const std::string& path)
{
    if (!RunFfmpeg("-f lavfi -i testsrc=s=64x48:r=10:d=1 -c:v mpeg4 -f avi \"" + path + "\"")) return false;
    const std::string bytes = ReadWholeFile(path);
    WriteWholeFile(path, bytes.substr(0, bytes.size() / 2));
    return true;
}

inline void MakeNoise(const std::string& path)
{
    std::string bytes(200, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes)
    {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    WriteWholeFile(path, bytes);
}
} // namespace test
