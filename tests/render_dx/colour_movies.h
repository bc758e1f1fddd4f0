// Movies of solid-colour frames made at test time by the ffmpeg command line, for the movie
// player and video textures. Every file is FFV1 in Matroska whatever its name: the decoder reads
// the container, not the extension, so a ".bik" name holds it as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test
{
// A frame's colour as the device reads it back (A8R8G8B8).
struct tMovieFrame
{
    const char* name;
    uint32_t argb;
};

constexpr tMovieFrame kRed = {"red", 0xFFFF0000};
constexpr tMovieFrame kLime = {"lime", 0xFF00FF00};
constexpr tMovieFrame kBlue = {"blue", 0xFF0000FF};
constexpr tMovieFrame kWhite = {"white", 0xFFFFFFFF};

// True when the ffmpeg command line is there to make movies.
bool HaveFfmpeg();
// One frame per colour at framesPerSecond; false when ffmpeg fails.
bool MakeColourMovie(const std::string& path, const std::vector<tMovieFrame>& frames, int width, int height,
                     int framesPerSecond = 10);
// Colours equal within the rounding of the movie's colour conversion.
bool SameColour(uint32_t a, uint32_t b);
} // namespace test
