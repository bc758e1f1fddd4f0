// Sprites drawn on the headless device and read back: texels land on pixels one for one at
// scale 1, scaled and cut quads cover the pixels they should with the colour multiplied in,
// and the device's states are back as they were after End.
#include "d3d8_fixture.h"
#include "d3dx8/d3dx8.h"
#include "image_test_support.h"
#include "texture_texels.h"

#include <cstring>

namespace test
{
namespace
{
using namespace platform;

class SpriteTest : public D3D8Test
{
protected:
    void SetUp() override
    {
        D3D8Test::SetUp();
        ASSERT_EQ(D3DXCreateSprite(m_device, &m_sprite), D3D_OK);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0),
                  D3D_OK);
    }
    void TearDown() override
    {
        if (m_sprite) m_sprite->Release();
        if (m_texture) m_texture->Release();
        D3D8Test::TearDown();
    }

    // A managed A8R8G8B8 texture holding the texels, rows top first.
    void MakeTexture(const std::vector<uint32_t>& texels, UINT width, UINT height)
    {
        ASSERT_EQ(
            D3DXCreateTexture(m_device, width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_texture),
            D3D_OK);
        ASSERT_NO_FATAL_FAILURE(WriteTextureRows(*m_texture, texels, width, height));
    }

    static constexpr D3DCOLOR kBackground = 0xFF102030;
    ID3DXSprite* m_sprite = nullptr;
    IDirect3DTexture8* m_texture = nullptr;
};

TEST_F(SpriteTest, TexelsLandOnPixelsOneForOne)
{
    const std::vector<uint32_t> texels = PatternTexels(5 * 3);
    MakeTexture(texels, 5, 3);
    const D3DXVECTOR2 at{10.0f, 20.0f};
    ASSERT_EQ(m_sprite->Draw(m_texture, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFF), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    for (UINT y = 19; y < 24; ++y)
        for (UINT x = 9; x < 16; ++x)
        {
            const bool inside = x >= 10 && x < 15 && y >= 20 && y < 23;
            const uint32_t expected = inside ? texels[(y - 20) * 5 + x - 10] : kBackground;
            EXPECT_EQ(pixels[y * kSize + x], expected) << x << "," << y;
        }
}

TEST_F(SpriteTest, ScaledSourceRectanglesCoverTheirPixelsWithTheColourMultipliedIn)
{
    // Left half opaque white, right half half-transparent white; the sprite shows the middle
    // two columns, three times as wide and twice as high, tinted half green.
    std::vector<uint32_t> texels(4 * 2, 0xFFFFFFFF);
    for (UINT y = 0; y < 2; ++y)
        texels[y * 4 + 2] = texels[y * 4 + 3] = 0x80FFFFFF;
    MakeTexture(texels, 4, 2);
    const tRect middle{1, 0, 3, 2};
    const D3DXVECTOR2 scale{3.0f, 2.0f}, at{4.0f, 8.0f};
    m_sprite->Begin();
    ASSERT_EQ(m_sprite->Draw(m_texture, &middle, &scale, nullptr, 0.0f, &at, 0xFF008000), D3D_OK);
    m_sprite->End();
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    std::vector<std::string> drawn;
    for (UINT y = 7; y < 13; ++y)
    {
        std::string row;
        for (UINT x = 3; x < 11; ++x)
            row += pixels[y * kSize + x] == kBackground ? '.' : '#';
        drawn.push_back(row);
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"........", ".######.", ".######.", ".######.", ".######.",
                                               "........"}));
    // Well inside each half: the opaque texel gives the tint; the half-transparent one blends.
    EXPECT_EQ(pixels[9 * kSize + 4], 0xFF008000u);
    const uint32_t blended = pixels[9 * kSize + 9];
    EXPECT_NEAR(int(blended >> 16 & 0xFF), 0x10 / 2, 1);
    EXPECT_NEAR(int(blended >> 8 & 0xFF), (0x80 + 0x20) / 2, 1);
    EXPECT_NEAR(int(blended & 0xFF), 0x30 / 2, 1);
}

TEST_F(SpriteTest, EndPutsTheDevicesStatesBack)
{
    MakeTexture({0xFFFFFFFF}, 1, 1);
    IDirect3DTexture8* bound = nullptr;
    ASSERT_EQ(D3DXCreateTexture(m_device, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bound), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, bound), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(D3DFVF_XYZ), D3D_OK);
    ASSERT_EQ(m_sprite->Begin(), D3D_OK);
    DWORD value = 0;
    m_device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(m_sprite->Draw(m_texture, nullptr, nullptr, nullptr, 0.0f, nullptr, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(m_sprite->End(), D3D_OK);
    EXPECT_EQ(m_sprite->End(), D3DERR_INVALIDCALL);
    m_device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CW));
    m_device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, 0u);
    m_device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_ADD));
    m_device->GetVertexShader(&value);
    EXPECT_EQ(value, DWORD(D3DFVF_XYZ));
    IDirect3DBaseTexture8* texture = nullptr;
    ASSERT_EQ(m_device->GetTexture(0, &texture), D3D_OK);
    EXPECT_EQ(texture, bound);
    if (texture) texture->Release();
    m_device->SetTexture(0, nullptr);
    bound->Release();
}

TEST_F(SpriteTest, RotationTurnsAboutTheCentre)
{
    // A 4 x 2 bar turned a quarter about its centre stands 2 wide and 4 high.
    MakeTexture(std::vector<uint32_t>(8, 0xFFFFFFFF), 4, 2);
    const D3DXVECTOR2 centre{2.0f, 1.0f}, at{20.0f, 20.0f};
    ASSERT_EQ(m_sprite->Draw(m_texture, nullptr, nullptr, &centre, 1.5707964f, &at, 0xFFFFFFFF), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    std::vector<std::string> white;
    for (UINT y = 17; y < 25; ++y)
    {
        std::string row;
        for (UINT x = 19; x < 25; ++x)
            row += pixels[y * kSize + x] == 0xFFFFFFFF ? '#' : '.';
        white.push_back(row);
    }
    EXPECT_EQ(white, (std::vector<std::string>{"......", "......", "..##..", "..##..", "..##..", "..##..",
                                               "......", "......"}));
}
} // namespace
} // namespace test
