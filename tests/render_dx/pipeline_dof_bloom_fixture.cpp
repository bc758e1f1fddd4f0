// The post-processing pipelines' fixture and CPU images.
#include "pipeline_dof_bloom_fixture.h"

#include "render/dx/texture_dx.h"
#include "support/test_support.h"

#include "quorblet/render_interface.h"
#include "quorblet/texture_manager.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace test
{
using namespace platform;

// Renders small test frames, runs a post-processing pipeline over them and reads the pixels back,
// so they can be compared with images worked out on the CPU. A test opens a frame with BeginFrame,
// draws with Fill, then hands over to one of the calls that run the pipeline and end in EndFrame.
// Setup creates the post-processing texture that pipelines look up by name, and teardown frees the
// pipelines before it. Pixels come back as packed 32-bit colours, which FromPixels and
// LargestDifference unpack through ColourChannel, in rows from the top.
tCpuImage tCpuImage::FromPixels(const std::vector<uint32_t>& pixels, int w, int h)
{
    tCpuImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                image.At(x, y, c) = float(ColourChannel(pixels[size_t(y) * w + x], c));
    return image;
}

float tCpuImage::Sample(float x, float y, int channel) const
{
    const float sx = x - 0.5f, sy = y - 0.5f;
    // The floor matters left of the first texel centre: x = 0.25 gives sx = -0.25, x0 = -1 and fx
    // = 0.75, and both neighbours then clamp to texel 0. Truncating to 0 would make fx negative
    // and extrapolate. At x = 1 the result is the even mean of texels 0 and 1.
    const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
    const float fx = sx - float(x0), fy = sy - float(y0);
    auto texel = [&](int tx, int ty)
    { return At(std::clamp(tx, 0, width - 1), std::clamp(ty, 0, height - 1), channel); };
    const float top = texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx;
    const float bottom = texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

void tCpuImage::Quantise()
{
    for (float& value : channels)
        value = std::round(std::clamp(value, 0.0f, 255.0f));
}

// The part must lie wholly inside this image, as At checks no bounds.
tCpuImage tCpuImage::Crop(int left, int top, int w, int h) const
{
    tCpuImage part(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                part.At(x, y, c) = At(left + x, top + y, c);
    return part;
}

void tCpuImage::Paste(const tCpuImage& part, int left, int top)
{
    for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x)
            for (int c = 0; c < 4; ++c)
                At(left + x, top + y, c) = part.At(x, y, c);
}

// Channels 0, 1 and 2 shift by 16, 8 and 0 bits, and alpha by 24: 0xFF204060 gives red 32, green
// 64, blue 96 and alpha 255.
int ColourChannel(uint32_t pixel, int channel)
{
    return int((pixel >> (channel == 3 ? 24 : 16 - 8 * channel)) & 0xFF);
}

void PostPipelineTest::SetUp()
{
    PipelineTest::SetUp();
    // A skip in the base SetUp returns only from that call, so it is tested again here before the
    // device is touched.
    if (IsSkipped()) return;
    // The flag is read only here, which is why a derived class has to set it in its constructor.
    if (m_bFrameAlpha)
    {
        tRenderParam params = DefaultParams();
        params.word[RPARAM_BACKBUFFER] = PF_A8R8G8B8;
        Render()->Close();
        ASSERT_TRUE(Render()->Init(TestWindow(), params));
    }
    // Loaded after any Close and Init above, so the texture is made on the device the test will
    // use.
    m_postTexture = textureManager->LoadTexture(TEXTURE_SOURCE_EMPTY, TEXTURE_ALPHA | TEXTURE_TARGET,
                                                cRenderInterface::GetPostProcessingTextureName(), nullptr,
                                                kWindowSize, kWindowSize, 0);
    ASSERT_GE(m_postTexture, 0);
}

void PostPipelineTest::TearDown()
{
    for (cRenderPipeline* pipeline : m_instances)
        m_pipelines.DeletePipeline(pipeline);
    m_instances.clear();
    DeletePostTexture();
    PipelineTest::TearDown();
}

void PostPipelineTest::DeletePostTexture()
{
    if (m_postTexture >= 0) textureManager->DeleteTexture(m_postTexture);
    // The -1 lets a test delete the texture early and TearDown call this again without a second
    // delete.
    m_postTexture = -1;
}

std::vector<uint32_t> PostPipelineTest::ReadPostTexture()
{
    auto* texture = static_cast<IDirect3DTexture8*>(
        static_cast<cTextureDX*>(textureManager->GetTexture(m_postTexture))->GetDXTexture());
    IDirect3DSurface8* surface = nullptr;
    EXPECT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    std::vector<uint32_t> pixels = ReadSurface(surface);
    // GetSurfaceLevel added a reference to the surface, which has to be given back once the pixels
    // are copied.
    surface->Release();
    return pixels;
}

cRenderPipeline* PostPipelineTest::Instance(const std::string& name)
{
    cRenderPipeline* pipeline = m_pipelines.InstancePipeline(name.c_str());
    // Recorded for TearDown to delete, so tests must not delete it themselves; a null result is
    // passed on unrecorded.
    if (pipeline) m_instances.push_back(pipeline);
    return pipeline;
}

void PostPipelineTest::BeginFrame(uint32_t colour)
{
    EXPECT_EQ(Render()->BeginFrame(colour), 1);
}

void PostPipelineTest::Fill(int left, int top, int right, int bottom, uint32_t colour, float depth)
{
    // The right and bottom edges are exclusive, so neighbouring rectangles can share an edge value
    // without overlapping. Clear writes colour and depth together, with no depth test or shader
    // involved.
    const D3DRECT rect{left, top, right, bottom};
    EXPECT_EQ(cRenderDX::m_d3dd->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, depth, 0),
              D3D_OK);
}

std::vector<uint32_t> PostPipelineTest::ProcessAndEnd(cRenderPipeline* pipeline)
{
    if (pipeline) pipeline->Process(nullptr, nullptr, nullptr, nullptr);
    return EndFrame();
}

std::vector<uint32_t> PostPipelineTest::ProcessInViewportAndEnd(cRenderPipeline* pipeline,
                                                                const tRenderRect<float>& viewport)
{
    Render()->SetViewPort(viewport, 0);
    if (pipeline) pipeline->Process(nullptr, nullptr, nullptr, nullptr);
    // Restored before the next frame is drawn, because Clear is clipped to the viewport and a
    // small one would cut the scene.
    Render()->SetViewPort(tRenderRect<float>{0, 0, float(kWindowSize), float(kWindowSize)}, 0);
    return EndFrame();
}

void PostPipelineTest::ExpectHostileViewportsSkipped(cRenderPipeline* pipeline,
                                                     const std::function<void()>& drawScene,
                                                     const std::string& warning)
{
    // The reference frame is drawn without the pipeline. The callback must open its own frame,
    // since EndFrame closes one after each call.
    drawScene();
    const std::vector<uint32_t> scene = EndFrame();
    LogCapture log;
    for (const tRenderRect<float>& viewport : HostileViewports())
    {
        SCOPED_TRACE(testing::Message() << viewport.left << " " << viewport.top << " " << viewport.right
                                        << " " << viewport.bottom);
        drawScene();
        EXPECT_EQ(ProcessInViewportAndEnd(pipeline, viewport), scene);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    const std::string text = log.Text();
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    // Searching from one past the first match proves that all the viewports together logged a
    // single warning.
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos) << text;
}

std::vector<uint32_t> PostPipelineTest::EndFrame()
{
    Render()->EndFrame();
    // Read before Flip, after which the contents of the back buffer may no longer be defined.
    std::vector<uint32_t> pixels = m_device.ReadBackBuffer();
    Render()->Flip();
    return pixels;
}

tLargestDifference LargestDifference(const tCpuImage& expected, const std::vector<uint32_t>& pixels)
{
    tLargestDifference largest;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            for (int c = 0; c < 3; ++c)
            {
                const float difference = std::fabs(
                    expected.At(x, y, c) - float(ColourChannel(pixels[size_t(y) * expected.width + x], c)));
                // The strict comparison keeps the first of equal differences in row order;
                // identical frames return zero at 0, 0.
                if (difference > largest.difference) largest = {difference, x, y, c};
            }
    return largest;
}
std::vector<tRenderRect<float>> HostileViewports()
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float size = float(kWindowSize);
    return {{20, 20, 10, 10}, {0, 0, 0, 0},          {nan, 0, size, size}, {0, 0, size, nan},
            {0, 0, inf, inf}, {-inf, 0, size, size}, {0, 0, 5000, 5000},   {0, 0, 1e30f, 1e30f},
            {-8, -8, 40, 40}, {32, 32, 96, 96},      {0, 0, size, 1}};
}

// Float and Int draw from the same generator, so a seed repeats its values only if the calls come
// in the same order. Finite entries matter too: 1e30 squared overflows a float to infinity, and
// 1e-30 squared underflows to zero.
float cHostileValues::Float()
{
    constexpr float kFloats[] = {std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 -1e30f,
                                 1e30f,
                                 -0.5f,
                                 0.0f,
                                 1e-30f,
                                 2.0f,
                                 10.0f};
    return kFloats[m_random() % std::size(kFloats)];
}

int cHostileValues::Int()
{
    // The two extremes overflow under simple arithmetic, such as negating the minimum or adding 1
    // to the maximum.
    constexpr int kInts[] = {
        std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), -1, 0, 1, 5, 1 << 20};
    return kInts[m_random() % std::size(kInts)];
}
} // namespace test
