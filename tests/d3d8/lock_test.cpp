// Locked memory of every format: bytes written in the platform's documented layout must read
// back unchanged and sample as the colours that layout means.
#include "d3d8_fixture.h"

#include <cstdlib>
#include <cstring>

namespace test
{
namespace
{
using namespace platform;

// Draws textures point-sampled onto a 4 x 4 A8R8G8B8 target, texel i on pixel i.
class LockTest : public D3D8Test
{
protected:
    // The base class comes first, since the texture is created on its device. Texture and surface
    // are separate references, and TearDown releases both.
    void SetUp() override
    {
        D3D8Test::SetUp();
        ASSERT_EQ(m_device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                          &m_target),
                  D3D_OK);
        ASSERT_EQ(m_target->GetSurfaceLevel(0, &m_targetSurface), D3D_OK);
        ASSERT_EQ(m_device->SetRenderTarget(m_targetSurface, nullptr), D3D_OK);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp has failed, so the device and the two target
        // pointers may still be null here.
        if (m_device)
        {
            m_device->SetTexture(0, nullptr);
            // The back buffer becomes the target again before the test's own surface is released.
            // GetBackBuffer hands out a reference, which is given back once the device has its
            // target.
            IDirect3DSurface8* backBuffer = nullptr;
            m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
            m_device->SetRenderTarget(backBuffer, nullptr);
            backBuffer->Release();
        }
        if (m_targetSurface) m_targetSurface->Release();
        if (m_target) m_target->Release();
        D3D8Test::TearDown();
    }

    // Returns the 16 target pixels in row order, so pixel y * 4 + x shows texel (x, y) of a 4 x 4
    // texture. The texture is unbound before returning, so callers can release it without its
    // still being set on the device.
    std::vector<uint32_t> Sample(IDirect3DBaseTexture8* texture)
    {
        EXPECT_EQ(m_device->SetTexture(0, texture), D3D_OK);
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        // Direct3D 8 puts pixel centres at whole coordinates, so the quad starts at -0.5 to make
        // texel centres fall on pixel centres. From 0 to 4, sampling would land on the borders
        // between texels.
        DrawQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
        EXPECT_EQ(m_device->SetTexture(0, nullptr), D3D_OK);
        return ReadPixels(m_targetSurface);
    }

    IDirect3DTexture8* m_target = nullptr;
    IDirect3DSurface8* m_targetSurface = nullptr;
};

// Compares the four channels, alpha included, one by one and allows a difference of 1, since
// expanding 4, 5 or 6 bits to 8 may round either way. Comparing whole words would let one
// channel's difference spill into its neighbour.
bool NearTexel(uint32_t actual, uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 1) return false;
    return true;
}

struct tFormatCase
{
    const char* name;
    D3DFORMAT format;
    // The bytes in memory order, so little-endian words appear low byte first: 0xF81F is written
    // 0x1F, 0xF8. Its length also gives the test the size of a unit.
    std::vector<BYTE> unit; // one pixel, or one 4x4 block of a compressed format
    uint32_t expected;      // A8R8G8B8 sampled at pixel (0, 0)
};

// The narrow channels expand to the full range: alpha 8 of 15 becomes 0x88. Signed channels divide
// by their largest value, so V 64 of 127 gives 0x80 and V 8 of 15 gives 0x88. In the DXT rows the
// index bytes are zero, which selects the first end point for the whole block: 0xF800, red, in the
// DXT1 and DXT3 rows.
const tFormatCase kFormatCases[] = {
    {"A8R8G8B8", D3DFMT_A8R8G8B8, {0x20, 0x40, 0xFF, 0x80}, 0x80FF4020},
    {"X8R8G8B8", D3DFMT_X8R8G8B8, {0x20, 0x40, 0xFF, 0x00}, 0xFFFF4020},
    {"R8G8B8", D3DFMT_R8G8B8, {0x20, 0x40, 0xFF}, 0xFFFF4020},
    {"R5G6B5", D3DFMT_R5G6B5, {0x1F, 0xF8}, 0xFFFF00FF},     // 0xF81F
    {"X1R5G5B5", D3DFMT_X1R5G5B5, {0x00, 0x7C}, 0xFFFF0000}, // 0x7C00: unused bit clear
    {"A1R5G5B5", D3DFMT_A1R5G5B5, {0xE0, 0x03}, 0x0000FF00}, // 0x03E0: alpha clear
    {"A4R4G4B4", D3DFMT_A4R4G4B4, {0x0F, 0x8F}, 0x88FF00FF}, // 0x8F0F
    {"DXT1", D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 0xFFFF0000},
    {"DXT3",
     D3DFMT_DXT3,
     {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0},
     0x88FF0000},
    {"DXT5", D3DFMT_DXT5, {0x40, 0x40, 0, 0, 0, 0, 0, 0, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0}, 0x4000FF00},
    {"V8U8", D3DFMT_V8U8, {0x7F, 0x40}, 0xFFFF8000},                     // U 127, V 64
    {"L6V5U5", D3DFMT_L6V5U5, {0x0F, 0xFD}, 0xFFFF88FF},                 // U 15, V 8, L 63
    {"X8L8V8U8", D3DFMT_X8L8V8U8, {0x7F, 0x00, 0xFF, 0x00}, 0xFFFF00FF}, // U 127, V 0, L 255
};

class FormatTest : public LockTest, public ::testing::WithParamInterface<tFormatCase>
{
};

TEST_P(FormatTest, LockedBytesRoundTripAndSampleAsDocumented)
{
    const tFormatCase& entry = GetParam();
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, entry.format, D3DPOOL_MANAGED, &texture), D3D_OK);
    // A compressed unit is a whole 4 x 4 block, so a single one fills the level; otherwise four
    // units make a row and there are four rows.
    const bool compressed =
        entry.unit.size() >= 8 &&
        (entry.format == D3DFMT_DXT1 || entry.format == D3DFMT_DXT3 || entry.format == D3DFMT_DXT5);
    const UINT units = compressed ? 1 : 4;
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // The pitch must be tight, with no padding: 4 * 3 = 12 for R8G8B8, 8 for DXT1's single block,
    // 16 for DXT3 and DXT5.
    EXPECT_EQ(UINT(locked.Pitch), units * entry.unit.size());
    // The same unit goes everywhere, so the expected colour holds for both pixels checked below.
    for (UINT row = 0; row < units; ++row)
        for (UINT column = 0; column < units; ++column)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + row * locked.Pitch + column * entry.unit.size(),
                        entry.unit.data(), entry.unit.size());
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

    // A second lock, after the first was given back, shows that the bytes come back as written and
    // not converted to another layout. Just the first unit is compared.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, entry.unit.data(), entry.unit.size()), 0);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

    const std::vector<uint32_t> pixels = Sample(texture);
    // The first and the last pixel, opposite corners, so a level uploaded only in part would show
    // up.
    EXPECT_PRED2(NearTexel, pixels[0], entry.expected) << std::hex << pixels[0];
    EXPECT_PRED2(NearTexel, pixels[15], entry.expected) << std::hex << pixels[15];
    texture->Release();
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, FormatTest, ::testing::ValuesIn(kFormatCases),
                         [](const ::testing::TestParamInfo<tFormatCase>& info)
                         { return std::string(info.param.name); });

TEST_F(LockTest, NegativeBumpValuesSampleAsNegative)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // A pitch of 8 times four rows covers the level. -127 / 127 is -1, which the target stores as
    // 0 in red and green; reading the byte as unsigned would give about one half instead.
    std::memset(locked.pBits, 0x81, size_t(locked.Pitch) * 4); // U, V = -127: not 129 / 255
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(Sample(texture)[0], 0xFF000000u);
    texture->Release();
}

// A DXT1 block is two end points of 16 bits, then one index byte per row with two bits per pixel.
// 0x55 is 01 01 01 01, so the four pixels of row 1 take the second end point, blue. The exact
// comparisons work because the end points expand to 0 or 255 without rounding.
TEST_F(LockTest, DxtPixelsFollowTheBlockIndices)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), D3D_OK);
    // Red and blue end points; row 1 uses index 1, the others index 0.
    const BYTE block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x00, 0x00};
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    std::memcpy(locked.pBits, block, sizeof block);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    const std::vector<uint32_t> pixels = Sample(texture);
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    EXPECT_EQ(pixels[4 + 3], 0xFF0000FFu);
    EXPECT_EQ(pixels[8], 0xFFFF0000u);
    texture->Release();
}

TEST_F(LockTest, PartialLocksTouchOnlyTheirRectangle)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Indexing straight through the 16 texels relies on the pitch being 16 bytes, four texels
    // without padding.
    for (UINT i = 0; i < 16; ++i)
        static_cast<uint32_t*>(locked.pBits)[i] = 0xFF0000FF;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // Left, top, right, bottom, with right and bottom excluded: columns 2 and 3 of rows 1 and 2.
    const tRect corner{2, 1, 4, 3};
    ASSERT_EQ(texture->LockRect(0, &locked, &corner, 0), D3D_OK);
    // The pitch remains that of the whole level although the rectangle is two texels wide, so the
    // loop must step rows by the pitch; the pointer starts at the rectangle's corner.
    EXPECT_EQ(locked.Pitch, 16);
    for (UINT row = 0; row < 2; ++row)
        for (UINT column = 0; column < 2; ++column)
            reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) + row * locked.Pitch)[column] =
                0xFFFF0000;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL); // already locked
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // The unlock above ended the only lock, since the refused second one must not count. Another
    // unlock therefore has nothing to end.
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    const std::vector<uint32_t> pixels = Sample(texture);
    // Two texels within the rectangle must be red. The next two lie just left of it and just below
    // it and must have kept their blue.
    EXPECT_EQ(pixels[1 * 4 + 2], 0xFFFF0000u);
    EXPECT_EQ(pixels[2 * 4 + 3], 0xFFFF0000u);
    EXPECT_EQ(pixels[1 * 4 + 1], 0xFF0000FFu);
    EXPECT_EQ(pixels[3 * 4 + 2], 0xFF0000FFu);
    // The right edge, 5, exceeds the width of 4: such a rectangle is refused, not cut down to fit.
    const tRect outside{2, 2, 5, 4};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    texture->Release();
}

TEST_F(LockTest, CompressedLocksCoverWholeBlocks)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT whole, block;
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(whole.Pitch, 16); // two blocks of 8 bytes per row of blocks
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    const tRect second{4, 4, 8, 8};
    ASSERT_EQ(texture->LockRect(0, &block, &second, 0), D3D_OK);
    // The block in the second row and second column starts one row of blocks (16) plus one block
    // (8) after the level's start. The first pointer is used as an address only, and the check
    // relies on both locks exposing the same memory.
    EXPECT_EQ(static_cast<BYTE*>(block.pBits) - static_cast<BYTE*>(whole.pBits), 16 + 8);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // Its left edge, 2, falls inside a block, which cannot be locked in part.
    const tRect unaligned{2, 0, 6, 4};
    EXPECT_EQ(texture->LockRect(0, &block, &unaligned, 0), D3DERR_INVALIDCALL);
    texture->Release();
}

TEST_F(LockTest, LevelsLockSeparately)
{
    IDirect3DTexture8* texture = nullptr;
    // Zero levels asks for the full chain: 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, where a side
    // that has reached 1 stays there.
    ASSERT_EQ(m_device->CreateTexture(16, 8, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 5u);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(4, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    ASSERT_EQ(texture->GetLevelDesc(2, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 2u);
    // Level 2 holds 4 x 2 texels of 2 bytes, thus 16 bytes in all and a pitch of 8.
    EXPECT_EQ(desc.Size, 16u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(2, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 8);
    ASSERT_EQ(texture->UnlockRect(2), D3D_OK);
    // The five levels are numbered 0 to 4, so 5 is the first index out of range.
    EXPECT_EQ(texture->LockRect(5, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    texture->Release();
}

// Textures the device cannot lock are filled from system memory by copies.
TEST_F(LockTest, DefaultPoolTexturesAreFilledByCopies)
{
    IDirect3DTexture8* staging = nullptr;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &staging), D3D_OK);
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(staging->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT i = 0; i < 16; ++i)
        static_cast<uint32_t*>(locked.pBits)[i] = 0x00336699;
    ASSERT_EQ(staging->UnlockRect(0), D3D_OK);
    EXPECT_EQ(m_device->SetTexture(0, staging), D3DERR_INVALIDCALL); // system memory is not drawn from
    IDirect3DSurface8* from = nullptr;
    IDirect3DSurface8* to = nullptr;
    ASSERT_EQ(staging->GetSurfaceLevel(0, &from), D3D_OK);
    ASSERT_EQ(texture->GetSurfaceLevel(0, &to), D3D_OK);
    // No rectangles and a count of zero copy the whole surface. Source and destination have the
    // same format and size here.
    ASSERT_EQ(m_device->CopyRects(from, nullptr, 0, to, nullptr), D3D_OK);
    // The unused byte was written as 0x00, yet X8R8G8B8 must sample as opaque.
    EXPECT_EQ(Sample(texture)[5], 0xFF336699u);
    from->Release();
    to->Release();
    staging->Release();
    texture->Release();
}

TEST_F(LockTest, DynamicTexturesLockWithDiscard)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    // The second round replaces a texture that has already been drawn from, so a stale copy would
    // show the first colour. Discarding gives up the old contents, which is why the 16 texels are
    // rewritten each time.
    for (uint32_t colour : {0xFF112233u, 0xFF445566u})
    {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
        for (UINT i = 0; i < 16; ++i)
            static_cast<uint32_t*>(locked.pBits)[i] = colour;
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        EXPECT_EQ(Sample(texture)[10], colour);
    }
    texture->Release();
}

TEST_F(LockTest, CubeFacesLockAndSampleByDirection)
{
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(m_device->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    // In the order of the face enumerators: +X, -X, +Y, -Y, +Z, -Z. The directions below use the
    // same order, so one index serves both arrays.
    const uint32_t colours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (UINT face = 0; face < 6; ++face)
    {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0), D3D_OK);
        for (UINT i = 0; i < 4; ++i)
            static_cast<uint32_t*>(locked.pBits)[i] = colours[face];
        ASSERT_EQ(cube->UnlockRect(D3DCUBEMAP_FACES(face), 0), D3D_OK);
    }
    // Matches the vertex format set below: transformed position, diffuse colour, then a texture
    // coordinate with three components instead of the usual two, as a cube is looked up by
    // direction.
    struct tVertex
    {
        float x, y, z, rhw;
        D3DCOLOR colour;
        float s, t, r;
    };
    ASSERT_EQ(
        m_device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0)),
        D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, cube), D3D_OK);
    const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (UINT face = 0; face < 6; ++face)
    {
        const float* d = directions[face];
        // The corners share one direction, so interpolation leaves it constant and the whole
        // target shows the middle of one face. Each quad covers the target completely, so no clear
        // is needed between the faces.
        const tVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, d[0], d[1], d[2]},
                                 {3.5f, -0.5f, 0, 1, 0xFFFFFFFF, d[0], d[1], d[2]},
                                 {-0.5f, 3.5f, 0, 1, 0xFFFFFFFF, d[0], d[1], d[2]},
                                 {3.5f, 3.5f, 0, 1, 0xFFFFFFFF, d[0], d[1], d[2]}};
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tVertex)), D3D_OK);
        EXPECT_EQ(ReadPixels(m_targetSurface)[5], colours[face]) << "face " << face;
    }
    IDirect3DSurface8* face = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &face), D3D_OK);
    // Reads the face through its own surface, independently of sampling; the negative Z face is
    // the sixth.
    const std::vector<uint32_t> pixels = ReadPixels(face);
    EXPECT_EQ(pixels[3], colours[5]);
    face->Release();
    ASSERT_EQ(m_device->SetTexture(0, nullptr), D3D_OK);
    cube->Release();
}

TEST_F(D3D8Test, LockableDepthHoldsSixteenBitDepths)
{
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(
        m_device->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D16_LOCKABLE, D3DMULTISAMPLE_NONE, &depth),
        D3D_OK);
    // A null colour target keeps the current one, so the back buffer is drawn to with this depth
    // surface.
    ASSERT_EQ(m_device->SetRenderTarget(nullptr, depth), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.5f, 0), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(depth->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, int32_t(kSize * 2));
    WORD* rows = static_cast<WORD*>(locked.pBits);
    // 0.5 * 65535 is 32767.5, which may be stored as 0x7FFF or 0x8000, hence the tolerance of 1.
    EXPECT_NEAR(rows[0], 0x8000, 1);
    // Using kSize as the row step is valid because the pitch was checked to be exactly kSize
    // 16-bit words.
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize / 2; ++x)
            rows[y * kSize + x] = 0; // the left half is nearest
    ASSERT_EQ(depth->UnlockRect(), D3D_OK);
    // At depth 0.25 the quad lies behind the zeros written on the left and before the cleared 0.5
    // on the right. Column 10 must therefore keep the clear colour and column 40 turn red, which
    // proves that the written depths reach the device.
    DrawQuad(0, 0, kSize, kSize, 0xFFFF0000, 0.25f);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[10 * kSize + 10], 0xFF000000u);
    EXPECT_EQ(pixels[10 * kSize + 40], 0xFFFF0000u);

    IDirect3DSurface8* other = nullptr;
    ASSERT_EQ(m_device->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &other), D3D_OK);
    EXPECT_EQ(other->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    other->Release();
    depth->Release();
}
} // namespace
} // namespace test
