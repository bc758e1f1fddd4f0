// Shader scripts drawn on the Direct3D device with the pixels read back: texture deformations,
// the formats textures take from their files, and what a script refuses.
#include "render_dx_fixture.h"

#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"
#include "support/test_support.h"
#include "support/tga_bytes.h"
#include "support/vfs_fixture.h"

#include <string>

namespace
{
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kBlack = 0xFF000000u;

// A 4 x 4 texture whose two left columns are red and two right ones blue.
std::vector<unsigned> Halves()
{
    std::vector<unsigned> pixels;
    for (int y = 0; y < 4; ++y)
        for (unsigned colour : {kRed, kRed, kBlue, kBlue})
            pixels.push_back(colour);
    return pixels;
}

class ShaderScriptDraw : public test::VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        m_device.SetUp();
        if (!m_device.Ready()) GTEST_SKIP() << "no GL context";
        m_globals.emplace(m_device.Render());
        test::WriteWholeFile(dir.File("halves.tga"), test::EncodeTga(Halves(), 4, 4, {2, 32, 0x20}));
        Mount(dir.Path());
    }
    void TearDown() override
    {
        m_globals.reset();
        m_device.TearDown();
        VfsTest::TearDown();
    }

    // Defines the shader with one stage of the body and loads it.
    int Load(const std::string& name, const std::string& stage)
    {
        shaderManager->ExecuteBuffer(("function " + name + "() BeginShader(); BeginStage(); " + stage +
                                      " EndStage(); EndShader(); end")
                                         .c_str());
        return shaderManager->LoadShader(name.c_str());
    }

    // The shader drawn over the whole window with coordinates 0 to 1; row 32 read back.
    std::vector<uint32_t> DrawRow(int shader)
    {
        cRenderDX* dx = m_device.Render();
        EXPECT_EQ(dx->BeginFrame(kBlack), 1);
        dx->DrawSprite(tRenderRect<float>{0.0f, 0.0f, 64.0f, 64.0f},
                       tRenderRect<float>{0.0f, 0.0f, 1.0f, 1.0f}, shader, 0xFFFFFFFFu);
        dx->EndFrame();
        const std::vector<uint32_t> pixels = m_device.ReadBackBuffer();
        return {pixels.begin() + 32 * test::kWindowSize, pixels.begin() + 33 * test::kWindowSize};
    }

    test::cRenderDXDevice m_device;
    std::optional<test::cRenderGlobals> m_globals;
};

// Columns 12 and 44 sample texel coordinates 0.78 and 2.78, between two texels of one colour,
// so bilinear filtering keeps the colours pure.
TEST_F(ShaderScriptDraw, TextureDeformationsMoveTheTexelsOnScreen)
{
    const struct
    {
        const char* name;
        const char* stage;
        uint32_t column12, column44;
    } cases[] = {
        {"Plain", "Texture('halves.tga');", kRed, kBlue},
        {"Shifted", "Texture('halves.tga'); Translate(0.5, 0);", kBlue, kRed},
        // Half a turn about the centre mirrors u; about the origin it would clamp to the left edge.
        {"Turned", "Texture('halves.tga'); AddressMode(SHADER_CLAMP); Rotate(0.5, 0.5, 180);", kBlue, kRed},
        // A quarter of the width kept at its right edge: u becomes 0.75 + u / 4.
        {"Squeezed", "Texture('halves.tga'); AddressMode(SHADER_CLAMP); Scale(1, 0, 0.25, 1);", kBlue, kBlue},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int shader = Load(c.name, c.stage);
        ASSERT_GE(shader, 0);
        const std::vector<uint32_t> row = DrawRow(shader);
        EXPECT_EQ(row[12], c.column12);
        EXPECT_EQ(row[44], c.column44);
        shaderManager->DeleteShader(shader);
    }
}
} // namespace
