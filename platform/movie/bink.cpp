/*
 * Plays movies through handles, on top of a decoder that produces the frames. A caller opens a
 * movie, then for each frame calls BinkDoFrame, copies the picture out with BinkCopyToBuffer and
 * moves on with BinkNextFrame, waiting as long as BinkWait returns 1. Due times come from one
 * start point per movie, which seeking, looping and pausing shift. Failures of the decoder leave
 * their reason in a single text shared by all movies.
 */
#include "movie/bink.h"

#include "fs/fs.h"
#include "movie/movie_decoder.h"

#include "quorblet/debug_system.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

struct tBinkMovie
{
    platform::movie::cMovieDecoder decoder;
    std::string name; // as the caller gave it, for error texts
    // Counted from 1; BinkNextFrame and BinkGoto keep it from passing the last frame.
    uint32_t current = 1;
    // The current frame is due at start + (current - 1) frame times; pausing moves start on.
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point pausedAt;
    bool paused = false;
};

namespace
{
constexpr int kAppChannel = LOG_CHANNEL_APP;
// Holds the latest failure only, cut to 255 characters; a later success does not clear it.
char s_error[256];

using tClock = std::chrono::steady_clock;

void KeepError(const char* name, const std::string& reason)
{
    std::snprintf(s_error, sizeof s_error, "%s: %s", name, reason.c_str());
}

tClock::duration FrameTime(const tBinkMovie& movie, uint32_t frames)
{
    // Worked out from the whole frame count, so rounding does not build up over a long movie. At a
    // rate of 30000/1001, 30 frames take 1.001 seconds.
    const double seconds =
        static_cast<double>(frames) * movie.decoder.RateDenominator() / movie.decoder.RateNumerator();
    return std::chrono::duration_cast<tClock::duration>(std::chrono::duration<double>(seconds));
}

// Restarts the clock so the current frame is due now.
void RestartClock(tBinkMovie& movie)
{
    movie.start = tClock::now() - FrameTime(movie, movie.current - 1);
    // Matters when seeking while paused: resuming then adds only the time since the seek, not the
    // whole pause, to the new start.
    movie.pausedAt = tClock::now();
}

int BytesPerPixel(int copyType)
{
    // 0 marks a copy type without a pixel size, which BinkCopyToBuffer rejects before dividing by
    // it.
    return copyType == kBinkCopy32 ? 4 : copyType == kBinkCopy565 ? 2 : 0;
}
} // namespace

tBinkHandle BinkOpen(const char* name, uint32_t flags)
{
    if (!name) return nullptr;
    // Engine names ignore case and may use '\'; a name that resolves to nothing opens as given
    // and fails there with the decoder's reason.
    char path[PATH_MAX];
    if (!platform::fs::ResolvePath("", name, platform::fs::eResolve::kExisting, path, sizeof path))
        std::snprintf(path, sizeof path, "%s", name);
    auto movie = std::make_unique<tBinkMovie>();
    movie->name = name;
    if (!movie->decoder.Open(path))
    {
        KeepError(name, movie->decoder.Error());
        cDebugSystem::SendToLog(kAppChannel, "Movie %s does not open: %s\n", name,
                                movie->decoder.Error().c_str());
        return nullptr;
    }
    // Started after the decoder has opened, so the time spent opening does not make the first
    // frames late.
    RestartClock(*movie);
    // The caller owns the movie from here and gives it back through BinkClose.
    return movie.release();
}

void BinkClose(tBinkHandle movie)
{
    delete movie;
}

void BinkGetSummary(tBinkHandle movie, tBinkSummary* summary)
{
    if (!movie || !summary) return;
    const platform::movie::cMovieDecoder& decoder = movie->decoder;
    *summary = {static_cast<uint32_t>(decoder.Width()), static_cast<uint32_t>(decoder.Height()),
                decoder.Frames(), decoder.RateNumerator(), decoder.RateDenominator()};
}

uint32_t BinkGetCurrentFrame(tBinkHandle movie)
{
    return movie ? movie->current : 0;
}

int BinkDoFrame(tBinkHandle movie)
{
    if (!movie) return -1;
    // Decodes without advancing, so a second call works on the same frame until BinkNextFrame or
    // BinkGoto.
    if (movie->decoder.DecodeFrame(movie->current)) return 0;
    KeepError(movie->name.c_str(), movie->decoder.Error());
    return -1;
}

void BinkNextFrame(tBinkHandle movie)
{
    if (!movie) return;
    if (movie->current < movie->decoder.Frames())
    {
        // The clock is left alone, so a caller that has fallen behind finds the following frames
        // already due and can catch up.
        ++movie->current;
        return;
    }
    // After the last frame the movie loops, with frame 1 due at once.
    movie->current = 1;
    RestartClock(*movie);
}

int BinkWait(tBinkHandle movie)
{
    if (!movie) return 0;
    if (movie->paused) return 1;
    // At 25 frames per second, frame 26 is due one second after the start.
    return tClock::now() < movie->start + FrameTime(*movie, movie->current - 1) ? 1 : 0;
}

void BinkGoto(tBinkHandle movie, uint32_t frame)
{
    if (!movie) return;
    movie->current = std::clamp(frame, 1u, movie->decoder.Frames());
    RestartClock(*movie);
}

int BinkPause(tBinkHandle movie, int pause)
{
    if (!movie) return 0;
    const bool wanted = pause != 0;
    // Repeating the current state must not touch the clock; a second pause would otherwise
    // overwrite pausedAt and lose the time already spent paused.
    if (wanted == movie->paused) return pause != 0;
    // Resuming moves the start on by the length of the pause, so the wait left for the current
    // frame is what it was when the pause began.
    if (wanted)
        movie->pausedAt = tClock::now();
    else
        movie->start += tClock::now() - movie->pausedAt;
    movie->paused = wanted;
    return pause != 0;
}

int BinkCopyToBuffer(tBinkHandle movie, void* dest, int destPitch, uint32_t destHeight, uint32_t x,
                     uint32_t y, int copyType)
{
    const int bytes = BytesPerPixel(copyType);
    // Rejecting y at or below the bottom edge here keeps destHeight - y from wrapping around
    // further down.
    if (!movie || !dest || bytes == 0 || destPitch <= 0 || y >= destHeight) return 1;
    // The pitch sets the row width in pixels: 2560 bytes at 4 per pixel give 640, so with x at 600
    // at most 40 columns are copied. The picture is cropped, not scaled.
    const uint32_t room = static_cast<uint32_t>(destPitch / bytes);
    if (x >= room) return 1;
    const platform::movie::cMovieDecoder& decoder = movie->decoder;
    const int columns =
        static_cast<int>(std::min<uint32_t>(room - x, static_cast<uint32_t>(decoder.Width())));
    const int rows =
        static_cast<int>(std::min<uint32_t>(destHeight - y, static_cast<uint32_t>(decoder.Height())));
    uint8_t* at =
        static_cast<uint8_t*>(dest) + static_cast<size_t>(y) * destPitch + static_cast<size_t>(x) * bytes;
    if (movie->decoder.Convert(copyType == kBinkCopy32 ? 0 : 1, at, destPitch, columns, rows)) return 0;
    KeepError(movie->name.c_str(), movie->decoder.Error());
    return 1;
}

int BinkDX8SurfaceType(uint32_t surfaceFormat)
{
    switch (surfaceFormat)
    {
    case 21:
    case 22:
        return kBinkCopy32;
    case 23:
        return kBinkCopy565;
    default:
        return kBinkCopyNone;
    }
}

const char* BinkGetError()
{
    // Points to the shared text, which the next failure overwrites; copy it to keep it, and do not
    // free it.
    return s_error;
}
