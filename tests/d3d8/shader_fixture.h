// Shader round trips: programs assembled from text, created on the device and drawn over the
// whole of an A8R8G8B8 target, whose pixels are read back and compared with values worked out
// on the CPU.
#pragma once

#include "d3d8_fixture.h"
#include "d3dx8/d3dx8.h"

#include <array>
#include <string>
#include <vector>

namespace test
{
using tVec4 = std::array<float, 4>;

// Every vertex of the drawn quad: a clip-space position (v0), two vectors (v1, v2), a colour
// (v3) and one coordinate pair (v4).
struct tShaderVertex
{
    float position[4];
    tVec4 a;
    tVec4 b;
    platform::D3DCOLOR colour;
    float u, v;
};
extern const platform::DWORD kShaderDeclaration[];

class ShaderTest : public D3D8Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The tokens of a program text; fails the test when it does not assemble.
    std::vector<platform::DWORD> Assemble(const std::string& text);
    platform::DWORD CreateVertexShader(const std::string& text);
    platform::DWORD CreatePixelShader(const std::string& text);
    void SetVertexConstants(platform::DWORD first, const std::vector<tVec4>& values);
    void SetPixelConstants(platform::DWORD first, const std::vector<tVec4>& values);
    // A 2 x 2 (or 1 x 1) A8R8G8B8 texture sampled with point filtering on a stage.
    void SetTexture(platform::DWORD stage, const std::vector<platform::D3DCOLOR>& texels,
                    platform::UINT size);

    // The quad over the whole target with the current shaders: a, b and colour on every
    // vertex, coordinates 0..1 from the top left.
    void DrawQuad(const tVec4& a, const tVec4& b, platform::D3DCOLOR colour = 0);
    std::vector<uint32_t> TargetPixels();
    uint32_t PixelAt(platform::UINT x, platform::UINT y) { return TargetPixels()[y * kSize + x]; }

    platform::IDirect3DTexture8* m_target = nullptr;
    platform::IDirect3DSurface8* m_targetSurface = nullptr;
    platform::IDirect3DTexture8* m_textures[4] = {};
};

// The A8R8G8B8 value a target stores for a colour (each channel clamped to 0..1).
uint32_t Packed(const tVec4& colour);
// Each channel within tolerance steps of 1/255.
::testing::AssertionResult ColourNear(uint32_t actual, const tVec4& expected, int tolerance = 2);
} // namespace test
