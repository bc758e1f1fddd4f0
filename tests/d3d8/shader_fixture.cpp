// Shader round-trip fixture.
#include "shader_fixture.h"

#include "d3d8/texture_texels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace test
{
using namespace platform;

// Takes shader source through assembly, creation and drawing, and returns the pixels it produced.
// SetUp redirects drawing to a texture of its own; tests then create shaders from text, set
// constants and textures, draw one quad over the target and read it back. ColourNear compares such
// a pixel with four float channels by way of Packed. The declaration here is shared by all vertex
// shaders made by the fixture and must match tShaderVertex member for member: three four-float
// vectors, a packed colour and a coordinate pair in v0 to v4.
const DWORD kShaderDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT4),
    D3DVSD_REG(1, D3DVSDT_FLOAT4),
    D3DVSD_REG(2, D3DVSDT_FLOAT4),
    D3DVSD_REG(3, D3DVSDT_D3DCOLOR),
    D3DVSD_REG(4, D3DVSDT_FLOAT2),
    D3DVSD_END(),
};

void ShaderTest::SetUp()
{
    D3D8Test::SetUp();
    ASSERT_EQ(m_device->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                      D3DPOOL_DEFAULT, &m_target),
              D3D_OK);
    ASSERT_EQ(m_target->GetSurfaceLevel(0, &m_targetSurface), D3D_OK);
    // No depth surface is bound, so depth cannot reject any pixel of the quad.
    ASSERT_EQ(m_device->SetRenderTarget(m_targetSurface, nullptr), D3D_OK);
    // Cleared to zero alpha as well, so a pixel that was not drawn differs from an opaque black
    // one.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0), D3D_OK);
    // The shader under test decides the positions and so the winding, and culling must not drop a
    // triangle because of it.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
    // Without a pixel shader the pixels take the vertex shader's diffuse colour.
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), D3D_OK);
    // Selecting the first argument copies the diffuse colour as it is, with no texture mixed in.
    // Alpha gets the same treatment below, so all four channels can be compared.
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE), D3D_OK);
}

void ShaderTest::TearDown()
{
    // The device pointer may be null if the base SetUp did not get as far as creating it.
    if (m_device)
    {
        for (DWORD stage = 0; stage < 4; ++stage)
            m_device->SetTexture(stage, nullptr);
    }
    // Slots of stages that no test filled are null.
    for (IDirect3DTexture8* texture : m_textures)
        if (texture) texture->Release();
    if (m_targetSurface) m_targetSurface->Release();
    if (m_target) m_target->Release();
    D3D8Test::TearDown();
}

std::vector<DWORD> ShaderTest::Assemble(const std::string& text)
{
    ID3DXBuffer* tokens = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The assembler hands over up to two buffers, each owned by this function and released below.
    const HRESULT result = D3DXAssembleShader(text.data(), UINT(text.size()), 0, nullptr, &tokens, &errors);
    // On failure the log shows the assembler's message and the source, since many shaders can pass
    // through this one line.
    EXPECT_EQ(result, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "") << "\n"
                              << text;
    if (errors) errors->Release();
    // Without tokens an empty stream is returned, and the failure is already recorded above.
    if (!tokens) return {};
    const auto* first = static_cast<const DWORD*>(tokens->GetBufferPointer());
    // The buffer size is in bytes, so it is divided into DWORDs. The tokens are copied because the
    // buffer is released next.
    std::vector<DWORD> stream(first, first + tokens->GetBufferSize() / sizeof(DWORD));
    tokens->Release();
    return stream;
}

DWORD ShaderTest::CreateVertexShader(const std::string& text)
{
    const std::vector<DWORD> tokens = Assemble(text);
    DWORD handle = 0;
    // The handle stays 0 if creation fails, and the source text is logged to identify the shader.
    EXPECT_EQ(m_device->CreateVertexShader(kShaderDeclaration, tokens.data(), &handle, 0), D3D_OK) << text;
    return handle;
}

DWORD ShaderTest::CreatePixelShader(const std::string& text)
{
    const std::vector<DWORD> tokens = Assemble(text);
    DWORD handle = 0;
    EXPECT_EQ(m_device->CreatePixelShader(tokens.data(), &handle), D3D_OK) << text;
    return handle;
}

void ShaderTest::SetVertexConstants(DWORD first, const std::vector<tVec4>& values)
{
    // The count is in registers of four floats, not in floats: two values with first = 4 fill c4
    // and c5.
    ASSERT_EQ(m_device->SetVertexShaderConstant(first, values.data(), DWORD(values.size())), D3D_OK);
}

void ShaderTest::SetPixelConstants(DWORD first, const std::vector<tVec4>& values)
{
    ASSERT_EQ(m_device->SetPixelShaderConstant(first, values.data(), DWORD(values.size())), D3D_OK);
}

void ShaderTest::SetTexture(DWORD stage, const std::vector<D3DCOLOR>& texels, UINT size)
{
    // The stage indexes m_textures directly, so it must lie within that array. The texture is kept
    // in the slot, and TearDown releases it.
    BindPointTexture(*m_device, stage, m_textures[stage], texels, size);
}

void ShaderTest::DrawQuad(const tVec4& a, const tVec4& b, D3DCOLOR colour)
{
    // The corners at -1 and 1 with w = 1 span the whole target when the vertex shader passes the
    // position through. a, b and colour are equal at all corners and so stay constant over the
    // quad; only the texture coordinates vary.
    const tShaderVertex quad[4] = {{{-1, 1, 0.5f, 1}, a, b, colour, 0, 0},
                                   {{1, 1, 0.5f, 1}, a, b, colour, 1, 0},
                                   {{-1, -1, 0.5f, 1}, a, b, colour, 0, 1},
                                   {{1, -1, 0.5f, 1}, a, b, colour, 1, 1}};
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tShaderVertex)), D3D_OK);
}

std::vector<uint32_t> ShaderTest::TargetPixels()
{
    return ReadPixels(m_targetSurface);
}

uint32_t Packed(const tVec4& colour)
{
    // Values are clamped before scaling, so -0.2 gives 0 and 1.5 gives 255. Rounding is to the
    // nearest step: 0.5 * 255 = 127.5 becomes 128.
    auto byte = [](float value) { return uint32_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    // The input is ordered red, green, blue, alpha, while the pixel has alpha on top: {1, 0.5, 0,
    // 1} becomes 0xFFFF8000.
    return byte(colour[3]) << 24 | byte(colour[0]) << 16 | byte(colour[1]) << 8 | byte(colour[2]);
}

::testing::AssertionResult ColourNear(uint32_t actual, const tVec4& expected, int tolerance)
{
    const uint32_t wanted = Packed(expected);
    // Each byte is compared alone, alpha included, and as a signed int so that a negative
    // difference does not wrap. 0x7F against 0x80 passes with a tolerance of 1. The first channel
    // that is too far off ends the check, and the message shows both whole pixels.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((actual >> shift) & 0xFF) - int((wanted >> shift) & 0xFF)) > tolerance)
        {
            char text[64];
            std::snprintf(text, sizeof text, "pixel %08X, expected %08X", actual, wanted);
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}
} // namespace test
