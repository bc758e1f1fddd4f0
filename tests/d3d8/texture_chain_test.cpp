// Textures made at another size, level count or format than the file's: chains box-filtered
// level by level (checked against a CPU box filter), conversions, colour keys, compressed chains
// taken only from the file; cube textures; texture requirements; surface-to-surface copies.
#include "bmp_bytes.h"
#include "d3d8_fixture.h"
#include "d3dx8/d3dx8.h"
#include "dds_bytes.h"
#include "image_test_support.h"

#include <cstring>
#include <numeric>

namespace test
{
namespace
{
using namespace platform;

using TextureChainTest = D3D8Test;

// The next mip level by the plain 2 x 2 average, rounded to nearest, of each channel.
std::vector<uint32_t> HalveOnCpu(const std::vector<uint32_t>& texels, UINT width, UINT height)
{
    // Both sides must be even: the corners at x + 1 and y + 1 are read without a bounds check, so
    // a 2 x 1 level would read past the end of the texels. Callers stop before that level.
    std::vector<uint32_t> half;
    for (UINT y = 0; y < height; y += 2)
        for (UINT x = 0; x < width; x += 2)
        {
            uint32_t texel = 0;
            for (int shift = 0; shift < 32; shift += 8)
            {
                uint32_t sum = 0;
                // Corners 0 to 3 run left to right, then down: corner / 2 picks the row and corner
                // % 2 the column. The shift binds tighter than the mask, so one channel is
                // isolated before it is added.
                for (UINT corner = 0; corner < 4; ++corner)
                    sum += texels[(y + corner / 2) * width + x + corner % 2] >> shift & 0xFF;
                // Adding 2 before dividing rounds halves up: 1 + 2 + 2 + 2 = 7 gives 9 / 4 = 2.
                // The largest sum, 4 x 255 = 1020, gives 1022 / 4 = 255, so no channel spills into
                // the next one.
                texel |= (sum + 2) / 4 << shift;
            }
            half.push_back(texel);
        }
    return half;
}

// The caller owns the returned texture and must release it. A failed load is only recorded here
// and the test goes on, so callers check for null before using the result. A colour key of 0 turns
// keying off.
IDirect3DTexture8* LoadEx(IDirect3DDevice8* device, const std::vector<BYTE>& file, UINT width, UINT height,
                          UINT levels, D3DFORMAT format, D3DCOLOR colourKey = 0)
{
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, file.data(), UINT(file.size()), width, height,
                                                  levels, 0, format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, colourKey, nullptr, nullptr, &texture),
              D3D_OK);
    return texture;
}

TEST_F(TextureChainTest, FullChainsAreBoxFilteredLevelByLevel)
{
    // A DDS with alpha and one stored level: every further level is made.
    const std::vector<uint32_t> texels = PatternTexels(16 * 8, true);
    std::vector<BYTE> surface(texels.size() * 4);
    std::memcpy(surface.data(), texels.data(), surface.size());
    const std::vector<BYTE> file = EncodeDds({16, 8, 1, D3DFMT_A8R8G8B8}, surface);
    // D3DX_DEFAULT takes the file's 16 x 8 as the size and asks for a full chain of levels;
    // D3DFMT_UNKNOWN keeps the file's format.
    IDirect3DTexture8* texture =
        LoadEx(m_device, file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_UNKNOWN);
    ASSERT_NE(texture, nullptr);
    // 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1. This has to hold before the loop and the last check
    // read levels up to 4.
    ASSERT_EQ(texture->GetLevelCount(), 5u);
    std::vector<uint32_t> expected = texels;
    UINT width = 16, height = 8;
    // Stops at level 3, which is 2 x 1 and made from 4 x 2. Level 4 would need HalveOnCpu on a
    // height of 1, so it is checked separately below.
    for (UINT level = 0; level < 4; ++level)
    {
        if (level > 0)
        {
            // Halves the previous rounded result, not the original texels, so rounding builds up
            // through the levels just as it must in the texture.
            expected = HalveOnCpu(expected, width, height);
            width /= 2;
            height /= 2;
        }
        EXPECT_EQ(LevelTexels(texture, level), expected) << level;
    }
    // The last level is 1 x 1 from a 2 x 1 level: the mean of the pair.
    const std::vector<uint32_t> pair = LevelTexels(texture, 3);
    // Compared with level 3 as read back. (a + b + 1) / 2 rounds as HalveOnCpu does when the
    // single row counts twice: (2a + 2b + 2) / 4.
    const uint32_t last = LevelTexels(texture, 4)[0];
    for (int shift = 0; shift < 32; shift += 8)
        EXPECT_EQ(last >> shift & 0xFF, ((pair[0] >> shift & 0xFF) + (pair[1] >> shift & 0xFF) + 1) / 2);
    texture->Release();
}

TEST_F(TextureChainTest, OtherSizesWeighTheTexelsEachFootprintCovers)
{
    // 3 x 1 to 2 x 1: each new texel covers one and a half old ones.
    const std::vector<BYTE> file = EncodeBmp({0xFF000000, 0xFF5A5A5A, 0xFFB4B4B4}, 3, 1, {24});
    IDirect3DTexture8* texture = LoadEx(m_device, file, 2, 1, 1, D3DFMT_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    // (0 + 90 / 2) / 1.5 = 30 and (90 / 2 + 180) / 1.5 = 150.
    EXPECT_EQ(LevelTexels(texture, 0), (std::vector<uint32_t>{0xFF1E1E1E, 0xFF969696}));
    texture->Release();
    // Growing repeats texels.
    texture = LoadEx(m_device, file, 6, 2, 1, D3DFMT_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    const std::vector<uint32_t> row = {0xFF000000, 0xFF000000, 0xFF5A5A5A,
                                       0xFF5A5A5A, 0xFFB4B4B4, 0xFFB4B4B4};
    // From 3 x 1 to 6 x 2 each new texel lies wholly inside one old texel, so nothing is mixed:
    // every colour appears twice along the row, and the second row equals the first.
    std::vector<uint32_t> grown = row;
    grown.insert(grown.end(), row.begin(), row.end());
    EXPECT_EQ(LevelTexels(texture, 0), grown);
    texture->Release();
}

TEST_F(TextureChainTest, FormatsAreConvertedAndColourKeysClearTexels)
{
    const std::vector<BYTE> file = EncodeBmp({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080}, 2, 2, {32});
    struct tConversion
    {
        D3DFORMAT format;
        std::vector<BYTE> bytes; // level 0, little-endian 16-bit texels
    };
    // Texels are red, green, blue and grey, low byte first. Grey 0x80 in 5-6-5 is 128 x 31 / 255 =
    // 15.6, rounded to 16, and 128 x 63 / 255 = 31.6, rounded to 32, which packs to 0x8410. The X1
    // format expects its unused top bit set, so red is 0xFC00 and not 0x7C00.
    const tConversion conversions[] = {
        {D3DFMT_R5G6B5, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x10, 0x84}},
        {D3DFMT_A4R4G4B4, {0x00, 0xFF, 0xF0, 0xF0, 0x0F, 0xF0, 0x88, 0xF8}},
        {D3DFMT_X1R5G5B5, {0x00, 0xFC, 0xE0, 0x83, 0x1F, 0x80, 0x10, 0xC2}},
    };
    for (const tConversion& conversion : conversions)
    {
        IDirect3DTexture8* texture = LoadEx(m_device, file, D3DX_DEFAULT, D3DX_DEFAULT, 1, conversion.format);
        ASSERT_NE(texture, nullptr);
        // Two texels of 2 bytes make a row of 4 bytes, and there are two rows.
        EXPECT_EQ(LockedLevel(texture, 0, 4, 2), conversion.bytes) << conversion.format;
        texture->Release();
    }
    // The key is a whole ARGB value, here opaque green. The matching texel becomes 0 in all four
    // channels, while the others keep their colour and alpha.
    IDirect3DTexture8* keyed =
        LoadEx(m_device, file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_A8R8G8B8, 0xFF00FF00);
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(LevelTexels(keyed, 0), (std::vector<uint32_t>{0xFFFF0000, 0, 0xFF0000FF, 0xFF808080}));
    keyed->Release();
}

TEST_F(TextureChainTest, CompressedChainsComeOnlyFromTheFile)
{
    // 8 x 8 DXT1 with levels of 4, 1 and 1 blocks.
    std::vector<BYTE> blocks(8 * 6);
    // Bytes 1 to 48 are all different, so data taken from a wrong offset cannot match by chance.
    std::iota(blocks.begin(), blocks.end(), BYTE(1));
    const std::vector<BYTE> file = EncodeDds({8, 8, 3, D3DFMT_DXT1}, blocks);
    // Half the size starts at the file's second level and keeps its remaining two.
    IDirect3DTexture8* texture = LoadEx(m_device, file, 4, 4, D3DX_DEFAULT, D3DFMT_UNKNOWN);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->GetLevelCount(), 2u);
    // A DXT1 block is 8 bytes, so the four blocks of the 8 x 8 level end at byte 32. The 4 x 4
    // level is one block, and the 2 x 2 level still takes a whole block, from byte 40.
    EXPECT_EQ(LockedLevel(texture, 0, 8, 1), std::vector<BYTE>(blocks.begin() + 32, blocks.begin() + 40));
    EXPECT_EQ(LockedLevel(texture, 1, 8, 1), std::vector<BYTE>(blocks.begin() + 40, blocks.end()));
    texture->Release();
    // No stored level of that size, or another format: refused.
    for (const auto& [size, format] : {std::pair{6u, D3DFMT_UNKNOWN}, std::pair{8u, D3DFMT_A8R8G8B8}})
    {
        // Calls the loader directly because LoadEx expects success. Size 6 matches none of the
        // stored 8, 4 and 2; size 8 matches, but its format would need the blocks decompressed.
        IDirect3DTexture8* refused = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_device, file.data(), UINT(file.size()), size, size,
                                                      D3DX_DEFAULT, 0, format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, nullptr, nullptr, &refused),
                  D3DERR_INVALIDCALL)
            << size;
        EXPECT_EQ(refused, nullptr);
    }
}

TEST_F(TextureChainTest, CubeTexturesFillEveryFaceAndLevel)
{
    // 4 x 4 faces with three levels: 16 + 4 + 1 texels of 4 bytes each.
    std::vector<BYTE> faces(6 * 84);
    // The byte values wrap after 255, but the six faces still start with different ones (3, 87,
    // 171, 255, 83 and 167), so swapped faces are noticed.
    std::iota(faces.begin(), faces.end(), BYTE(3));
    const std::vector<BYTE> file = EncodeDds({4, 4, 3, D3DFMT_A8R8G8B8, true}, faces);
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(m_device, file.data(), UINT(file.size()), &cube), D3D_OK);
    ASSERT_EQ(cube->GetLevelCount(), 3u);
    // Byte offsets of the levels within one face: 4 x 4 x 4 = 64, then 2 x 2 x 4 = 16 more, with
    // the last texel at 80.
    const UINT offsets[3] = {0, 64, 80}, sides[3] = {4, 2, 1};
    for (UINT face = 0; face < 6; ++face)
        for (UINT level = 0; level < 3; ++level)
        {
            D3DLOCKED_RECT locked;
            ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), level, &locked, nullptr, D3DLOCK_READONLY),
                      D3D_OK);
            for (UINT row = 0; row < sides[level]; ++row)
            {
                // Faces lie one after another, each with its whole chain. Face 1, level 1, row 1
                // starts at 84 + 64 + 1 x 2 x 4 = 156.
                const BYTE* expected = &faces[face * 84 + offsets[level] + row * sides[level] * 4];
                // Compared row by row because the pitch of a locked level may be larger than the
                // bytes of its texels.
                EXPECT_EQ(std::memcmp(static_cast<BYTE*>(locked.pBits) + row * locked.Pitch, expected,
                                      sides[level] * 4),
                          0)
                    << face << "/" << level << "/" << row;
            }
            cube->UnlockRect(D3DCUBEMAP_FACES(face), level);
        }
    cube->Release();

    // Ex at half the edge starts at the file's second level and reports the file.
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(m_device, file.data(), UINT(file.size()), 2,
                                                      D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                      D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &cube),
              D3D_OK);
    EXPECT_EQ(cube->GetLevelCount(), 2u);
    // The info describes the file's 4 x 4 top level, not the 2 x 2 cube made from it.
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Negative Z is face 5, so its second level starts at 5 x 84 + 64 = 484. Only the first row is
    // compared, two texels of 4 bytes, so the pitch is not needed.
    EXPECT_EQ(std::memcmp(locked.pBits, &faces[5 * 84 + 64], 8), 0);
    cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0);
    cube->Release();

    // A 2-D image is no cube map.
    const std::vector<BYTE> flat = EncodeBmp({0xFF000000}, 1, 1, {24});
    // The pointer still holds the cube released above; without this reset the null check below
    // would say nothing about the failed call.
    cube = nullptr;
    EXPECT_EQ(D3DXCreateCubeTextureFromFileInMemory(m_device, flat.data(), UINT(flat.size()), &cube),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(cube, nullptr);
}

TEST_F(TextureChainTest, RequirementsChooseWhatTheDeviceMakes)
{
    D3DCAPS8 caps;
    ASSERT_EQ(m_device->GetDeviceCaps(&caps), D3D_OK);
    struct tRequirement
    {
        const char* name;
        UINT width, height, levels;
        DWORD usage;
        D3DFORMAT format;
        UINT expectedWidth, expectedHeight, expectedLevels;
        D3DFORMAT expectedFormat;
    };
    // Twice the device's own limit, so the width has to be reduced whatever that limit is.
    const UINT big = caps.MaxTextureWidth * 2;
    // A size of 0 or D3DX_DEFAULT becomes 256, and 0 levels means the full chain, 256 down to 1 in
    // 9 levels. 8 x 2 has only 4 levels (8, 4, 2, 1), so 10 is cut to 4. Formats that cannot be
    // drawn into give way to 32-bit ones, with alpha kept for DXT5. Only the side that is too
    // large shrinks.
    const tRequirement requirements[] = {
        {"defaults", 0, D3DX_DEFAULT, 0, 0, D3DFMT_UNKNOWN, 256, 256, 9, D3DFMT_A8R8G8B8},
        {"24-bit target", 64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R8G8B8, 64, 32, 1, D3DFMT_X8R8G8B8},
        {"compressed target", 8, 8, 2, D3DUSAGE_RENDERTARGET, D3DFMT_DXT5, 8, 8, 2, D3DFMT_A8R8G8B8},
        {"levels past the chain", 8, 2, 10, 0, D3DFMT_R5G6B5, 8, 2, 4, D3DFMT_R5G6B5},
        {"too wide", big, 4, 1, 0, D3DFMT_DXT1, caps.MaxTextureWidth, 4, 1, D3DFMT_DXT1},
    };
    for (const tRequirement& requirement : requirements)
    {
        SCOPED_TRACE(requirement.name);
        // The check writes its answers through these pointers, so it gets copies and the table
        // stays as it is.
        UINT width = requirement.width, height = requirement.height, levels = requirement.levels;
        D3DFORMAT format = requirement.format;
        ASSERT_EQ(D3DXCheckTextureRequirements(m_device, &width, &height, &levels, requirement.usage, &format,
                                               D3DPOOL_DEFAULT),
                  D3D_OK);
        EXPECT_EQ(width, requirement.expectedWidth);
        EXPECT_EQ(height, requirement.expectedHeight);
        EXPECT_EQ(levels, requirement.expectedLevels);
        EXPECT_EQ(format, requirement.expectedFormat);
    }
    // Only the format asked for, as the bloom targets do.
    D3DFORMAT format = D3DFMT_R8G8B8;
    EXPECT_EQ(D3DXCheckTextureRequirements(m_device, nullptr, nullptr, nullptr, D3DUSAGE_RENDERTARGET,
                                           &format, D3DPOOL_DEFAULT),
              D3D_OK);
    EXPECT_EQ(format, D3DFMT_X8R8G8B8);

    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(m_device, 16, 4, 0, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    // The longer side sets the count: 16, 8, 4, 2, 1, with the height staying at 1 once it gets
    // there.
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    texture->Release();
}

TEST_F(TextureChainTest, SurfacesCopyFromRenderTargetsConvertAndFilter)
{
    // A render-target texture drawn into: read back as the texture manager does, into a
    // one-level system-memory copy.
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(D3DXCreateTexture(m_device, 8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                &target),
              D3D_OK);
    IDirect3DSurface8 *targetSurface = nullptr, *backBuffer = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &targetSurface), D3D_OK);
    // Holds a reference to the original target so that it can be set again after drawing; it is
    // released once that is done.
    ASSERT_EQ(m_device->GetRenderTarget(&backBuffer), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(targetSurface, nullptr), D3D_OK);
    // No depth surface is bound with this target, so only colour is cleared and the depth test is
    // switched off before the quad is drawn.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    DrawQuad(0, 0, 4, 8, 0xFFC08000);
    ASSERT_EQ(m_device->SetRenderTarget(backBuffer, nullptr), D3D_OK);
    backBuffer->Release();

    IDirect3DTexture8* copy = nullptr;
    ASSERT_EQ(D3DXCreateTexture(m_device, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
    IDirect3DSurface8* copySurface = nullptr;
    ASSERT_EQ(copy->GetSurfaceLevel(0, &copySurface), D3D_OK);
    // Without rectangles the whole surfaces are used, and equal sizes let D3DX_FILTER_NONE copy
    // texel for texel. The source has no alpha of its own, so the copy is expected to be opaque.
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(copySurface, nullptr, nullptr, targetSurface, nullptr, nullptr,
                                         D3DX_FILTER_NONE, 0),
              D3D_OK);
    std::vector<uint32_t> row(8, 0xFFC08000);
    std::fill(row.begin() + 4, row.end(), 0xFF204060);
    std::vector<uint32_t> expected;
    for (int y = 0; y < 8; ++y)
        expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(LevelTexels(copy, 0), expected);

    // A 4 x 2 rectangle across the edge, halved into the corner of a 16-bit surface.
    IDirect3DSurface8* small = nullptr;
    ASSERT_EQ(m_device->CreateImageSurface(4, 4, D3DFMT_R5G6B5, &small), D3D_OK);
    // Right and bottom are exclusive. Columns 2 and 3 hold the quad's colour, 4 and 5 the clear
    // colour, so each new texel averages a 2 x 2 block of one colour and the edge stays sharp.
    const tRect from{2, 0, 6, 2}, to{0, 0, 2, 1};
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(small, nullptr, &to, targetSurface, nullptr, &from, D3DX_DEFAULT, 0),
              D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(small->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* texels = static_cast<const uint16_t*>(locked.pBits);
    // Channels round to nearest: red 192 x 31 / 255 = 23.3 gives 23, where dropping the low bits
    // would give 24 and 0xC400. Both texels lie in the first row, so the pitch plays no part.
    EXPECT_EQ(texels[0], 0xBC00); // 0xC08000 in 5-6-5
    EXPECT_EQ(texels[1], 0x220C); // 0x204060 in 5-6-5
    small->UnlockRect();

    // Locked surfaces and compressed conversions are refused.
    ASSERT_EQ(small->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(
        D3DXLoadSurfaceFromSurface(small, nullptr, nullptr, copySurface, nullptr, nullptr, D3DX_DEFAULT, 0),
        D3DERR_INVALIDCALL);
    small->UnlockRect();
    IDirect3DSurface8* compressed = nullptr;
    // The same 8 x 8 size as the source, so no scaling is involved and the compressed format alone
    // causes the refusal.
    ASSERT_EQ(m_device->CreateImageSurface(8, 8, D3DFMT_DXT1, &compressed), D3D_OK);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(compressed, nullptr, nullptr, copySurface, nullptr, nullptr,
                                         D3DX_DEFAULT, 0),
              D3DERR_INVALIDCALL);
    compressed->Release();
    small->Release();
    // Surfaces from GetSurfaceLevel carry references of their own, so they are released in
    // addition to their textures.
    copySurface->Release();
    copy->Release();
    targetSurface->Release();
    target->Release();
}
} // namespace
} // namespace test
