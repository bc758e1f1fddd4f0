// A windowed device on a hidden 64 x 64 window, with helpers that draw screen-space quads and
// read target pixels back through an image surface.
#pragma once

#include "d3d8/d3d8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace test
{
// A pre-transformed vertex with a colour and one coordinate pair.
struct tScreenVertex
{
    float x, y, z, rhw;
    platform::D3DCOLOR colour;
    float u, v;
};
constexpr platform::DWORD kScreenFvf =
    platform::D3DFVF_XYZRHW | platform::D3DFVF_DIFFUSE | platform::D3DFVF_TEX1;
// Opaque colours the drawing tests clear to and draw with.
constexpr platform::D3DCOLOR kBlack = 0xFF000000;
constexpr platform::D3DCOLOR kRed = 0xFFFF0000;
constexpr platform::D3DCOLOR kGreen = 0xFF00FF00;
constexpr platform::D3DCOLOR kBlue = 0xFF0000FF;

class D3D8Test : public ::testing::Test
{
protected:
    static constexpr platform::UINT kSize = 64;

    void SetUp() override;
    void TearDown() override;

    // Creates the device (again) with these parameters changed from the fixture's defaults.
    platform::HRESULT CreateDevice(platform::D3DFORMAT depthFormat = platform::D3DFMT_D24S8);

    // Every pixel of a colour surface (A8R8G8B8 or X8R8G8B8), rows top first; X8 pixels read
    // with alpha 0xFF.
    std::vector<uint32_t> ReadPixels(platform::IDirect3DSurface8* surface);
    std::vector<uint32_t> ReadBackBuffer();
    // A quad covering left <= x < right, top <= y < bottom in screen space, coordinates 0..1.
    void DrawQuad(float left, float top, float right, float bottom, platform::D3DCOLOR colour,
                  float z = 0.0f);

    tWindowHandle m_window = nullptr;
    platform::IDirect3D8* m_d3d = nullptr;
    platform::IDirect3DDevice8* m_device = nullptr;
};

// Pixels covered (non-zero RGB) as text rows of '#' and '.', for readable failures.
std::vector<std::string> CoverageRows(const std::vector<uint32_t>& pixels, platform::UINT width,
                                      platform::UINT left, platform::UINT top, platform::UINT columns,
                                      platform::UINT rows);
} // namespace test
