// Depth of field over bands at known view distances: the focus slices (computed here on their
// own), the blur alpha of each band, focal bands left sharp, every other pixel the sharp frame
// mixed with the blur resampled on the CPU (texel centres, bilinear, five taps when asked) by
// that alpha; back buffers with and without alpha; refused values and hostile ones.
#include "pipeline_dof_bloom_fixture.h"
#include "render/dx/pipelines/dof_dx.h"

#include "quorblet/render_camera.h"
#include "support/test_support.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace
{
using test::tCpuImage;

constexpr int kDofFrameSize = test::kWindowSize;
constexpr float kNear = 1, kFar = 1000;
constexpr float kFocus = 10, kRange = 5;
constexpr int kStrip = 8;

// The slices as stated, in double precision.
struct tSlices
{
    double distance[8], blur[8];
    int focus;
};

tSlices ExpectedSlices(double f, double r, double zn, double zf)
{
    tSlices s{};
    const double k = 1 / r;
    auto even = [&](double start, double end)
    {
        for (int i = 0; i < 8; ++i)
        {
            s.distance[i] = start + (end - start) * i / 7;
            s.blur[i] = k * std::fabs(s.distance[i] - f);
        }
        s.focus = -1;
    };
    if (f <= zn)
        even(zn, std::min(zf, f + r));
    else if (f >= zf)
        even(std::max(zn, f - r), zf);
    else
    {
        const double nearEnd = std::max(zn, f - r), farEnd = std::min(zf, f + r);
        const double a = std::clamp(k * (f - nearEnd) / nearEnd, 0.0, 1.0);
        const double b = std::clamp(k * (farEnd - f) / farEnd, 0.0, 1.0);
        const int n = 1 + int(5 * a / (a + b)), far = 7 - n;
        for (int i = 0; i < n; ++i)
            s.distance[i] = nearEnd + (f - nearEnd) * i / n;
        s.distance[n] = f;
        for (int j = 1; j <= far; ++j)
            s.distance[n + j] = f + (farEnd - f) * j / far;
        for (int i = 0; i < 8; ++i)
            s.blur[i] = k * std::fabs(s.distance[i] - f);
        s.focus = n;
    }
    return s;
}

// The blur byte of a pixel at view distance d (0 for the far plane): the farthest slice in front
// of it on the far side, then the nearest slice behind it on the near side, each giving the
// smaller blur of the band's two slices.
float ExpectedAlpha(float d, float focus = kFocus, float range = kRange)
{
    if (d >= kFar) return 0;
    const tSlices s = ExpectedSlices(focus, range, kNear, kFar);
    const bool focused = s.focus >= 0;
    double blur = 0;
    for (int i = 4; i < 8; ++i)
        if (s.distance[i] <= d) blur = s.blur[focused && i < s.focus ? i + 1 : i];
    for (int i = 4; i >= 0; --i)
        if (s.distance[i] > d) blur = s.blur[focused && i > s.focus ? i - 1 : i];
    return std::floor(float(blur) * 255);
}

float Depth(float d)
{
    const float q = kFar / (kFar - kNear);
    return (d * q - kNear * q) / d;
}

// A texture of the whole source (sourceSize texels) drawn over a quad of quadSize pixels: pixel
// centres at the first and last texel centres.
float SourcePosition(float pixel, float quadSize, float sourceSize)
{
    return 0.5f + pixel * (sourceSize - 1) / (quadSize - 1);
}

// The frame after depth of field: the frame with its blur alpha reduced to the whole texels of the
// extent (and four more taps when asked) and blended back by the blurred alpha. The frame is the
// viewport's part of the screen.
tCpuImage CpuDepthOfField(const tCpuImage& sharp, const std::vector<float>& alpha, int divisor, bool multiTap)
{
    const int w = sharp.width, h = sharp.height;
    tCpuImage withAlpha = sharp;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            withAlpha.At(x, y, 3) = alpha[size_t(y) * w + x];
    const float step = 50.0f / float(divisor);
    const float extentX = multiTap ? 256 : std::clamp(float(w) / (2 * step), 2.0f, 256.0f);
    const float extentY = multiTap ? 256 : std::clamp(float(h) / (2 * step), 2.0f, 256.0f);
    const int quadW = int(extentX), quadH = int(extentY);
    tCpuImage blur(quadW, quadH);
    auto sample = [&](float x, float y, int c)
    {
        return withAlpha.Sample(SourcePosition(x, float(quadW), float(w)),
                                SourcePosition(y, float(quadH), float(h)), c);
    };
    for (int y = 0; y < quadH; ++y)
        for (int x = 0; x < quadW; ++x)
            for (int c = 0; c < 4; ++c)
                blur.At(x, y, c) = sample(float(x), float(y), c);
    blur.Quantise();
    if (multiTap)
    {
        const float ox = 0.707f * step * extentX / float(w), oy = 0.707f * step * extentY / float(h);
        const float moves[4][2] = {{-1, -1}, {2, 0}, {0, 2}, {-2, 0}};
        float left = 0, top = 0;
        for (int i = 1; i <= 4; ++i)
        {
            left += moves[i - 1][0] * ox;
            top += moves[i - 1][1] * oy;
            const float weight = float(255 - 255 * i / (i + 1)) / 255;
            for (int y = 0; y < quadH; ++y)
                for (int x = 0; x < quadW; ++x)
                    if (float(x) >= left && float(x) < left + float(quadW) && float(y) >= top &&
                        float(y) < top + float(quadH))
                        for (int c = 0; c < 3; ++c)
                            blur.At(x, y, c) +=
                                (sample(float(x) - left, float(y) - top, c) - blur.At(x, y, c)) * weight;
            blur.Quantise();
        }
    }
    tCpuImage result(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float u = SourcePosition(float(x), float(w), float(quadW)),
                        v = SourcePosition(float(y), float(h), float(quadH));
            const float a = blur.Sample(u, v, 3) / 255;
            for (int c = 0; c < 3; ++c)
                result.At(x, y, c) = sharp.At(x, y, c) * (1 - a) + blur.Sample(u, v, c) * a;
        }
    result.Quantise();
    return result;
}

class DepthOfFieldPipeline : public test::PostPipelineTest
{
protected:
    void SetUp() override
    {
        PostPipelineTest::SetUp();
        if (IsSkipped()) return;
        cRenderCamera camera = Render()->GetCamera();
        camera.SetZNear(kNear);
        camera.SetZFar(kFar);
        Render()->SetCamera(camera);
        SetFocus(kFocus, kRange);
    }

    // One strip of 8 columns per band: halfway between each two slices, then behind the last.
    void SetFocus(float focus, float range)
    {
        m_focus = focus;
        m_range = range;
        const tSlices slices = ExpectedSlices(focus, range, kNear, kFar);
        for (int band = 0; band < 7; ++band)
            m_bands[band] = float(slices.distance[band] + slices.distance[band + 1]) / 2;
        m_bands[7] = std::min(float(slices.distance[7]) * 2, kFar * 0.99f);
    }

    void SetValues(float focus, float range, int divisor, int multiTap)
    {
        Render()->SetPipelineValue(cRenderDOFDX::FOCUS_OFFSET, focus);
        Render()->SetPipelineValue(cRenderDOFDX::RANGE_OFFSET, range);
        Render()->SetPipelineValue(cRenderDOFDX::DIVISOR_OFFSET, divisor);
        Render()->SetPipelineValue(cRenderDOFDX::MULTI_TAP_OFFSET, multiTap);
    }
    // One strip per band distance; each strip has a horizontal edge at row 32 and a small square
    // of its own colour, so blurring shows.
    void DrawScene()
    {
        BeginFrame(0xFF000000u);
        for (int strip = 0; strip < 8; ++strip)
        {
            const int left = strip * kStrip;
            const float depth = Depth(m_bands[strip]);
            Fill(left, 0, left + kStrip, 32, 0xFF000000u | unsigned(strip * 30) << 16 | 0x2000u | 0x40u,
                 depth);
            Fill(left, 32, left + kStrip, kDofFrameSize, 0xFFE0E0E0u - unsigned(strip * 20), depth);
            Fill(left + 2, 12, left + 6, 16, 0xFFFFFF00u, depth);
        }
    }
    std::vector<uint32_t> Scene()
    {
        DrawScene();
        return EndFrame();
    }
    std::vector<uint32_t> DepthOfField(int divisor = 25, int multiTap = 0)
    {
        cRenderPipeline* dof = Instance("RenderDOF");
        EXPECT_NE(dof, nullptr);
        SetValues(m_focus, m_range, divisor, multiTap);
        DrawScene();
        return ProcessAndEnd(dof);
    }
    std::vector<float> BandAlphas() const
    {
        std::vector<float> alpha(size_t(kDofFrameSize) * kDofFrameSize);
        for (int y = 0; y < kDofFrameSize; ++y)
            for (int x = 0; x < kDofFrameSize; ++x)
                alpha[size_t(y) * kDofFrameSize + x] = ExpectedAlpha(m_bands[x / kStrip], m_focus, m_range);
        return alpha;
    }
    // Depth of field over the viewport's part of the frame; the rest of the frame unchanged.
    void ExpectCpuDepthOfField(int divisor, int multiTap, const tRenderRect<int>& viewport = kWholeFrame)
    {
        const int w = viewport.right - viewport.left, h = viewport.bottom - viewport.top;
        const tCpuImage sharp = tCpuImage::FromPixels(Scene(), kDofFrameSize, kDofFrameSize);
        tCpuImage alpha(kDofFrameSize, kDofFrameSize);
        const std::vector<float> bands = BandAlphas();
        for (size_t i = 0; i < bands.size(); ++i)
            alpha.channels[4 * i] = bands[i];
        const tCpuImage alphaPart = alpha.Crop(viewport.left, viewport.top, w, h);
        std::vector<float> partAlphas(size_t(w) * h);
        for (size_t i = 0; i < partAlphas.size(); ++i)
            partAlphas[i] = alphaPart.channels[4 * i];
        tCpuImage expected = sharp;
        expected.Paste(CpuDepthOfField(sharp.Crop(viewport.left, viewport.top, w, h), partAlphas, divisor,
                                       multiTap != 0),
                       viewport.left, viewport.top);
        cRenderPipeline* dof = Instance("RenderDOF");
        ASSERT_NE(dof, nullptr);
        SetValues(m_focus, m_range, divisor, multiTap);
        DrawScene();
        const std::vector<uint32_t> pixels = ProcessInViewportAndEnd(
            dof, {float(viewport.left), float(viewport.top), float(viewport.right), float(viewport.bottom)});
        const test::tLargestDifference largest = test::LargestDifference(expected, pixels);
        EXPECT_LE(largest.difference, 3.0f)
            << "at " << largest.x << ", " << largest.y << " channel " << largest.channel;
        EXPECT_GT(test::LargestDifference(expected, Scene()).difference, 40.0f) << "the blur shows";
    }
    // Leaves the whole blur texture holding a frame unlike the scene: magenta, far out of focus.
    void LeaveStaleBlur()
    {
        cRenderPipeline* dof = Instance("RenderDOF");
        ASSERT_NE(dof, nullptr);
        SetValues(m_focus, m_range, 25, 1);
        BeginFrame(0xFF000000u);
        Fill(0, 0, kDofFrameSize, kDofFrameSize, 0xFFFF00FFu, Depth(m_bands[7]));
        ProcessAndEnd(dof);
    }

    static constexpr tRenderRect<int> kWholeFrame{0, 0, kDofFrameSize, kDofFrameSize};
    float m_focus = kFocus;
    float m_range = kRange;
    float m_bands[8] = {};
};

TEST(DepthOfFieldSlices, TheWorkedExample)
{
    const tFocusSlices slices = ComputeFocusSlices(10, 5, 1, 1000);
    const float distances[8] = {5, 6.25f, 7.5f, 8.75f, 10, 11.6667f, 13.3333f, 15};
    const float blurs[8] = {1, 0.75f, 0.5f, 0.25f, 0, 0.33333f, 0.66667f, 1};
    EXPECT_EQ(slices.focus, 4);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_NEAR(slices.distance[i], distances[i], 1e-3f) << i;
        EXPECT_NEAR(slices.blur[i], blurs[i], 1e-4f) << i;
    }
}

// Focus before z-near, inside the view with either side cut by the planes, and beyond z-far.
TEST(DepthOfFieldSlices, MatchTheRuleComputedApart)
{
    const struct
    {
        float f, r, zn, zf;
    } cases[] = {{0.5f, 4, 1, 100}, {1, 20, 1, 10},     {10, 5, 1, 1000}, {2, 50, 1, 1000},
                 {90, 50, 1, 100},  {50, 0.5f, 1, 100}, {100, 8, 1, 100}, {400, 500, 10, 300}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.f << " " << c.r << " " << c.zn << " " << c.zf);
        const tFocusSlices slices = ComputeFocusSlices(c.f, c.r, c.zn, c.zf);
        const tSlices expected = ExpectedSlices(c.f, c.r, c.zn, c.zf);
        EXPECT_EQ(slices.focus, expected.focus);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_NEAR(slices.distance[i], expected.distance[i], 1e-4 * std::max(1.0, expected.distance[i]));
            EXPECT_NEAR(slices.blur[i], expected.blur[i], 1e-4);
        }
    }
}

TEST(DepthOfFieldSlices, DepthsAndTexelCentres)
{
    EXPECT_EQ(DepthFromDistance(-1, 1, 100), 0.0f);
    EXPECT_NEAR(DepthFromDistance(1, 1, 100), 0.0f, 1e-6f);
    EXPECT_NEAR(DepthFromDistance(100, 1, 100), 1.0f, 1e-6f);
    EXPECT_EQ(DepthFromDistance(1000, 1, 100), 1.0f);
    EXPECT_NEAR(DepthFromDistance(2, 1, 100), 100.0f / 99 / 2,
                1e-6f); // q = zf / (zf - zn), z = q (d - zn) / d
    // 64 texels onto 16 pixels: first and last pixel centres on the first and last texel centres.
    const tQuadCoordinates c = MapRectTexelCentres({64, 64, 0, 0, 64, 64}, 16, 16);
    EXPECT_FLOAT_EQ(c.uL * 64, 0.5f);
    EXPECT_FLOAT_EQ(c.uL * 64 + 15.0f / 16 * (c.uR - c.uL) * 64, 63.5f);
    EXPECT_EQ(ReplicateDOFPipeline(), 1);
}

TEST_F(DepthOfFieldPipeline, TheFrameWithoutAlphaIsCopiedToGiveIt)
{
    cRenderPipeline* dof = Instance("RenderDOF");
    ASSERT_NE(dof, nullptr);
    EXPECT_STREQ(dof->GetName(), "RenderDOFDX");
    EXPECT_TRUE(static_cast<cRenderDOFDX*>(dof)->Ready());
    EXPECT_TRUE(static_cast<cRenderDOFDX*>(dof)->CopiesForAlpha());
}

// Single tap at 16 x 16 (divisor 25) and 32 x 32 (divisor 50), and five taps at 256 x 256;
// focus slices 3, 4 and 5, and none (focus before z-near, and beyond z-far).
TEST_F(DepthOfFieldPipeline, EachPixelMixesTheSharpFrameWithTheBlurByItsBand)
{
    const struct
    {
        float focus, range;
        int divisor, multiTap;
    } cases[] = {{10, 5, 25, 0}, {10, 5, 50, 0},    {10, 5, 25, 1},     {1.5f, 1, 25, 0},
                 {5, 10, 25, 0}, {0.5f, 20, 25, 0}, {2000, 1990, 25, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.focus << " " << c.range << " " << c.divisor << " " << c.multiTap);
        SetFocus(c.focus, c.range);
        ExpectCpuDepthOfField(c.divisor, c.multiTap);
    }
}

// Divisors whose blur extent is not whole (5.12, 6.4 and 10.24 texels): the composite reads the
// texels drawn this frame, not the stale ones beyond them.
TEST_F(DepthOfFieldPipeline, TheCompositeReadsOnlyTheTexelsDrawnThisFrame)
{
    for (int divisor : {8, 10, 16})
    {
        SCOPED_TRACE(divisor);
        LeaveStaleBlur();
        ExpectCpuDepthOfField(divisor, 0);
    }
}

// The pipeline was made for the whole frame; the viewport then moves and shrinks, and grows back.
TEST_F(DepthOfFieldPipeline, FollowsTheViewportAtEveryProcess)
{
    for (const tRenderRect<int>& viewport :
         {tRenderRect<int>{8, 16, 56, 48}, tRenderRect<int>{24, 0, 64, 40}, kWholeFrame})
    {
        SCOPED_TRACE(testing::Message() << viewport.left << " " << viewport.top << " " << viewport.right
                                        << " " << viewport.bottom);
        ExpectCpuDepthOfField(25, 0, viewport);
        ExpectCpuDepthOfField(25, 1, viewport);
    }
}

// Inverted, not a number, larger than the target, partly outside it, or too small: the frame
// stays as drawn, nothing reaches OpenGL that it refuses, and one warning is logged.
TEST_F(DepthOfFieldPipeline, HostileViewportsLeaveTheFrameWithOneWarning)
{
    cRenderPipeline* dof = Instance("RenderDOF");
    ASSERT_NE(dof, nullptr);
    SetValues(kFocus, kRange, 25, 1);
    ExpectHostileViewportsSkipped(
        dof, [this] { DrawScene(); }, "WARNING:DofDX pipeline skips a viewport outside its target");
}

TEST_F(DepthOfFieldPipeline, FocalBandsStaySharpAndTheSpreadGrowsAwayFromTheFocus)
{
    const std::vector<uint32_t> sharp = Scene();
    const std::vector<uint32_t> pixels = DepthOfField();
    // Strips 3 and 4 (9.4 and 10.8) are in focus: their inner columns are untouched.
    for (int y = 0; y < kDofFrameSize; ++y)
        for (int x = 28; x < 36; ++x)
            EXPECT_EQ(pixels[size_t(y) * kDofFrameSize + x], sharp[size_t(y) * kDofFrameSize + x])
                << x << ", " << y;
    // Down the middle column of a strip, the change grows with the band's distance from the focus.
    auto change = [&](int strip)
    {
        float sum = 0;
        for (int y = 0; y < kDofFrameSize; ++y)
            for (int c = 0; c < 3; ++c)
            {
                const size_t at = size_t(y) * kDofFrameSize + size_t(strip * kStrip + 4);
                sum +=
                    std::fabs(float(test::ColourChannel(pixels[at], c) - test::ColourChannel(sharp[at], c)));
            }
        return sum;
    };
    EXPECT_LT(change(2), change(1));
    EXPECT_LT(change(1), change(0));
    EXPECT_LT(change(5), change(6));
    EXPECT_LT(change(6), change(7));
}

TEST_F(DepthOfFieldPipeline, DrawsTheSamePixelsAfterADeviceReset)
{
    const std::vector<uint32_t> before = DepthOfField();
    ResetDeviceData();
    EXPECT_TRUE(static_cast<cRenderDOFDX*>(Instance("RenderDOF"))->Ready());
    EXPECT_EQ(DepthOfField(), before);
}

TEST_F(DepthOfFieldPipeline, WithoutThePostProcessingTextureOneWarningAndTheFrameUnchanged)
{
    DeletePostTexture();
    test::LogCapture log;
    cRenderPipeline* dof = Instance("RenderDOF");
    ASSERT_NE(dof, nullptr);
    const std::string text = log.Text();
    const std::string warning = "WARNING:DofDX pipeline requires post processing texture enabled";
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos) << text;
    SetValues(kFocus, kRange, 25, 1);
    const std::vector<uint32_t> scene = Scene();
    DrawScene();
    EXPECT_EQ(ProcessAndEnd(dof), scene);
}

// A divisor below 1 or a range not above 0 would give infinities: the frame stays, one warning.
TEST_F(DepthOfFieldPipeline, RefusedValuesLeaveTheFrameWithOneWarning)
{
    cRenderPipeline* dof = Instance("RenderDOF");
    ASSERT_NE(dof, nullptr);
    const std::vector<uint32_t> scene = Scene();
    test::LogCapture log;
    const struct
    {
        float focus, range;
        int divisor;
    } cases[] = {
        {10, 5, 0}, {10, 5, -3}, {10, 0, 25}, {10, -2, 25}, {std::nanf(""), 5, 25}, {10, std::nanf(""), 25}};
    for (const auto& c : cases)
    {
        SetValues(c.focus, c.range, c.divisor, 0);
        DrawScene();
        EXPECT_EQ(ProcessAndEnd(dof), scene) << c.focus << " " << c.range << " " << c.divisor;
    }
    const std::string text = log.Text();
    const std::string warning = "WARNING:DofDX pipeline values out of range";
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos) << text;
}

// A line shader index that names no shader: its states are skipped.
TEST_F(DepthOfFieldPipeline, AMissingLineShaderIsSkipped)
{
    const int line = cRender::GetLineShader();
    cRender::SetLineShader(4321);
    const std::vector<uint32_t> pixels = DepthOfField();
    cRender::SetLineShader(line);
    EXPECT_EQ(pixels, DepthOfField());
}

TEST_F(DepthOfFieldPipeline, HostilePipelineValuesDrawSafely)
{
    cRenderPipeline* dof = Instance("RenderDOF");
    ASSERT_NE(dof, nullptr);
    test::cHostileValues values(132);
    test::LogCapture log;
    for (int round = 0; round < 12; ++round)
    {
        const float first = values.Float(), second = values.Float();
        const int third = values.Int(), fourth = values.Int();
        SetValues(first, second, third, fourth);
        DrawScene();
        ProcessAndEnd(dof);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// An A8R8G8B8 back buffer takes the blur alpha itself: no separate texture, the same image, and
// the post-processing texture holds the frame with each band's alpha.
class DepthOfFieldOverAlpha : public DepthOfFieldPipeline
{
protected:
    DepthOfFieldOverAlpha() { m_bFrameAlpha = true; }
};

TEST_F(DepthOfFieldOverAlpha, WritesTheBandAlphaIntoTheFrame)
{
    cRenderPipeline* dof = Instance("RenderDOF");
    ASSERT_NE(dof, nullptr);
    EXPECT_FALSE(static_cast<cRenderDOFDX*>(dof)->CopiesForAlpha());
    DepthOfField();
    const std::vector<uint32_t> post = ReadPostTexture();
    for (int strip = 0; strip < 8; ++strip)
        for (int y : {0, 20, 40, 63})
            // Within one: the pipeline computes the blur in single precision before truncating.
            EXPECT_NEAR(test::ColourChannel(post[size_t(y) * kDofFrameSize + size_t(strip * kStrip + 3)], 3),
                        ExpectedAlpha(m_bands[strip]), 1)
                << "strip " << strip;
    ExpectCpuDepthOfField(25, 0);
    ExpectCpuDepthOfField(25, 1);
}

TEST_F(DepthOfFieldOverAlpha, FollowsTheViewportAtEveryProcess)
{
    for (const tRenderRect<int>& viewport : {tRenderRect<int>{8, 16, 56, 48}, kWholeFrame})
    {
        SCOPED_TRACE(viewport.left);
        ExpectCpuDepthOfField(25, 0, viewport);
        ExpectCpuDepthOfField(25, 1, viewport);
    }
}
} // namespace
