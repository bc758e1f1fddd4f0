// Screenshots: resampling by point, bilinear and box, cropping, saving as TGA, and the device's
// numbered screenshot files.
#include "quorblet/debug_system.h"
#include "quorblet/render_screenshot.h"
#include "quorblet/tga.h"

#include "render/recording_render.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Pixel (x, y) of the known image: blue x * 16, green y * 16, red x + y, alpha x * y.
unsigned Known(int x, int y)
{
    // Known(2, 1) is alpha 2, red 3, green 16 and blue 32, or 0x02031020. Coordinates must stay
    // below 16, because 16 * 16 = 256 would spill into the next channel.
    return static_cast<unsigned>(x * y) << 24 | static_cast<unsigned>(x + y) << 16 |
           static_cast<unsigned>(y * 16) << 8 | static_cast<unsigned>(x * 16);
}

void Fill(cRenderScreenShot& shot, int width, int height)
{
    // Allocate sets the new size, so one image can be filled again after a resample or crop has
    // changed it.
    shot.Allocate(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            shot.GetData()[y * width + x] = Known(x, y);
}

unsigned At(cRenderScreenShot& shot, int x, int y)
{
    // The row length is the current width, so coordinates refer to the image as it is after the
    // last resample or crop. Nothing checks them against the bounds.
    return shot.GetData()[y * shot.GetWidth() + x];
}

// Channel-wise truncated average of the given pixels, alpha 0xFF.
unsigned Average(const std::vector<unsigned>& pixels)
{
    unsigned out = 0xFF000000u;
    // The shifts 0, 8 and 16 cover blue, green and red. Alpha is left out and keeps the 0xFF from
    // the start value.
    for (int shift = 0; shift < 24; shift += 8)
    {
        unsigned sum = 0;
        for (unsigned p : pixels)
            sum += p >> shift & 0xFF;
        // The division comes before the shift and drops the remainder channel by channel. The list
        // must not be empty, or this divides by zero.
        out |= sum / static_cast<unsigned>(pixels.size()) << shift;
    }
    return out;
}

TEST(ScreenShot, ResamplesByPointBoxAndBilinear)
{
    cRenderScreenShot shot;
    Fill(shot, 2, 2);
    // The point method works on a copy, so that the box method below starts from the same 2 x 2
    // image.
    cRenderScreenShot point = shot;
    point.Resample(1, 1, cRenderScreenShot::RESAMPLE_POINT);
    // Known(0, 0) has an alpha of 0, so this also shows that the point method copies alpha,
    // whereas the box method makes it opaque.
    EXPECT_EQ(At(point, 0, 0), Known(0, 0));
    shot.Resample(1, 1, cRenderScreenShot::RESAMPLE_BOX);
    // Blue and green are 0, 0, 16 and 16 in some order and average to 8, red is 0, 1, 1 and 2 and
    // averages to 1, which gives 0xFF010808.
    EXPECT_EQ(At(shot, 0, 0), Average({Known(0, 0), Known(1, 0), Known(0, 1), Known(1, 1)}));

    for (int size : {4, 8})
    {
        Fill(shot, size, size);
        shot.Resample(2, 2, cRenderScreenShot::RESAMPLE_BOX);
        ASSERT_EQ(shot.GetWidth(), 2);
        // Only the top-left 2 x 2 pixels of each block, whatever the scale.
        const int step = size / 2;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
            {
                // At size 8 the step is 4, so for j = 1 and i = 0 the pixels are (4, 0), (5, 0),
                // (4, 1) and (5, 1), and the other twelve of the block have no effect. At size 4
                // the four pixels are the whole block.
                const int x = j * step, y = i * step;
                EXPECT_EQ(At(shot, j, i),
                          Average({Known(x, y), Known(x + 1, y), Known(x, y + 1), Known(x + 1, y + 1)}))
                    << size << ": " << j << ", " << i;
            }
    }

    Fill(shot, 4, 4);
    // Halving puts each sample exactly on a source pixel, so nothing is blended and the colours
    // stay exact. Only alpha changes, as it is forced to 0xFF.
    shot.Resample(2, 2, cRenderScreenShot::RESAMPLE_BILINEAR);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(At(shot, j, i), Known(2 * j, 2 * i) | 0xFF000000u);

    // Growing bilinearly lands halfway between neighbours.
    Fill(shot, 2, 1);
    shot.Resample(4, 1, cRenderScreenShot::RESAMPLE_BILINEAR);
    EXPECT_EQ(At(shot, 1, 0), 0xFF000008u); // blue halfway from 0 to 16, red (x + y) halfway to 1: 0
}

TEST(ScreenShot, CropKeepsTheRectangleLimitedToTheImage)
{
    cRenderScreenShot shot;
    Fill(shot, 4, 4);
    // The arguments are left, top, right and bottom, with right and bottom not included: 3 - 1 = 2
    // wide and 2 - 1 = 1 high.
    shot.Crop(1, 1, 3, 2);
    ASSERT_EQ(shot.GetWidth(), 2);
    ASSERT_EQ(shot.GetHeight(), 1);
    EXPECT_EQ(At(shot, 0, 0), Known(1, 1));
    EXPECT_EQ(At(shot, 1, 0), Known(2, 1));

    Fill(shot, 4, 4);
    // The top of -5 becomes 0 and the right edge of 99 becomes 4, which leaves columns 2 and 3 of
    // rows 0 to 2.
    shot.Crop(2, -5, 99, 3);
    EXPECT_EQ(shot.GetWidth(), 2);
    EXPECT_EQ(shot.GetHeight(), 3);
    EXPECT_EQ(At(shot, 1, 2), Known(3, 2));
    shot.Crop(1, 1, 1, 2); // empty: unchanged
    // A width of 0 is refused like the empty crop, and the width check below covers both calls.
    shot.Resample(0, 5, cRenderScreenShot::RESAMPLE_BOX);
    EXPECT_EQ(shot.GetWidth(), 2);
}

TEST(ScreenShot, SavesAsATopDownTgaAndNothingWhenEmpty)
{
    test::TempDir dir;
    cRenderScreenShot shot;
    shot.Save(dir.File("empty.tga").c_str());
    EXPECT_EQ(test::ReadWholeFile(dir.File("empty.tga")), "");
    Fill(shot, 3, 2);
    shot.Save(dir.File("shot.tga").c_str());
    const std::string bytes = test::ReadWholeFile(dir.File("shot.tga"));
    // The file is an 18-byte header plus 3 * 2 pixels of 4 bytes each.
    ASSERT_EQ(bytes.size(), 18u + 24u);
    // The header says uncompressed true colour, 3 x 2 pixels, 32 bits and rows from the top down.
    // The length is passed to std::string because the text would otherwise end at its first zero
    // byte.
    EXPECT_EQ(bytes.substr(0, 18), std::string("\0\0\2\0\0\0\0\0\0\0\0\0\3\0\2\0\x20\x20", 18));
    int width = 0, height = 0;
    unsigned* pixels = DecodeTga(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                 "shot.tga", &width, &height);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(std::vector<unsigned>(pixels, pixels + 6),
              std::vector<unsigned>(shot.GetData(), shot.GetData() + 6));
    // The decoded pixels belong to the caller and are released through the debug system.
    cDebugSystem::SafeFree(pixels);
    shot.Save(dir.File("no/folder/shot.tga").c_str()); // cannot be created: nothing happens
}

// Gives a known 8 x 6 image as its front buffer.
class cShotDevice : public test::cRecordingRender
{
public:
    using cRender::TakeScreenShot;
    // Overriding this overload hides the base class's version without arguments, which is why the
    // using line above brings it back.
    void TakeScreenShot(cRenderScreenShot* image, void* surface) override { Fill(*image, 8, 6); }
    // Sets the frame flag directly, so a test can pretend to be inside a frame without calling
    // BeginFrame.
    void SetFrameOpen(int open) { m_bFrameBegin = open; }
};

class ScreenShotFiles : public ::testing::Test
{
protected:
    // Screenshot names have no folder, so the files land in the working directory, which is moved
    // into the temporary one.
    void SetUp() override { std::filesystem::current_path(dir.Path()); }
    void TearDown() override
    {
        // The working directory must be left before dir is destroyed, as Windows does not remove a
        // folder that is in use. The callback and the number are static and would carry over into
        // the next test.
        std::filesystem::current_path(previous);
        cRender::RegisterScreenShotCallBack(nullptr);
        cRenderScreenShot::m_nNumber = 1;
    }

    // This is read while the fixture is being built, before SetUp changes the working directory.
    std::filesystem::path previous = std::filesystem::current_path();
    test::TempDir dir;
    cShotDevice device;
};

TEST_F(ScreenShotFiles, NumberedFilesOnlyOutsideAFrameWithACallback)
{
    EXPECT_STREQ(cRenderScreenShot::GetFileName(1), "ScreenShoot01.tga");
    EXPECT_STREQ(cRenderScreenShot::GetFileName(12), "ScreenShoot12.tga");
    test::LogCapture log;
    device.TakeScreenShot();
    EXPECT_NE(log.Text().find("ScreenShot call back was not set"), std::string::npos);
    cRender::RegisterScreenShotCallBack([](void*) {});
    device.SetFrameOpen(1);
    device.TakeScreenShot();
    EXPECT_NE(log.Text().find("ScreenShot can not be take inside BeginFrame() EndFrame()"),
              std::string::npos);
    // Neither refused attempt, the one without a callback nor the one inside a frame, has left a
    // file.
    EXPECT_FALSE(std::filesystem::exists(dir.File("ScreenShoot01.tga")));

    device.SetFrameOpen(0);
    device.TakeScreenShot();
    EXPECT_EQ(test::ReadWholeFile(dir.File("ScreenShoot01.tga")).size(), 18u + 8 * 6 * 4);
    device.TakeScreenShot(); // the next shot keeps the first
    EXPECT_TRUE(std::filesystem::exists(dir.File("ScreenShoot02.tga")));
    // Moving the number to 10 checks a two-digit name without taking all the shots in between.
    cRenderScreenShot::m_nNumber = 10;
    device.TakeScreenShot();
    EXPECT_TRUE(std::filesystem::exists(dir.File("ScreenShoot10.tga")));
}

TEST_F(ScreenShotFiles, AThumbnailOfTheFrontBufferResampledAndCropped)
{
    cRenderScreenShot shot;
    // This overload fills the given image directly and needs neither the callback nor a number.
    device.TakeScreenShot(&shot, nullptr);
    shot.Resample(4, 3, cRenderScreenShot::RESAMPLE_POINT);
    // The resample from 8 x 6 to 4 x 3 keeps every second pixel, so cutting off the first row and
    // column here makes the result start at source pixel (2, 2).
    shot.Crop(1, 1, 4, 3);
    shot.Save("thumb.tga");
    const std::string bytes = test::ReadWholeFile(dir.File("thumb.tga"));
    int width = 0, height = 0;
    unsigned* pixels = DecodeTga(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                 "thumb.tga", &width, &height);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(width, 3);
    ASSERT_EQ(height, 2);
    // Every second pixel of every second row, from (2, 2) on.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixels[y * 3 + x], Known(2 + 2 * x, 2 + 2 * y)) << x << ", " << y;
    cDebugSystem::SafeFree(pixels);
}
} // namespace
