/*
 * Plays short movies, made by the ffmpeg command line at test time, through the Bink functions and
 * checks pixels, frame order, timing and error reports. The fixture makes the shared movies once
 * in a temporary directory, and tests that need broken files add them there. Playback follows one
 * path: BinkOpen gives a handle, BinkDoFrame decodes the current frame, BinkCopyToBuffer copies it
 * out, BinkNextFrame steps on and BinkClose ends it. Frames are numbered from 1, and 32-bit pixels
 * are read as blue, green, red and alpha bytes.
 */
#include "damaged_movies.h"
#include "movie/bink.h"
#include "support/test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

// Movies made once by the ffmpeg command line: two frames each of red, green and blue at 10
// frames per second, in a container that stores its frame count and in one that does not.
class MovieTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The directory has to exist before the first Path call, which goes through this pointer.
        s_dir = new test::TempDir;
        // Each colour lasts 0.2 seconds at 10 frames per second, so it fills two frames and the
        // movie has six. In ffmpeg "lime" is the full green 0, 255, 0, whereas "green" is darker.
        // The yuv444p format keeps colour at full resolution.
        const std::string colours = "-filter_complex \"color=c=red:s=64x48:r=10:d=0.2[a];"
                                    "color=c=lime:s=64x48:r=10:d=0.2[b];color=c=blue:s=64x48:r=10:d=0.2[c];"
                                    "[a][b][c]concat=n=3,format=yuv444p\"";
        // The container is named explicitly because ffmpeg would otherwise choose it by the file
        // extension.
        Make(colours + " -c:v ffv1 -f matroska " + Path("colours.bik"));
        Make(colours + " -c:v mpeg4 -q:v 1 " + Path("colours.avi"));
        // A valid media file without any picture, which BadFilesDoNotOpenAndSayWhy expects to be
        // refused.
        Make("-f lavfi -i sine=d=0.5 " + Path("sound.wav"));
    }
    static void TearDownTestSuite() { delete s_dir; }

    static void Make(const std::string& arguments)
    {
        // A failed ASSERT returns only from Make, so the set-up goes on to the next file after
        // reporting it.
        ASSERT_EQ(std::system(("ffmpeg -v error -y " + arguments).c_str()), 0) << arguments;
    }
    static std::string Path(const char* name) { return s_dir->File(name); }

    static test::TempDir* s_dir;
};
test::TempDir* MovieTest::s_dir = nullptr;

struct tPixel
{
    int b, g, r, a;
};

tPixel PixelAt(const std::vector<uint8_t>& buffer, int pitch, int x, int y)
{
    // The pitch is in bytes and a pixel takes four. With a pitch of 256, pixel 63, 47 starts at 47
    // * 256 + 63 * 4 = 12284, the last four bytes of a 64x48 frame.
    const uint8_t* p = buffer.data() + y * pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

void ExpectColour(const tPixel& p, int r, int g, int b)
{
    // The margin of 6 allows for the conversion from YUV and for the lossy mpeg4 movie. Alpha has
    // no such loss and must be exactly 255.
    EXPECT_NEAR(p.r, r, 6);
    EXPECT_NEAR(p.g, g, 6);
    EXPECT_NEAR(p.b, b, 6);
    EXPECT_EQ(p.a, 255);
}

// The colour of each of the six frames, as red, green, blue.
const int kFrameColours[6][3] = {{255, 0, 0}, {255, 0, 0}, {0, 255, 0},
                                 {0, 255, 0}, {0, 0, 255}, {0, 0, 255}};

std::vector<uint8_t> CopyFrame(tBinkHandle movie)
{
    // The buffer starts zeroed, so if the copy fails the alpha check in ExpectColour fails too.
    std::vector<uint8_t> buffer(kWidth * kHeight * 4);
    EXPECT_EQ(BinkCopyToBuffer(movie, buffer.data(), kWidth * 4, kHeight, 0, 0, kBinkCopy32), 0);
    return buffer;
}

TEST_F(MovieTest, FramesDecodeInOrderAndWrapAfterTheLast)
{
    for (const char* name : {"colours.bik", "colours.avi"})
    {
        SCOPED_TRACE(name);
        tBinkHandle movie = BinkOpen(Path(name).c_str(), kBinkSoundOff);
        ASSERT_NE(movie, nullptr) << BinkGetError();
        tBinkSummary summary = {};
        BinkGetSummary(movie, &summary);
        EXPECT_EQ(summary.width, kWidth);
        EXPECT_EQ(summary.height, kHeight);
        ASSERT_EQ(summary.frames, 6u);
        // The rate is a fraction, compared by multiplying so that 10/1 and 10000/1000 both pass
        // without rounding.
        EXPECT_EQ(summary.frameRate, 10u * summary.frameRateDivisor);
        for (uint32_t frame = 1; frame <= 6; ++frame)
        {
            SCOPED_TRACE(frame);
            EXPECT_EQ(BinkGetCurrentFrame(movie), frame);
            ASSERT_EQ(BinkDoFrame(movie), 0);
            const std::vector<uint8_t> pixels = CopyFrame(movie);
            const int* rgb = kFrameColours[frame - 1];
            ExpectColour(PixelAt(pixels, kWidth * 4, 0, 0), rgb[0], rgb[1], rgb[2]);
            // The last pixel of the last row comes out right only if the pitch and the height were
            // both respected.
            ExpectColour(PixelAt(pixels, kWidth * 4, kWidth - 1, kHeight - 1), rgb[0], rgb[1], rgb[2]);
            BinkNextFrame(movie);
        }
        EXPECT_EQ(BinkGetCurrentFrame(movie), 1u);
        // Wrapping must take the decoder back as well as the frame number, so the first frame has
        // to come out red again.
        ASSERT_EQ(BinkDoFrame(movie), 0);
        ExpectColour(PixelAt(CopyFrame(movie), kWidth * 4, 5, 5), 255, 0, 0);
        BinkClose(movie);
    }
}

TEST_F(MovieTest, GotoMovesBothWays)
{
    tBinkHandle movie = BinkOpen(Path("colours.bik").c_str(), kBinkSoundOff);
    ASSERT_NE(movie, nullptr);
    BinkGoto(movie, 5);
    ASSERT_EQ(BinkDoFrame(movie), 0);
    ExpectColour(PixelAt(CopyFrame(movie), kWidth * 4, 1, 1), 0, 0, 255);
    // Going back from 5 to 3 needs the decoder to return to an earlier place in the file, unlike
    // the jump forward before it.
    BinkGoto(movie, 3);
    ASSERT_EQ(BinkDoFrame(movie), 0);
    ExpectColour(PixelAt(CopyFrame(movie), kWidth * 4, 1, 1), 0, 255, 0);
    // Numbers out of range are clamped: 0 goes to the first frame and 99 to the last.
    BinkGoto(movie, 0);
    EXPECT_EQ(BinkGetCurrentFrame(movie), 1u);
    BinkGoto(movie, 99);
    EXPECT_EQ(BinkGetCurrentFrame(movie), 6u);
    BinkClose(movie);
}

// A buffer smaller than the movie takes only what fits; nothing past it is written.
TEST_F(MovieTest, CopiesStayInsideTheLockedBuffer)
{
    tBinkHandle movie = BinkOpen(Path("colours.bik").c_str(), kBinkSoundOff);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(BinkDoFrame(movie), 0);
    struct tCase
    {
        int copyType;
        int pitch;
        uint32_t rows, x, y;
    };
    // The first buffer has room for 40 columns and 10 rows, which clips the movie on the right and
    // below. The second is 80 by 60, but starting at 30, 20 leaves only 50 by 40. The third is 16
    // bits per pixel and leaves 16 columns after x = 4, while all 48 rows fit.
    for (const tCase& c : {tCase{kBinkCopy32, 40 * 4, 10, 0, 0}, tCase{kBinkCopy32, 80 * 4, 60, 30, 20},
                           tCase{kBinkCopy565, 20 * 2, 100, 4, 0}})
    {
        // The 64 extra bytes are a guard area: any that no longer holds 0xcd was overwritten by
        // the copy.
        std::vector<uint8_t> buffer(c.pitch * c.rows + 64, 0xcd);
        ASSERT_EQ(BinkCopyToBuffer(movie, buffer.data(), c.pitch, c.rows, c.x, c.y, c.copyType), 0);
        for (size_t i = c.pitch * c.rows; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xcd) << "written past the buffer at " << i;
        const size_t first = c.y * c.pitch + c.x * (c.copyType == kBinkCopy32 ? 4 : 2);
        // The low byte comes first. Full red is 0xf800, and the margin of 0x20 lets green be one
        // step off, while red one step down, 0xf000, fails.
        if (c.copyType == kBinkCopy565)
            EXPECT_NEAR(buffer[first] | buffer[first + 1] << 8, 0xf800, 0x20) << "red in 5:6:5";
        else
            ExpectColour(PixelAt(buffer, c.pitch, c.x, c.y), 255, 0, 0);
    }
    std::vector<uint8_t> buffer(64);
    // A pitch of 16 bytes holds four pixels, so x = 4 is the first column outside.
    EXPECT_NE(BinkCopyToBuffer(movie, buffer.data(), 16, 4, 4, 0, kBinkCopy32), 0) << "x past the pitch";
    EXPECT_NE(BinkCopyToBuffer(movie, buffer.data(), 16, 4, 0, 0, kBinkCopyNone), 0);
    BinkClose(movie);
}

TEST_F(MovieTest, WaitFollowsTheFrameRateAndHoldsWhilePaused)
{
    using namespace std::chrono_literals;
    tBinkHandle movie = BinkOpen(Path("colours.bik").c_str(), kBinkSoundOff);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(BinkWait(movie), 0) << "the first frame is due at once";
    BinkNextFrame(movie);
    EXPECT_EQ(BinkWait(movie), 1) << "the second is due a tenth of a second later";
    EXPECT_EQ(BinkPause(movie, 1), 1);
    // The sleep is longer than the 100 milliseconds until the second frame, so without the pause
    // that frame would be due by now.
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(BinkWait(movie), 1) << "paused";
    EXPECT_EQ(BinkPause(movie, 0), 0);
    int polls = 0;
    // The poll limit ends the loop after about two seconds or more, so a clock that never resumes
    // fails the check below instead of hanging the test.
    while (BinkWait(movie) && polls++ < 2000)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(BinkWait(movie), 0);
    BinkClose(movie);
}

TEST_F(MovieTest, BadFilesDoNotOpenAndSayWhy)
{
    const std::string good = test::ReadWholeFile(Path("colours.bik"));
    std::string corrupt = good;
    // Overwrites the start of the file, where the container is recognised, with a fixed pattern
    // and leaves the rest intact.
    for (size_t i = 0; i < 64 && i < corrupt.size(); ++i)
        corrupt[i] = static_cast<char>(i * 37 + 11);
    test::WriteWholeFile(Path("truncated.bik"), good.substr(0, good.size() / 8));
    test::WriteWholeFile(Path("corrupt.bik"), corrupt);
    test::WriteWholeFile(Path("text.bik"), "this is not a movie\n");
    test::WriteWholeFile(Path("empty.bik"), "");
    for (const char* name :
         {"missing.bik", "truncated.bik", "corrupt.bik", "text.bik", "empty.bik", "sound.wav"})
    {
        SCOPED_TRACE(name);
        // A fresh capture for each file means the message found below belongs to this open and not
        // to an earlier one.
        test::LogCapture log;
        EXPECT_EQ(BinkOpen(Path(name).c_str(), kBinkSoundOff), nullptr);
        EXPECT_NE(log.Text().find("does not open"), std::string::npos);
        EXPECT_NE(std::string(BinkGetError()).find(name), std::string::npos);
    }
}

// Damaged movies either fail to open or, frame by frame, copy only what decoded: a frame that
// did not decode copies nothing, a frame of another size is scaled to the movie's, and errors
// name the file.
TEST_F(MovieTest, DamagedMoviesCopyOnlyDecodedFrames)
{
    ASSERT_TRUE(test::MakeCutMovie(Path("cut.avi")));
    test::MakeNoise(Path("noise.bik"));
    ASSERT_TRUE(test::MakeMovieClaimingFrames(Path("claims.avi"), 100000));
    ASSERT_TRUE(test::MakeMovieChangingSize(Path("resized.ts")));
    for (const char* name : {"cut.avi", "noise.bik", "claims.avi", "resized.ts"})
    {
        SCOPED_TRACE(name);
        tBinkHandle movie = BinkOpen(Path(name).c_str(), kBinkSoundOff);
        // Refusing a damaged file is allowed, so the checks below apply only to those that open.
        if (!movie) continue;
        tBinkSummary summary = {};
        BinkGetSummary(movie, &summary);
        const int pitch = static_cast<int>(summary.width * 4);
        const size_t size = static_cast<size_t>(pitch) * summary.height;
        int failed = 0;
        std::string error;
        // The cap of 40 keeps the movie that claims 100000 frames from running through them all.
        for (uint32_t frame = 0; frame < summary.frames && frame < 40; ++frame)
        {
            std::vector<uint8_t> buffer(size + 64, 0xcd);
            const bool decoded = BinkDoFrame(movie) == 0;
            if (!decoded)
            {
                ++failed;
                error = BinkGetError();
                EXPECT_NE(error.find(name), std::string::npos) << error;
            }
            // Copying has to succeed exactly when decoding did, so a failed frame cannot pass off
            // an earlier picture as its own.
            EXPECT_EQ(BinkCopyToBuffer(movie, buffer.data(), pitch, summary.height, 0, 0, kBinkCopy32) == 0,
                      decoded);
            for (size_t i = size; i < buffer.size(); ++i)
                ASSERT_EQ(buffer[i], 0xcd) << "written past the buffer at " << i;
            // Steps on after a failure too, so that later frames still get their turn.
            BinkNextFrame(movie);
        }
        if (std::string(name) == "resized.ts")
        {
            EXPECT_EQ(summary.width, 128u);
            // Five 128x96 frames, then smaller ones scaled to the movie's size.
            EXPECT_GE(std::min(summary.frames, 40u) - failed, 8u) << error;
        }
        if (std::string(name) == "claims.avi")
        {
            // The file holds half a second at 10 frames per second, about five frames, so some of
            // the 40 tried have to fail.
            EXPECT_GT(failed, 0);
        }
        BinkClose(movie);
    }
}

TEST(MovieSurfaces, CopyTypeFollowsTheSurfaceFormat)
{
    EXPECT_EQ(BinkDX8SurfaceType(21), kBinkCopy32);
    EXPECT_EQ(BinkDX8SurfaceType(22), kBinkCopy32);
    EXPECT_EQ(BinkDX8SurfaceType(23), kBinkCopy565);
    // BinkCopyToBuffer refuses kBinkCopyNone, so a surface with this result cannot be copied to.
    EXPECT_EQ(BinkDX8SurfaceType(894720068), kBinkCopyNone);
}
} // namespace
