// Drawing one precompiled program alone.
#include "pipeline_program_fixture.h"

#include "d3d8/surface_pixels.h"
#include "d3d8/texture_texels.h"

#include <cmath>

namespace test
{
using namespace platform;

namespace
{
constexpr DWORD kProjected = 256; // texture transform flags: divide by the last component
} // namespace

// Stops early when the base set-up leaves no device; ReleasePrograms makes the same check, so
// TearDown still runs cleanly through it.
void ProgramTest::SetUp()
{
    DXDeviceTest::SetUp();
    if (!m_device) return;
    ASSERT_EQ(m_device->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                      D3DPOOL_DEFAULT, &m_target),
              D3D_OK);
    ASSERT_EQ(m_target->GetSurfaceLevel(0, &m_targetSurface), D3D_OK);
    // No depth surface is attached, which is why the default states turn depth testing off and
    // DrawBytes clears colour alone.
    ASSERT_EQ(m_device->SetRenderTarget(m_targetSurface, nullptr), D3D_OK);
    SetDefaultStates();
}

// Puts back what ShowCoordinates and ShowFog change on stage 0, and the coordinate index and
// transform flags of all four stages, so one test can draw several programs in turn.
void ProgramTest::SetDefaultStates()
{
    m_device->SetRenderState(D3DRS_FOGENABLE, 0);
    for (DWORD stage = 0; stage < 4; ++stage)
    {
        m_device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
        m_device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    }
    // Lets a test list its triangle's vertices in either winding order.
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_LIGHTING, 0);
    m_device->SetRenderState(D3DRS_ZENABLE, 0);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

void ProgramTest::Reset()
{
    ReleasePrograms();
    SetDefaultStates();
}

// Unbinds everything before deleting it, so the device is not left with a deleted program
// selected. Both Reset and TearDown come here.
void ProgramTest::ReleasePrograms()
{
    if (!m_device) return;
    for (DWORD stage = 0; stage < 4; ++stage)
        m_device->SetTexture(stage, nullptr);
    // A plain vertex format code takes the place of the program handle, which makes the fixed
    // pipeline current.
    m_device->SetVertexShader(D3DFVF_XYZ);
    m_device->SetPixelShader(0);
    if (m_vertexShader) m_device->DeleteVertexShader(m_vertexShader);
    if (m_pixelShader) m_device->DeletePixelShader(m_pixelShader);
    // Zeroed handles and null textures make a second call harmless, as when TearDown follows
    // Reset.
    m_vertexShader = m_pixelShader = 0;
    for (IDirect3DTexture8*& texture : m_textures)
    {
        if (texture) texture->Release();
        texture = nullptr;
    }
}

void ProgramTest::TearDown()
{
    ReleasePrograms();
    if (m_targetSurface) m_targetSurface->Release();
    if (m_target) m_target->Release();
    DXDeviceTest::TearDown();
}

// The new handle overwrites m_vertexShader, so call Reset before loading another program or the
// earlier handle can no longer be deleted. Constants are counted in four-component registers,
// starting at first.
void ProgramTest::UseVertexShader(const DWORD* declaration, const DWORD* program,
                                  const std::vector<tVec4>& constants, DWORD first)
{
    ASSERT_EQ(m_device->CreateVertexShader(declaration, program, &m_vertexShader, 0), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(m_vertexShader), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShaderConstant(first, constants.data(), DWORD(constants.size())), D3D_OK);
}

void ProgramTest::UsePixelShader(const DWORD* program, const std::vector<tVec4>& constants)
{
    ASSERT_EQ(m_device->CreatePixelShader(program, &m_pixelShader), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShader(m_pixelShader), D3D_OK);
    if (!constants.empty())
    {
        ASSERT_EQ(m_device->SetPixelShaderConstant(0, constants.data(), DWORD(constants.size())), D3D_OK);
    }
}

void ProgramTest::SetTexture(DWORD stage, const std::vector<D3DCOLOR>& texels, UINT size)
{
    BindPointTexture(*m_device, stage, m_textures[stage], texels, size);
}

void ProgramTest::SetFlatTexture(DWORD stage, D3DCOLOR colour)
{
    SetTexture(stage, {colour}, 1);
}

// Writes each texel's own position into its colour: column in red, row in green. Column 10, row 1
// gives red 42 and green 6. The bytes hold up to index 63 (254); a larger kSize would spill into
// the neighbouring channel.
void ProgramTest::SetGradientTexture(DWORD stage, DWORD alpha)
{
    std::vector<D3DCOLOR> texels(size_t(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            texels[size_t(y) * kSize + x] = alpha << 24 | DWORD(x * 4 + 2) << 16 | DWORD(y * 4 + 2) << 8;
    SetTexture(stage, texels, kSize);
}

// Makes the drawn colour reveal the coordinates a vertex program wrote to the given set; GradientU
// and GradientV turn it back into numbers.
void ProgramTest::ShowCoordinates(DWORD stage, DWORD set, bool projected)
{
    SetGradientTexture(stage);
    m_device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, set);
    m_device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, projected ? kProjected : 0);
    m_device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

// White fading into black fog makes each colour channel equal the fog factor: 255 is unfogged, 0
// is fully fogged, and a factor of 0.5 reads about 128.
void ProgramTest::ShowFog()
{
    m_device->SetRenderState(D3DRS_FOGENABLE, 1);
    m_device->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
    m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
}

// Uses EXPECT because the ASSERT macros need a void function. Pixels the triangle misses keep the
// cleared value 0, alpha included.
std::vector<uint32_t> ProgramTest::DrawBytes(const void* vertices, UINT stride)
{
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0), D3D_OK);
    EXPECT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, stride), D3D_OK);
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
    return ReadSurfacePixels(*m_device, m_targetSurface);
}

// Divides by w, which must not be zero, then flips y because screen rows run downwards. Clip
// position (0, 0, 0, 1) lands on kSize / 2 both ways.
tPixel PixelOf(const tVec4& clip)
{
    const float x = clip[0] / clip[3], y = clip[1] / clip[3];
    // Pixel centres lie at whole screen coordinates.
    return {int(std::lround((x + 1) * 0.5f * ProgramTest::kSize)),
            int(std::lround((1 - y) * 0.5f * ProgramTest::kSize))};
}

int Channel(uint32_t pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}

// Inverts the red encoding of SetGradientTexture and returns the texel's centre: 42 becomes column
// 10, then 10.5 / kSize.
float GradientU(uint32_t pixel)
{
    return (float(Channel(pixel, 16) - 2) / 4 + 0.5f) / ProgramTest::kSize;
}

float GradientV(uint32_t pixel)
{
    return (float(Channel(pixel, 8) - 2) / 4 + 0.5f) / ProgramTest::kSize;
}
} // namespace test
