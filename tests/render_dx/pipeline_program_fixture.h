// Drawing one precompiled program alone on the bare device: a triangle of given vertex records
// into a 64 x 64 A8R8G8B8 target, read back, with a gradient texture that shows the coordinates a
// stage samples (red = u, green = v, in steps of 1/64).
#pragma once

#include "dx_fixture.h"

#include <array>
#include <cstring>
#include <vector>

namespace test
{
using tVec4 = std::array<float, 4>;

class ProgramTest : public DXDeviceTest
{
public:
    static constexpr int kSize = kWindowSize;

protected:
    void SetUp() override;
    void TearDown() override;
    // Drops the programs and textures of a case and sets the default states again.
    void Reset();

    // Creates the vertex shader and makes it current with its constants.
    void UseVertexShader(const platform::DWORD* declaration, const platform::DWORD* program,
                         const std::vector<tVec4>& constants, platform::DWORD first = 0);
    void UsePixelShader(const platform::DWORD* program, const std::vector<tVec4>& constants);
    // The stage shows the gradient at a coordinate set, divided by w when projected.
    void ShowCoordinates(platform::DWORD stage, platform::DWORD set, bool projected);
    // A texture of one colour on a stage, or the gradient.
    void SetFlatTexture(platform::DWORD stage, platform::D3DCOLOR colour);
    void SetGradientTexture(platform::DWORD stage, platform::DWORD alpha = 0xFF);
    // Pixels show the fog factor: white faded to black.
    void ShowFog();

    template <class Vertex> std::vector<uint32_t> Draw(const std::array<Vertex, 3>& triangle)
    {
        return DrawBytes(triangle.data(), sizeof(Vertex));
    }
    std::vector<uint32_t> DrawBytes(const void* vertices, platform::UINT stride);

private:
    void SetDefaultStates();
    void ReleasePrograms();
    void SetTexture(platform::DWORD stage, const std::vector<platform::D3DCOLOR>& texels,
                    platform::UINT size);

    platform::IDirect3DTexture8* m_target = nullptr;
    platform::IDirect3DSurface8* m_targetSurface = nullptr;
    platform::IDirect3DTexture8* m_textures[4] = {};
    platform::DWORD m_vertexShader = 0;
    platform::DWORD m_pixelShader = 0;
};

// The pixel of a clip-space position.
struct tPixel
{
    int x, y;
};
tPixel PixelOf(const tVec4& clip);
// The coordinate the gradient shows at a pixel: the centre of the texel sampled.
float GradientU(uint32_t pixel);
float GradientV(uint32_t pixel);
int Channel(uint32_t pixel, int shift);
} // namespace test
