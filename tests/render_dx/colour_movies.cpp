/*
 * Turns a list of colours into a movie by writing a formula per colour channel for ffmpeg's geq
 * filter and running ffmpeg through the shell. MakeColourMovie joins the three formulas into one
 * filter source, whose text also keys a cache of encoded files. SameColour is the matching
 * tolerant comparison for pixels.
 */
#include "colour_movies.h"

#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace test
{
bool HaveFfmpeg()
{
    // The static runs the shell command on the first call only; later calls reuse its answer.
    static const bool have = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
    return have;
}

namespace
{
// An ffmpeg expression of one channel: the channel of frame N's colour.
std::string ChannelByFrame(const std::vector<tMovieFrame>& frames, int shift)
{
    std::string expression = "0";
    // Built from the last frame inwards, so frame 0 is tested first: red then lime at shift 16
    // gives if(eq(N,0),255,if(eq(N,1),0,0)).
    for (size_t i = frames.size(); i-- > 0;)
        expression = "if(eq(N," + std::to_string(i) + ")," +
                     std::to_string((frames[i].argb >> shift) & 0xFF) + "," + expression + ")";
    // The quotes keep the formula's commas from being read as filter separators.
    return "'" + expression + "'";
}
} // namespace

bool MakeColourMovie(const std::string& path, const std::vector<tMovieFrame>& frames, int width, int height,
                     int framesPerSecond)
{
    // Many cases play the same movie: each one is encoded once per test process and copied after.
    static TempDir cache;
    static std::map<std::string, std::string> made;
    const std::string source =
        "color=c=black:s=" + std::to_string(width) + "x" + std::to_string(height) +
        ":r=" + std::to_string(framesPerSecond) + ",format=rgb24,geq=r=" + ChannelByFrame(frames, 16) +
        ":g=" + ChannelByFrame(frames, 8) + ":b=" + ChannelByFrame(frames, 0) + ",format=yuv444p";
    const std::string key = source + " " + std::to_string(frames.size());
    auto found = made.find(key);
    if (found == made.end())
    {
        const std::string encoded = cache.File("movie" + std::to_string(made.size()) + ".mkv");
        const std::string command = "ffmpeg -v error -y -f lavfi -i \"" + source + "\" -frames:v " +
                                    std::to_string(frames.size()) + " -c:v ffv1 -f matroska \"" + encoded +
                                    "\" </dev/null";
        // A failed encode is not recorded, so the next call with the same key tries again.
        if (std::system(command.c_str()) != 0) return false;
        found = made.emplace(key, encoded).first;
    }
    std::error_code error;
    std::filesystem::copy_file(found->second, path, std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

bool SameColour(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int difference = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        // Alpha is compared too; 255 against 249 passes, 255 against 248 does not.
        if (difference > 6 || difference < -6) return false;
    }
    return true;
}
} // namespace test
