// Billboards through a test double of the level's flush (Lock, write, Unlock, Process): texture x
// colour where the texture's alpha is above 96, the device's fog, a second texture, and the
// batches, slots and devices that draw nothing. The decal pipeline only becomes current.
#include "pipeline_fixture.h"
#include "render/dx/pipelines/billboard_pipe_dx.h"
#include "render/dx/pipelines/billboard_rsd_dx.h"

#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"
#include "support/test_support.h"
#include "support/tga_bytes.h"

#include <cstring>
#include <vector>

namespace
{
using namespace platform;

constexpr uint32_t kBackground = 0xFF000000u;
// Each channel is 0x80, about one half, so every multiplication by it halves a colour.
constexpr uint32_t kGrey = 0xFF808080u;

struct tBillboardVertex
{
    float x, y, z;
    uint32_t colour;
    float u0, v0, u1, v1;
};
// Flush copies these structs as raw bytes, so the layout must match the batch's vertex: 12 bytes
// of position, 4 of colour and 16 of texture coordinates make 32.
static_assert(sizeof(tBillboardVertex) == cBillboardRSDDX::VERTEX_SIZE);

// The level's billboard flush: quads written into the locked batch, then drawn with the shader.
class cBillboardFlush
{
public:
    cBillboardFlush(cBillboardRSDDX& batch, int shader) : m_batch(batch), m_shader(shader) {}

    // A screen-aligned quad from (x0, y0) to (x1, y1) in clip space at depth z.
    void Quad(float x0, float y0, float x1, float y1, float z, uint32_t colour)
    {
        // The corners run round the quad from (x0, y0), and both coordinate sets are the same, so
        // a second texture is laid exactly over the first.
        m_vertices.push_back({x0, y0, z, colour, 0, 0, 0, 0});
        m_vertices.push_back({x1, y0, z, colour, 1, 0, 1, 0});
        m_vertices.push_back({x1, y1, z, colour, 1, 1, 1, 1});
        m_vertices.push_back({x0, y1, z, colour, 0, 1, 0, 1});
    }

    // Lock, write, Unlock with the count (all written vertices unless given), set the shader's
    // pipeline values and Process.
    int Flush(int slot = 0, int second = -1, int count = -1)
    {
        void* memory = nullptr;
        // A failed Lock must leave the pointer null. Unlock and Process still run afterwards,
        // which lets a test prove that such a batch draws nothing.
        if (m_batch.Lock(&memory))
            std::memcpy(memory, m_vertices.data(), m_vertices.size() * sizeof(tBillboardVertex));
        else
            EXPECT_EQ(memory, nullptr);
        // The count may differ from what was written: 6 with eight vertices copied tests a partial
        // quad, and one above the maximum tests the refusal.
        const int unlocked = m_batch.Unlock(count < 0 ? int(m_vertices.size()) : count);
        cShader* shader = shaderManager->GetShader(m_shader);
        // Both values are written at every flush, so a slot or second texture from an earlier
        // flush cannot carry over to this one.
        shader->SetRenderPipelineValue(cPipelineInterfaceBillboardDX::TEXTURE_SLOT, slot);
        shader->SetRenderPipelineValue(cPipelineInterfaceBillboardDX::SECOND_TEXTURE, second);
        shader->GetRenderPipeline()->Process(&m_batch, &shader->GetState(),
                                             shader->GetRenderPipelineScriptParam(),
                                             shader->GetRenderPipelineParam());
        // Unlock's answer is 1 for an accepted count and 0 for a refused one. It does not tell
        // whether anything was drawn.
        return unlocked;
    }

private:
    cBillboardRSDDX& m_batch;
    int m_shader;
    std::vector<tBillboardVertex> m_vertices;
};

// A 4 x 4 image: the left half opaque red, the right half green with alpha 64.
std::vector<unsigned> Image()
{
    std::vector<unsigned> pixels;
    // All four rows are alike, so the image's vertical direction does not matter. Alpha 255 passes
    // the test at 96 and alpha 64 fails it.
    for (int y = 0; y < 4; ++y)
        for (unsigned colour : {0xFFFF0000u, 0xFFFF0000u, 0x4000FF00u, 0x4000FF00u})
            pixels.push_back(colour);
    return pixels;
}

class BillboardPipeline : public test::PipelineTest
{
protected:
    using PipelineTest::PipelineTest;

    void SetUp() override
    {
        PipelineTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to stop by
        // itself.
        if (IsSkipped()) return;
        test::WriteWholeFile(dir.File("billboards.tga"), test::EncodeTga(Image(), 4, 4, {2, 32, 0x28}));
        Mount(dir.Path());
        m_shader = LoadShader("Billboards", "BeginPipeline('BillboardPipe'); BeginStage(); "
                                            "Texture('billboards.tga'); EndStage(); EndPipeline();");
        ASSERT_GE(m_shader, 0);
        // The script asks for 'BillboardPipe' and gets the pipeline registered with the DX
        // extension. The static casts and value offsets used later rely on that class.
        ASSERT_STREQ(shaderManager->GetShader(m_shader)->GetRenderPipeline()->GetName(), "BillboardPipeDX");
        m_batch = static_cast<cBillboardRSDDX*>(m_streams.InstanceStreamData("BillboardRSDDX"));
        ASSERT_NE(m_batch, nullptr);
    }
    void TearDown() override
    {
        // The index is still -1 when SetUp skipped or the load failed, and then there is nothing
        // to release.
        if (m_shader >= 0) ReleaseShader(m_shader);
        PipelineTest::TearDown();
    }

    // The frame of one flush of the quads over an identity view and projection.
    template <class Write> std::vector<uint32_t> Frame(Write write)
    {
        EXPECT_EQ(Render()->BeginFrame(kBackground), 1);
        // With both matrices at identity, the positions given to Quad are clip-space positions.
        Render()->SetView(i4x4);
        Render()->SetProj(i4x4);
        // A new flush object for each frame starts without vertices; Flush does not clear them, so
        // a reused one would write its old quads again.
        cBillboardFlush flush(*m_batch, m_shader);
        write(flush);
        Render()->EndFrame();
        return m_device.ReadBackBuffer();
    }
    // The top left quarter of the window covered by one quad.
    std::vector<uint32_t> QuarterFrame(int slot = 0, int second = -1)
    {
        return Frame(
            [&](cBillboardFlush& flush)
            {
                // Depth 0.5 lies midway in the fog range 0 to 1 that the fog test sets up.
                flush.Quad(-1, 1, 0, 0, 0.5f, kGrey);
                EXPECT_EQ(flush.Flush(slot, second), 1);
            });
    }

    int m_shader = -1;
    cBillboardRSDDX* m_batch = nullptr;
};

uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
{
    // The pixels are stored row by row, so pixel (8, 16) is at 16 * kWindowSize + 8.
    return pixels[size_t(y) * test::kWindowSize + x];
}

::testing::AssertionResult Near(uint32_t actual, uint32_t expected)
{
    // Compares blue, green and red at shifts 0, 8 and 16 and ignores alpha. A difference of up to
    // 2 per channel is allowed for rounding.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 2)
            return ::testing::AssertionFailure() << std::hex << actual << " is not " << expected;
    return ::testing::AssertionSuccess();
}

TEST_F(BillboardPipeline, DrawsTextureTimesColourWhereItsAlphaIsAbove96)
{
    const std::vector<uint32_t> pixels = QuarterFrame();
    // Pixel x 8 falls in the red half of the image, x 24 in the green half and x 40 beyond the
    // quad. Red gives 255 * 128 / 255 = 128, or 0x80.
    EXPECT_TRUE(Near(At(pixels, 8, 16), 0xFF800000u)) << "red x grey";
    EXPECT_EQ(At(pixels, 24, 16), kBackground) << "alpha 64 is tested away";
    EXPECT_EQ(At(pixels, 40, 16), kBackground) << "outside the quad";
    EXPECT_EQ(At(pixels, 8, 40), kBackground);
}

TEST_F(BillboardPipeline, FogAndASecondTextureChangeTheColour)
{
    test::WriteWholeFile(dir.File("second.tga"), test::EncodeTga({kGrey}, 1, 1, {2, 32, 0x28}));
    const int second = textureManager->LoadTexture("second.tga");
    ASSERT_GE(second, 0);
    // The second grey halves the red again: 128 * 128 / 255 is about 64, or 0x40.
    EXPECT_TRUE(Near(At(QuarterFrame(0, second), 8, 16), 0xFF400000u)) << "red x grey x grey";
    EXPECT_TRUE(Near(At(QuarterFrame(0, 0x7FFFFF), 8, 16), 0xFF800000u)) << "no such texture: stage 1 off";

    // Linear fog over depth 0 to 1 halves the colour towards blue at depth 0.5.
    Render()->EnableFog(0xFF0000FFu, 0.0f, 1.0f);
    // Half of red 0x80 leaves 0x40, and half of the fog's blue 0xFF adds 0x7F.
    EXPECT_TRUE(Near(At(QuarterFrame(), 8, 16), 0xFF40007Fu));
    Render()->DisableFog();
    textureManager->DeleteTexture(second);
}

// Drawn triangles are counted once, by the device.
TEST_F(BillboardPipeline, OnlyWholeQuadsOfTheCountAreDrawnAndCounted)
{
    const struct
    {
        int count;
        // Whether the quad at the lower right is expected to appear; six vertices complete just
        // the first one.
        bool secondQuad;
    } cases[] = {{8, true}, {6, false}, {4, false}};
    for (const auto& c : cases)
    {
        // No case expects -1, so the check fails if the callback never runs.
        int triangles = -1;
        const std::vector<uint32_t> pixels = Frame(
            [&](cBillboardFlush& flush)
            {
                flush.Quad(-1, 1, 0, 0, 0.5f, kGrey);
                flush.Quad(0, 0, 1, -1, 0.5f, kGrey);
                const int before = cRender::GetTriangleCount();
                EXPECT_EQ(flush.Flush(0, -1, c.count), 1);
                triangles = cRender::GetTriangleCount() - before;
            });
        // The division comes first and drops a partial quad: 8 vertices give 12 indices and 4
        // triangles, while 6 and 4 both give 6 indices and 2 triangles.
        EXPECT_EQ(m_batch->GetIndexCount(), c.count / 4 * 6);
        EXPECT_EQ(triangles, c.count / 4 * 2) << c.count;
        EXPECT_TRUE(Near(At(pixels, 8, 16), 0xFF800000u)) << c.count;
        // Pixel (40, 48) lies in the red half of the second quad, so it shows whether that quad
        // was drawn.
        EXPECT_EQ(At(pixels, 40, 48) != kBackground, c.secondQuad) << c.count;
    }
}

TEST_F(BillboardPipeline, RefusedBatchesSlotsAndClassesDrawNothing)
{
    test::LogCapture log;
    // A slot beyond the shader's one texture.
    EXPECT_EQ(At(QuarterFrame(3), 8, 16), kBackground);
    // More vertices than the buffer holds.
    std::vector<uint32_t> pixels = Frame(
        [&](cBillboardFlush& flush)
        {
            flush.Quad(-1, 1, 0, 0, 0.5f, kGrey);
            // Just the quad's four vertices are copied, so the oversized count reaches Unlock
            // without writing past the buffer. The logged 2049 is the maximum of 2048 plus one.
            EXPECT_EQ(flush.Flush(0, -1, cBillboardRSDDX::MAX_VERTICES + 1), 0);
        });
    EXPECT_EQ(At(pixels, 8, 16), kBackground);
    EXPECT_NE(log.Text().find("Billboard batch of 2049 vertices refused"), std::string::npos) << log.Text();

    // Geometry of another class handed to the pipeline.
    cRSD* other = m_streams.InstanceStreamData("GenericRSD");
    // Process is called directly because Flush works on a cBillboardRSDDX alone.
    cShader* shader = shaderManager->GetShader(m_shader);
    EXPECT_EQ(Render()->BeginFrame(kBackground), 1);
    shader->GetRenderPipeline()->Process(other, &shader->GetState(), shader->GetRenderPipelineScriptParam(),
                                         shader->GetRenderPipelineParam());
    Render()->EndFrame();
    EXPECT_EQ(At(m_device.ReadBackBuffer(), 8, 16), kBackground);
    m_streams.DeleteStreamData(other);

    // Without its buffers a batch cannot be locked: the caller gets 0 and null and draws nothing.
    m_batch->DestroyPlatformData();
    // Starts as a non-null address, so the null seen below must have been written by Lock.
    void* memory = &memory;
    EXPECT_EQ(m_batch->Lock(&memory), 0);
    EXPECT_EQ(memory, nullptr);
    // QuarterFrame still expects 1 from Unlock although Lock failed; the background pixel is what
    // shows that nothing was drawn.
    EXPECT_EQ(At(QuarterFrame(), 8, 16), kBackground);
}

TEST_F(BillboardPipeline, DrawsTheSamePixelsAfterADeviceReset)
{
    const std::vector<uint32_t> before = QuarterFrame();
    // The shader and batch made in SetUp are kept across the reset, so the second frame shows that
    // they work again without being reloaded.
    ResetDeviceData();
    EXPECT_EQ(QuarterFrame(), before);
}

class BillboardOneStage : public BillboardPipeline
{
protected:
    // The filter caps the device at one texture stage, and the test asserts the reported
    // capability first, so that the empty frame is not put down to something else.
    BillboardOneStage() : BillboardPipeline(platform::d3d8::tCapsFilter{1}) {}
};

TEST_F(BillboardOneStage, ADeviceWithOneStageDrawsNoBillboards)
{
    ASSERT_EQ(render->GetCapability().word[RENDER_CAP_MAX_STAGES], 1);
    EXPECT_EQ(At(QuarterFrame(), 8, 16), kBackground);
}

class DecalPipeline : public test::PipelineTest
{
};

TEST_F(DecalPipeline, BecomesCurrentAndDrawsNothing)
{
    test::WriteWholeFile(dir.File("mark.tga"), test::EncodeTga(Image(), 4, 4, {2, 32, 0x28}));
    Mount(dir.Path());
    const int shader = LoadShader(
        "Decals", "BeginPipeline('Decal'); BeginStage(); Texture('mark.tga'); EndStage(); EndPipeline();");
    ASSERT_GE(shader, 0);
    cShader* decal = shaderManager->GetShader(shader);
    auto* pipeline = dynamic_cast<cRenderGeometryPipeline*>(decal->GetRenderPipeline());
    ASSERT_NE(pipeline, nullptr);
    EXPECT_STREQ(pipeline->GetName(), "DecalDX");
    // The pipeline lists no stream data class, which fits the null geometry passed to ProcessDecal
    // below.
    EXPECT_EQ(pipeline->GetNumSupportedStreamDataType(), 0);

    EXPECT_EQ(Render()->BeginFrame(kBackground), 1);
    pipeline->ProcessDecal(nullptr, &decal->GetState(), decal->GetRenderPipelineScriptParam(),
                           decal->GetRenderPipelineParam());
    // Asked before EndFrame, while the pipeline just processed should still be the current one.
    EXPECT_EQ(render->GetPipeline(), pipeline);
    Render()->EndFrame();
    for (uint32_t pixel : m_device.ReadBackBuffer())
        ASSERT_EQ(pixel, kBackground);
    ReleaseShader(shader);
}

// The back end's classes sit in the registries in the order of the tables.
TEST(PipelineRegistrations, FollowTheTables)
{
    const char* pipelines[] = {"GenericPipeline", "BillboardPipeDX", "DecalDX"};
    const char* streams[] = {"GenericRSD", "RSDGeometry", "BillboardRSDDX"};
    // Returns the index of the first record with this name, or -1 if there is none.
    auto position = [](const char* name, bool pipeline)
    {
        const int count = pipeline ? cRenderPipelineReplicator::GetNumPipelineReplicators()
                                   : cRenderPipelineReplicator::GetNumStreamReplicators();
        for (int i = 0; i < count; ++i)
        {
            cRenderPipelineReplicator* record = pipeline ? cRenderPipelineReplicator::GetPipelineReplicator(i)
                                                         : cRenderPipelineReplicator::GetStreamReplicator(i);
            if (std::strcmp(record->GetName(), name) == 0) return i;
        }
        return -1;
    };
    // Neighbours in the list are compared by position, so other records may stand between them. A
    // name missing after the first yields -1, which no position is below, and so fails as well.
    for (size_t i = 1; i < std::size(pipelines); ++i)
        EXPECT_LT(position(pipelines[i - 1], true), position(pipelines[i], true)) << pipelines[i];
    for (size_t i = 1; i < std::size(streams); ++i)
        EXPECT_LT(position(streams[i - 1], false), position(streams[i], false)) << streams[i];
    EXPECT_GE(position("DecalDX", true), 0);
    EXPECT_GE(position("BillboardRSDDX", false), 0);
}
} // namespace
