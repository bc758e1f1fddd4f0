// Sampler states of a stage: address modes, magnification filter and mip level bias.
#include "d3d8_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <bit>

namespace test
{
namespace
{
using namespace platform;

// Stretches a small texture over a strip of eight pixels and compares the top row with the colours
// each sampler state should select. SetUp clears the target and selects the screen-space vertex
// format, CreateTexture fills a texture and binds it to stage 0, and DrawRow draws the strip and
// returns its pixels. A test calls CreateTexture once, before its first DrawRow. Stage states
// persist between draws, so each later DrawRow sees all the changes made so far in that test.
class SamplerTest : public D3D8Test
{
protected:
    void SetUp() override
    {
        D3D8Test::SetUp();
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0),
                  D3D_OK);
        ASSERT_EQ(m_device->SetVertexShader(kScreenFvf), D3D_OK);
    }
    void TearDown() override
    {
        // The texture is unbound before its reference is dropped, and both happen while the base
        // fixture's device still exists.
        m_device->SetTexture(0, nullptr);
        if (m_texture) m_texture->Release();
        D3D8Test::TearDown();
    }

    // Fills each level with one colour per texel row-major, levels in order.
    void CreateTexture(UINT width, UINT height, UINT levels, const std::vector<std::vector<D3DCOLOR>>& texels)
    {
        ASSERT_EQ(
            m_device->CreateTexture(width, height, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_texture),
            D3D_OK);
        for (UINT level = 0; level < levels; ++level)
        {
            D3DLOCKED_RECT locked;
            ASSERT_EQ(m_texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
            // Each level is half as wide as the one before, but at least one texel: a width of 8
            // gives 8, 4, 2, 1, 1.
            const UINT levelWidth = std::max(width >> level, 1u);
            // The index is split into row and column: in a level 4 texels wide, i = 6 is row 1,
            // column 2. Each list must hold no more texels than its level has.
            for (UINT i = 0; i < texels[level].size(); ++i)
                reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(locked.pBits) +
                                            (i / levelWidth) * locked.Pitch)[i % levelWidth] =
                    texels[level][i];
            ASSERT_EQ(m_texture->UnlockRect(level), D3D_OK);
        }
        ASSERT_EQ(m_device->SetTexture(0, m_texture), D3D_OK);
    }

    // Pixels 0 .. 7 of row 0 with u from 0 to uEnd.
    std::vector<uint32_t> DrawRow(float uEnd, float height = 1.0f)
    {
        // The half-pixel offset puts pixel i at u = (i + 0.5) * uEnd / 8, so samples fall between
        // texel borders and not on them. v runs from 0 to 1 over the given height.
        const tScreenVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                                       {7.5f, -0.5f, 0, 1, 0xFFFFFFFF, uEnd, 0},
                                       {-0.5f, height - 0.5f, 0, 1, 0xFFFFFFFF, 0, 1},
                                       {7.5f, height - 0.5f, 0, 1, 0xFFFFFFFF, uEnd, 1}};
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tScreenVertex)), D3D_OK);
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        // The buffer is row-major, so its first eight elements are the start of row 0.
        return {pixels.begin(), pixels.begin() + 8};
    }

    // Owned by the fixture and null until CreateTexture succeeds.
    IDirect3DTexture8* m_texture = nullptr;
};

constexpr D3DCOLOR kWhite = 0xFFFFFFFF;

TEST_F(SamplerTest, AddressModesRepeatMirrorOrClamp)
{
    CreateTexture(2, 1, 1, {{kBlack, kWhite}});
    // No address mode is set yet, so this is the default, wrap. u reaches 2, so each texel fills
    // two pixels and the pattern repeats: pixel 4 at u = 1.125 reads as 0.125, black.
    EXPECT_THAT(DrawRow(2.0f),
                ::testing::ElementsAre(kBlack, kBlack, kWhite, kWhite, kBlack, kBlack, kWhite, kWhite));
    // Mirroring reverses every second repeat: u = 1.125 reads as 0.875, white, and pixel 6 at
    // 1.625 reads as 0.375, black.
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_MIRROR), D3D_OK);
    EXPECT_THAT(DrawRow(2.0f),
                ::testing::ElementsAre(kBlack, kBlack, kWhite, kWhite, kWhite, kWhite, kBlack, kBlack));
    // Everything past u = 1 takes the last texel, white.
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
    EXPECT_THAT(DrawRow(2.0f),
                ::testing::ElementsAre(kBlack, kBlack, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite));
}

TEST_F(SamplerTest, LinearMagnificationBlendsNeighbours)
{
    CreateTexture(2, 1, 1, {{kBlack, kWhite}});
    // With wrapping, the outer pixels would blend with the texel from the opposite side and not be
    // pure black or white.
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR), D3D_OK);
    const std::vector<uint32_t> row = DrawRow(1.0f);
    EXPECT_EQ(row[0], kBlack);              // before the first texel's centre
    // Pixel 3 has u = 3.5 / 8 = 0.4375, or 0.875 texels, which is 0.375 past the first centre at
    // 0.5. 0.375 * 255 is about 96, and the tolerance allows for the limited precision of
    // filtering.
    EXPECT_NEAR(int(row[3] & 0xFF), 96, 2); // three eighths of the way between the centres
    EXPECT_EQ(row[7], kWhite);
}

TEST_F(SamplerTest, MipLevelBiasPicksASmallerLevel)
{
    CreateTexture(8, 8, 2, {std::vector<D3DCOLOR>(64, 0xFFFF0000), std::vector<D3DCOLOR>(16, 0xFF00FF00)});
    // Mip mapping is off by default, and then the smaller level would not be read whatever the
    // bias.
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT), D3D_OK);
    // The strip is eight pixels high so that v also advances one texel per pixel. At a height of
    // one, v would cross all eight rows in a single pixel and select a smaller level by itself.
    EXPECT_EQ(DrawRow(1.0f, 8.0f)[3], 0xFFFF0000u); // one texel per pixel: level 0
    // The state is a DWORD that carries the bits of a float, so the value is reinterpreted and not
    // converted. A bias of 1.0 moves the selection from level 0 to level 1, the green one.
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, std::bit_cast<DWORD>(1.0f)), D3D_OK);
    EXPECT_EQ(DrawRow(1.0f, 8.0f)[3], 0xFF00FF00u);
}
} // namespace
} // namespace test
