// What the depth-of-field and bloom tests share: the device with the post-processing texture, a
// post-processing pipeline instanced by name, frames filled with rectangles of colour and depth,
// and images on the CPU sampled as the device samples textures (texel centres, bilinear, clamped).
#pragma once

#include "pipeline_fixture.h"

#include "quorblet/render_pipeline.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace test
{
// Channels 0 ... 255 as floats (red, green, blue, alpha), rows top first.
struct tCpuImage
{
    int width = 0, height = 0;
    std::vector<float> channels;

    tCpuImage() = default;
    tCpuImage(int w, int h) : width(w), height(h), channels(size_t(w) * h * 4, 0.0f) {}
    static tCpuImage FromPixels(const std::vector<uint32_t>& pixels, int w, int h);
    float& At(int x, int y, int channel) { return channels[(size_t(y) * width + x) * 4 + channel]; }
    float At(int x, int y, int channel) const { return channels[(size_t(y) * width + x) * 4 + channel]; }
    // Bilinear at a position in texels (texel i covers i ... i + 1), addressing clamped.
    float Sample(float x, float y, int channel) const;
    // Each channel rounded to a byte, as a target of 8 bits per channel stores it.
    void Quantise();
    // The w x h part from (left, top); another image written over this one at (left, top).
    tCpuImage Crop(int left, int top, int w, int h) const;
    void Paste(const tCpuImage& part, int left, int top);
};

int ColourChannel(uint32_t pixel, int channel); // 0 red, 1 green, 2 blue, 3 alpha

class PostPipelineTest : public PipelineTest
{
protected:
    using PipelineTest::PipelineTest;

    void SetUp() override;
    void TearDown() override;

    // The pipeline of that name (without extension), or null.
    cRenderPipeline* Instance(const std::string& name);
    // Opens a frame cleared to the colour with depth 1.
    void BeginFrame(uint32_t colour);
    // A rectangle of colour and depth in the open frame.
    void Fill(int left, int top, int right, int bottom, uint32_t colour, float depth = 0.5f);
    // Runs the pipeline over the open frame, closes it and returns its pixels.
    std::vector<uint32_t> ProcessAndEnd(cRenderPipeline* pipeline);
    // The same with the viewport set to the rectangle while the pipeline runs (the frame is drawn
    // over the whole target); the whole viewport again afterwards.
    std::vector<uint32_t> ProcessInViewportAndEnd(cRenderPipeline* pipeline,
                                                  const tRenderRect<float>& viewport);
    std::vector<uint32_t> EndFrame();
    // The pipeline over the frame drawScene opens and draws, in each of HostileViewports:
    // the frame stays as drawn, OpenGL reports no error, and the warning is logged once.
    void ExpectHostileViewportsSkipped(cRenderPipeline* pipeline, const std::function<void()>& drawScene,
                                       const std::string& warning);
    // Without the post-processing texture (for the tests of its absence).
    void DeletePostTexture();
    // Every pixel of level 0 of the post-processing texture.
    std::vector<uint32_t> ReadPostTexture();

    // Set by a derived constructor: the device is made again with an A8R8G8B8 back buffer.
    bool m_bFrameAlpha = false;
    int m_postTexture = -1;
    std::vector<cRenderPipeline*> m_instances;
};

// Hostile pipeline values picked at random from a seed: NaN, infinities, huge, tiny, zero and
// negative floats; the extreme and small ints.
class cHostileValues
{
public:
    explicit cHostileValues(unsigned seed) : m_random(seed) {}
    float Float();
    int Int();

private:
    std::mt19937 m_random;
};

// Viewports that no pipeline can work in on the test target: inverted, not numbers, larger than
// the target, partly outside it, too small.
std::vector<tRenderRect<float>> HostileViewports();

// The largest difference of a colour channel (red, green, blue) between two frames, and where.
struct tLargestDifference
{
    float difference = 0;
    int x = 0, y = 0, channel = 0;
};
tLargestDifference LargestDifference(const tCpuImage& expected, const std::vector<uint32_t>& pixels);
} // namespace test
