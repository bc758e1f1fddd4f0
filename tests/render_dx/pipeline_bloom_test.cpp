// Bloom over bright squares on a dark frame: each pixel equals the frame plus the bloom colour
// times the chain computed on the CPU (bright pass at half size, vertical then horizontal taps
// with the table's weights, the quarter stretched back); any stage count gives the same image; a
// white threshold leaves the frame; hostile pipeline values draw safely.
#include "pipeline_dof_bloom_fixture.h"
#include "render/dx/pipelines/bloom_dx.h"

#include "quorblet/render_pipeline_interfaces.h"
#include "support/test_support.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace
{
using test::tCpuImage;

constexpr int kBloomFrameSize = test::kWindowSize;
constexpr uint32_t kDark = 0xFF101820u;
// The weights of the nine taps (in 8-bit steps) and their offsets in target pixels.
constexpr float kTapWeights[9] = {255, 128, 128, 64, 64, 32, 32, 16, 16};
constexpr float kTapOffsets[9] = {0, -1, 1, -2, 2, -3, 3, -4, 4};

struct tBloomValues
{
    float threshold[4];
    float colour[4];
    int taps;
};

// The byte a colour channel becomes on the device.
float ByteOf(float channel)
{
    return std::floor(std::clamp(channel, 0.0f, 1.0f) * 255.0f);
}

// One blur direction: each pixel of the w x h target sums the taps of the source, moved by
// dx, dy times the offset in target pixels, through the inner-texel mapping.
tCpuImage Blur(const tCpuImage& source, int w, int h, int dx, int dy, int taps)
{
    tCpuImage target(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
            {
                float sum = 0;
                for (int tap = 0; tap < 2 * taps + 1; ++tap)
                {
                    const float u = 1 + float(x) * float(source.width - 2) / float(w - 1) +
                                    float(dx) * kTapOffsets[tap] * float(source.width) / float(w);
                    const float v = 1 + float(y) * float(source.height - 2) / float(h - 1) +
                                    float(dy) * kTapOffsets[tap] * float(source.height) / float(h);
                    sum += source.Sample(u, v, c) * kTapWeights[tap] / 255;
                }
                target.At(x, y, c) = sum;
            }
    target.Quantise();
    return target;
}

// The frame after the bloom, computed from the frame before it.
tCpuImage CpuBloom(const tCpuImage& frame, const tBloomValues& values)
{
    const int w = frame.width, h = frame.height;
    tCpuImage a(w / 2, h / 2);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x)
            for (int c = 0; c < 3; ++c)
            {
                const float texel = frame.Sample(1 + float(x) * float(w - 2) / float(w / 2 - 1),
                                                 1 + float(y) * float(h - 2) / float(h / 2 - 1), c);
                a.At(x, y, c) = 4 * std::max(0.0f, texel - ByteOf(values.threshold[c]));
            }
    a.Quantise();
    const tCpuImage b = Blur(a, w / 2, h / 4, 0, 1, values.taps);
    const tCpuImage quarter = Blur(b, w / 4, h / 4, 1, 0, values.taps);
    for (int y = 0; y < h / 4; ++y)
        for (int x = 0; x < w / 4; ++x)
            for (int c = 0; c < 3; ++c)
                a.At(x, y, c) = quarter.At(x, y, c);
    tCpuImage result(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
            {
                const float bloom = a.Sample(float(x) * float(w / 2) * 0.5f / float(w),
                                             float(y) * float(h / 2) * 0.5f / float(h), c);
                result.At(x, y, c) = frame.At(x, y, c) + bloom * ByteOf(values.colour[c]) / 255;
            }
    result.Quantise();
    return result;
}

class BloomPipeline : public test::PostPipelineTest
{
protected:
    using PostPipelineTest::PostPipelineTest;

    void SetValues(const tBloomValues& values)
    {
        for (int i = 0; i < 4; ++i)
        {
            Render()->SetPipelineValue(cBloomDX::THRESHOLD_OFFSET + 4 * i, values.threshold[i]);
            Render()->SetPipelineValue(cBloomDX::COLOUR_OFFSET + 4 * i, values.colour[i]);
        }
        Render()->SetPipelineValue(cBloomDX::TAPS_OFFSET, values.taps);
    }
    // Bright squares of several colours on the dark frame, away from the edges.
    void DrawScene()
    {
        BeginFrame(kDark);
        Fill(12, 12, 20, 20, 0xFFFFFFFFu);
        Fill(36, 10, 40, 22, 0xFFF0C040u);
        Fill(22, 40, 34, 44, 0xFF60F0E0u);
        Fill(46, 44, 48, 46, 0xFFFFFFFFu);
    }
    std::vector<uint32_t> Scene()
    {
        DrawScene();
        return EndFrame();
    }
    std::vector<uint32_t> Bloom(const tBloomValues& values)
    {
        cRenderPipeline* bloom = Instance("Bloom");
        EXPECT_NE(bloom, nullptr);
        SetValues(values);
        DrawScene();
        return ProcessAndEnd(bloom);
    }
    // The chain over the viewport's part of the frame; the rest of the frame unchanged.
    void ExpectCpuChain(const tBloomValues& values, const tRenderRect<int>& viewport = kWholeFrame)
    {
        const int w = viewport.right - viewport.left, h = viewport.bottom - viewport.top;
        const tCpuImage frame = tCpuImage::FromPixels(Scene(), kBloomFrameSize, kBloomFrameSize);
        tCpuImage expected = frame;
        expected.Paste(CpuBloom(frame.Crop(viewport.left, viewport.top, w, h), values), viewport.left,
                       viewport.top);
        cRenderPipeline* bloom = Instance("Bloom");
        ASSERT_NE(bloom, nullptr);
        SetValues(values);
        DrawScene();
        const std::vector<uint32_t> pixels =
            ProcessInViewportAndEnd(bloom, {float(viewport.left), float(viewport.top), float(viewport.right),
                                            float(viewport.bottom)});
        EXPECT_GT(test::LargestDifference(expected, Scene()).difference, 40.0f) << "the bloom shows";
        const test::tLargestDifference largest = test::LargestDifference(expected, pixels);
        EXPECT_LE(largest.difference, 3.0f)
            << "at " << largest.x << ", " << largest.y << " channel " << largest.channel;
    }

    static constexpr tRenderRect<int> kWholeFrame{0, 0, kBloomFrameSize, kBloomFrameSize};
};

TEST_F(BloomPipeline, RegistersUnderItsNameWithTheBloomInterface)
{
    cRenderPipeline* bloom = Instance("Bloom");
    ASSERT_NE(bloom, nullptr);
    EXPECT_STREQ(bloom->GetName(), "BloomDX");
    EXPECT_NE(dynamic_cast<cPipelineInterfaceBloom*>(bloom->GetPipelineInterface()), nullptr);
    EXPECT_TRUE(static_cast<cBloomDX*>(bloom)->Ready());
    EXPECT_GE(cRender::m_nPipelineParamSize, unsigned(cBloomDX::VALUES_SIZE));
}

// Every tap value, and values past either end held to 0 and 4.
TEST_F(BloomPipeline, EachPixelIsTheFramePlusTheCpuChain)
{
    const struct
    {
        int taps, heldTo;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {-3, 0}, {9, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.taps);
        tBloomValues values{{0.5f, 0.5f, 0.5f, 1}, {0.6f, 0.45f, 0.3f, 1}, c.taps};
        const std::vector<uint32_t> pixels = Bloom(values);
        values.taps = c.heldTo;
        EXPECT_EQ(pixels, Bloom(values));
        ExpectCpuChain(values);
    }
}

TEST_F(BloomPipeline, AWhiteThresholdLeavesTheFrame)
{
    EXPECT_EQ(Bloom({{1, 1, 1, 1}, {1, 1, 1, 1}, 4}), Scene());
}

TEST_F(BloomPipeline, DrawsTheSamePixelsAfterADeviceReset)
{
    const tBloomValues values{{0.4f, 0.4f, 0.4f, 1}, {1, 1, 1, 1}, 2};
    const std::vector<uint32_t> before = Bloom(values);
    ResetDeviceData();
    EXPECT_TRUE(static_cast<cBloomDX*>(Instance("Bloom"))->Ready());
    EXPECT_EQ(Bloom(values), before);
}

TEST_F(BloomPipeline, WithoutThePostProcessingTextureOneWarningAndTheFrameUnchanged)
{
    DeletePostTexture();
    test::LogCapture log;
    cRenderPipeline* bloom = Instance("Bloom");
    ASSERT_NE(bloom, nullptr);
    const std::string text = log.Text();
    const std::string warning = "WARNING:BloomDX pipeline requires post processing texture enabled";
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos) << text;
    SetValues({{0, 0, 0, 0}, {1, 1, 1, 1}, 4});
    const std::vector<uint32_t> scene = Scene();
    DrawScene();
    EXPECT_EQ(ProcessAndEnd(bloom), scene);
}

// Made while the viewport is too small for it, the pipeline skips that viewport and blooms the
// whole frame once the viewport grows; made for the whole frame, it follows a viewport moved and
// shrunk after it.
TEST_F(BloomPipeline, FollowsTheViewportAtEveryProcess)
{
    const tBloomValues values{{0.5f, 0.5f, 0.5f, 1}, {0.6f, 0.45f, 0.3f, 1}, 2};
    Render()->SetViewPort(tRenderRect<float>{0, 0, 7, 40}, 0);
    cRenderPipeline* bloom = Instance("Bloom");
    ASSERT_NE(bloom, nullptr);
    SetValues(values);
    const std::vector<uint32_t> scene = Scene();
    DrawScene();
    EXPECT_EQ(ProcessInViewportAndEnd(bloom, {0, 0, 7, 40}), scene);
    for (const tRenderRect<int>& viewport :
         {kWholeFrame, tRenderRect<int>{8, 8, 56, 48}, tRenderRect<int>{16, 4, 64, 52}, kWholeFrame})
    {
        SCOPED_TRACE(testing::Message() << viewport.left << " " << viewport.top << " " << viewport.right
                                        << " " << viewport.bottom);
        ExpectCpuChain(values, viewport);
    }
}

TEST_F(BloomPipeline, HostileViewportsLeaveTheFrameWithOneWarning)
{
    cRenderPipeline* bloom = Instance("Bloom");
    ASSERT_NE(bloom, nullptr);
    SetValues({{0, 0, 0, 0}, {1, 1, 1, 1}, 4});
    ExpectHostileViewportsSkipped(
        bloom, [this] { DrawScene(); }, "WARNING:BloomDX pipeline skips a viewport outside its target");
}

// Seeded hostile values (NaN, infinities, huge and negative colours and tap values): no crash, no
// GL error.
TEST_F(BloomPipeline, HostilePipelineValuesDrawSafely)
{
    cRenderPipeline* bloom = Instance("Bloom");
    ASSERT_NE(bloom, nullptr);
    test::cHostileValues values(133);
    for (int round = 0; round < 8; ++round)
    {
        for (int offset = 0; offset < cBloomDX::TAPS_OFFSET; offset += 4)
            Render()->SetPipelineValue(offset, values.Float());
        Render()->SetPipelineValue(cBloomDX::TAPS_OFFSET, values.Int());
        DrawScene();
        ProcessAndEnd(bloom);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Two stages take five passes a direction for nine taps, eight stages two: the same image.
class BloomOnTwoStages : public BloomPipeline
{
protected:
    BloomOnTwoStages() : BloomPipeline(platform::d3d8::tCapsFilter{2}) {}
};

TEST_F(BloomOnTwoStages, MatchesTheCpuChain)
{
    for (int taps : {1, 4})
    {
        SCOPED_TRACE(taps);
        ExpectCpuChain({{0.5f, 0.5f, 0.5f, 1}, {0.6f, 0.45f, 0.3f, 1}, taps});
    }
}
} // namespace
