// Shader scripts drawn on the Direct3D device with the pixels read back: texture deformations,
// the formats textures take from their files, and what a script refuses.
#include "render_dx/render_dx_fixture.h"

#include "d3dx8/d3dx8.h"

#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"
#include "support/test_support.h"
#include "support/tga_bytes.h"
#include "support/vfs_fixture.h"

#include <string>

namespace
{
using namespace platform;

constexpr uint32_t kTexelRed = 0xFFFF0000u;
constexpr uint32_t kTexelBlue = 0xFF0000FFu;
constexpr uint32_t kBlack = 0xFF000000u;

// A 4 x 4 texture whose two left columns are red and two right ones blue.
std::vector<unsigned> Halves()
{
    std::vector<unsigned> pixels;
    for (int y = 0; y < 4; ++y)
        for (unsigned colour : {kTexelRed, kTexelRed, kTexelBlue, kTexelBlue})
            pixels.push_back(colour);
    return pixels;
}

class ShaderScriptDraw : public test::RenderDXFilesTest
{
protected:
    void SetUp() override
    {
        RenderDXFilesTest::SetUp();
        if (IsSkipped()) return;
        test::WriteWholeFile(dir.File("halves.tga"), test::EncodeTga(Halves(), 4, 4, {2, 32, 0x20}));
        Mount(dir.Path());
    }

    // Defines the shader with the body between BeginShader and EndShader and loads it.
    int Load(const std::string& name, const std::string& body)
    {
        shaderManager->ExecuteBuffer(
            ("function " + name + "() BeginShader(); " + body + " EndShader(); end").c_str());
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
};

// Columns 12 and 44 sample texel coordinates 0.78 and 2.78, between two texels of one colour,
// so bilinear filtering keeps the colours pure.
TEST_F(ShaderScriptDraw, TextureDeformationsMoveTheTexelsOnScreen)
{
    const struct
    {
        const char* name;
        const char* body;
        uint32_t column12, column44;
    } cases[] = {
        {"Plain", "BeginStage(); Texture('halves.tga'); EndStage();", kTexelRed, kTexelBlue},
        {"Shifted", "BeginStage(); Texture('halves.tga'); Translate(0.5, 0); EndStage();", kTexelBlue,
         kTexelRed},
        // Half a turn about the centre mirrors u; about the origin it would clamp to the left edge.
        {"Turned",
         "BeginStage(); Texture('halves.tga'); AddressMode(SHADER_CLAMP); Rotate(0.5, 0.5, 180); EndStage();",
         kTexelBlue, kTexelRed},
        // A quarter of the width kept at its right edge: u becomes 0.75 + u / 4.
        {"Squeezed",
         "BeginStage(); Texture('halves.tga'); AddressMode(SHADER_CLAMP); Scale(1, 0, 0.25, 1); EndStage();",
         kTexelBlue, kTexelBlue},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int shader = Load(c.name, c.body);
        ASSERT_GE(shader, 0);
        const std::vector<uint32_t> row = DrawRow(shader);
        EXPECT_EQ(row[12], c.column12);
        EXPECT_EQ(row[44], c.column44);
        shaderManager->DeleteShader(shader);
    }
}

// A TGA reports the 32-bit format it decodes to, with alpha only where the file has it.
TEST_F(ShaderScriptDraw, TgaFilesReportTheFormatTheyStore)
{
    const struct
    {
        test::TgaMode mode;
        D3DFORMAT format;
    } cases[] = {
        {{2, 32, 0x28}, D3DFMT_A8R8G8B8},  {{2, 32, 0x20}, D3DFMT_A8R8G8B8}, {{2, 24, 0x20}, D3DFMT_X8R8G8B8},
        {{10, 24, 0x00}, D3DFMT_X8R8G8B8}, {{2, 16, 0x21}, D3DFMT_A8R8G8B8}, {{2, 16, 0x20}, D3DFMT_X8R8G8B8},
        {{2, 15, 0x20}, D3DFMT_X8R8G8B8},  {{3, 8, 0x20}, D3DFMT_X8R8G8B8},  {{1, 24, 0x20}, D3DFMT_X8R8G8B8},
        {{9, 32, 0x28}, D3DFMT_A8R8G8B8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(test::Describe(c.mode));
        const std::string bytes = test::EncodeTga(Halves(), 4, 4, c.mode);
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(bytes.data(), UINT(bytes.size()), &info), D3D_OK);
        EXPECT_EQ(info.Format, c.format);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_TGA);
    }
}

// A blended shader gains the alpha-texture bit from a 32-bit file only; both draw their texels.
TEST_F(ShaderScriptDraw, OnlyATextureWithAlphaMarksABlendedShader)
{
    test::WriteWholeFile(dir.File("opaque.tga"), test::EncodeTga(Halves(), 4, 4, {2, 24, 0x20}));
    const struct
    {
        const char* name;
        const char* file;
        unsigned blend;
    } cases[] = {
        {"Opaque", "OPAQUE.TGA", SHADER_BLENDS_FRAME},
        {"WithAlpha", "HALVES.TGA", SHADER_BLENDS_FRAME | SHADER_BLENDS_ALPHA_TEXTURE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int shader = Load(c.name, std::string("BeginStage(); Texture('") + c.file +
                                            "'); EndStage(); BeginBlend(SHADER_BLEND); EndBlend();");
        ASSERT_GE(shader, 0);
        EXPECT_EQ(shaderManager->GetShader(shader)->GetBlend(), c.blend);
        const int texture = textureManager->GetTextureIndex(c.file);
        ASSERT_GE(texture, 0);
        EXPECT_EQ((textureManager->GetTexture(texture)->GetFlags() & TEXTURE_ALPHA) != 0,
                  (c.blend & SHADER_BLENDS_ALPHA_TEXTURE) != 0);
        const std::vector<uint32_t> row = DrawRow(shader);
        EXPECT_EQ(row[12], kTexelRed);
        EXPECT_EQ(row[44], kTexelBlue);
        shaderManager->DeleteShader(shader);
    }
}

// The stages of a pipeline block whose name is refused go with it: they do not fall into the
// shader's own pass and draw there.
TEST_F(ShaderScriptDraw, ARefusedPipelineDrawsNoneOfItsStages)
{
    const std::string white =
        "BeginStage(); MaterialDiffuse(1, 1, 1, 1); ColorGen(SHADER_CUSTOM); EndStage();";
    const int shader =
        Load("LongPipeline", "BeginPipeline('" + std::string(200, 'P') + "'); " + white + " EndPipeline();");
    EXPECT_NE(
        log.Text().find("'Pipeline name too long' in function 'BeginPipeline'() from shader 'LongPipeline'"),
        std::string::npos)
        << log.Text();
    ASSERT_GE(shader, 0) << "the shader itself loads, without passes";
    EXPECT_EQ(shaderManager->GetShader(shader)->GetNumPasses(), 0);
    EXPECT_EQ(DrawRow(shader)[32], kBlack);
    shaderManager->DeleteShader(shader);
}

// A void texture beyond the device's largest is refused by the script, not made at the largest
// size; one within it is made at its size.
TEST_F(ShaderScriptDraw, AVoidTextureBeyondTheDeviceMaximumIsRefused)
{
    const int maxWidth = render->GetCapability().word[RENDER_CAP_TEXTURE_MAX_WIDTH];
    const int maxHeight = render->GetCapability().word[RENDER_CAP_TEXTURE_MAX_HEIGHT];
    ASSERT_GT(maxWidth, 0);
    const struct
    {
        int width, height;
        bool made;
    } cases[] = {{2 * maxWidth, 16, false}, {16, maxHeight + 1, false}, {64, 32, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        log.Clear();
        const int shader = Load("Void", "BeginStage(); VoidTexture(" + std::to_string(c.width) + ", " +
                                            std::to_string(c.height) + "); EndStage();");
        ASSERT_GE(shader, 0);
        EXPECT_EQ(textureManager->GetTexturesCount(), c.made ? 1 : 0);
        EXPECT_EQ(log.Text().find("'Texture size beyond the device maximum' in function 'VoidTexture'") !=
                      std::string::npos,
                  !c.made)
            << log.Text();
        if (c.made)
        {
            cTexture* texture = textureManager->GetTexture(0);
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->GetWidth(), c.width);
            EXPECT_EQ(texture->GetHeight(), c.height);
        }
        shaderManager->DeleteShader(shader);
        EXPECT_EQ(textureManager->GetTexturesCount(), 0);
    }
}
} // namespace
