// cTextureDX on the device, and the texture-file lookup over a mounted folder.
#include "render_dx/render_dx_fixture.h"

#include "d3d8/dds_bytes.h"
#include "quorblet/file.h"
#include "render/dx/texture_dx.h"
#include "support/tga_bytes.h"
#include "support/vfs_fixture.h"

#include <filesystem>
#include <fstream>

namespace
{
using namespace platform;

// Points render at the fixture's renderer while a test runs, and makes textures without a source
// file through Empty. A texture made in a test stays that test's to Destroy.
class TextureDXTest : public test::RenderDXTest
{
protected:
    void SetUp() override
    {
        RenderDXTest::SetUp();
        render = m_render;
    }
    void TearDown() override
    {
        render = nullptr;
        RenderDXTest::TearDown();
    }
    // Makes a texture that has no file behind it. Load takes no arguments here, so the name,
    // flags, size and source type must be set before it.
    cTextureDX* Empty(unsigned flags, int width, int height)
    {
        cTextureDX* texture = static_cast<cTextureDX*>(cTexture::m_pInstanceFunction());
        texture->SetName("empty");
        texture->SetFlags(flags | TEXTURE_KEEP_SIZE);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetLoadingSourceType(TEXTURE_SOURCE_EMPTY);
        texture->Load();
        return texture;
    }
};

TEST_F(TextureDXTest, TheDeviceInstallsItsTextureFactories)
{
    EXPECT_EQ(cTexture::m_pInstanceFunction, &cTextureDX::InstanceTextureDX);
    EXPECT_EQ(cTexture::m_pTextureExistsFunction, &TextureExistsDX);
}

TEST_F(TextureDXTest, EmptyTexturesTakeTheParameterFormats)
{
    cTextureDX* opaque = Empty(0, 16, 16);
    EXPECT_NE(opaque->GetDXTexture(), nullptr);
    EXPECT_EQ(opaque->GetPixelFormat(), PF_X8R8G8B8);
    opaque->Destroy();
    cTextureDX* alpha = Empty(TEXTURE_ALPHA, 16, 16);
    EXPECT_EQ(alpha->GetPixelFormat(), PF_A8R8G8B8);
    D3DSURFACE_DESC desc;
    static_cast<IDirect3DTexture8*>(alpha->GetDXTexture())->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Width, 16u);
    alpha->Destroy();
}

TEST_F(TextureDXTest, RenderTargetTexturesStartMagentaWithASharedDepth)
{
    const int zbuffers = m_render->GetZBufferCount();
    cTextureDX* texture = Empty(TEXTURE_TARGET | TEXTURE_TARGET_ZBUFFER, 16, 8);
    const cRenderTarget* target = texture->GetRenderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->kind, RENDER_TARGET_TEXTURE);
    EXPECT_EQ(target->width, 16);
    EXPECT_NE(target->depthSurface, nullptr);
    EXPECT_EQ(m_render->GetZBufferCount(), zbuffers + 1);
    for (uint32_t pixel : ReadPixels(static_cast<IDirect3DSurface8*>(target->colorSurface)))
        ASSERT_EQ(pixel, 0xFFFF00FFu);
    // Drawing into it goes through target selection.
    m_render->SetTarget(*target, 0);
    m_render->Clear(RENDER_CLEAR_COLOR | RENDER_CLEAR_DEPTH, 1.0f, 0xFF0000FFu, 0);
    m_render->RestoreTarget(0);
    for (uint32_t pixel : ReadPixels(static_cast<IDirect3DSurface8*>(target->colorSurface)))
        ASSERT_EQ(pixel, 0xFF0000FFu);
    texture->Destroy();
    EXPECT_EQ(m_render->GetZBufferCount(), zbuffers);
}

TEST_F(TextureDXTest, LocksAreExclusive)
{
    cTextureDX* texture = Empty(TEXTURE_ALPHA, 8, 8);
    void* bits = nullptr;
    int pitch = 0;
    ASSERT_EQ(texture->Lock(nullptr, &bits, &pitch, 0, 0), 1);
    EXPECT_NE(bits, nullptr);
    EXPECT_GE(pitch, 32);
    static_cast<uint32_t*>(bits)[0] = 0xFF112233u;
    EXPECT_EQ(texture->Lock(nullptr, &bits, &pitch, 0, 0), 0);
    EXPECT_EQ(texture->Unlock(), 1);
    EXPECT_EQ(texture->Unlock(), 0);
    const tRenderRect<int> corner{0, 0, 1, 1};
    ASSERT_EQ(texture->Lock(&corner, &bits, &pitch, 0, 0), 1);
    EXPECT_EQ(static_cast<uint32_t*>(bits)[0], 0xFF112233u);
    texture->Unlock();
    texture->Destroy();
}

TEST_F(TextureDXTest, SaveWritesLevelZeroAsTga)
{
    cTextureDX* texture = Empty(TEXTURE_ALPHA, 4, 4);
    void* bits = nullptr;
    int pitch = 0;
    ASSERT_EQ(texture->Lock(nullptr, &bits, &pitch, 0, 0), 1);
    // Each texel carries its own position: alpha 0x80, y in the green byte and x in the blue one.
    // Row 2, column 3 becomes 0x80000203.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(bits) + y * pitch)[x] =
                0x80000000u | y << 8 | x;
    texture->Unlock();
    const std::string path = (std::filesystem::temp_directory_path() / "texture_dx_save.tga").string();
    texture->Save(path.c_str());
    texture->Destroy();
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    ASSERT_EQ(bytes.size(), 18u + 4 * 4 * 4);
    // Some pixel of row 2, column 3 holds exactly its value whichever row order the file uses.
    bool found = false;
    for (size_t i = 18; i + 4 <= bytes.size(); i += 4)
        found |= bytes[i] == 3 && bytes[i + 1] == 2 && bytes[i + 3] == 0x80;
    EXPECT_TRUE(found);
}

// A texture loaded from file bytes under the name given (the name decides the mip rule).
cTextureDX* FromFile(const std::string& name, const std::string& bytes, unsigned flags)
{
    cTextureDX* texture = static_cast<cTextureDX*>(cTexture::m_pInstanceFunction());
    texture->SetName(name.c_str());
    texture->SetFlags(flags);
    texture->SetLoadingSourceType(TEXTURE_SOURCE_FILE);
    cMemFile* file = cMemFile::Create(0);
    // The memory file is opened on a local copy, which outlives it: the file is destroyed below,
    // before copy goes out of scope.
    std::string copy = bytes;
    file->Open(copy.data(), int64_t(copy.size()));
    texture->Load(file, name.c_str());
    file->Destroy();
    return texture;
}

// Encodes a DDS whose pixel bytes are all 0x40; the tests here do not look at them. surfaceBytes
// has to cover the levels and faces the layout describes: 8 x 8 plus 4 x 4 texels of 4 bytes are
// (64 + 16) * 4 = 320.
std::string Dds(const test::tDdsLayout& layout, size_t surfaceBytes)
{
    const std::vector<BYTE> bytes = test::EncodeDds(layout, std::vector<BYTE>(surfaceBytes, 0x40));
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(TextureDXTest, FileTexturesTakeTheirFormatLevelsAndSizeByRule)
{
    tRenderParam params = test::DefaultParams();
    // The opaque texture format is set to a 16-bit one, so that opaque.dds shows it was converted
    // from its 32-bit pixels.
    params.word[RPARAM_TEXTURE] = PF_R5G6B5;
    // Formats no plain image has, so that the bump words show.
    params.word[RPARAM_BUMP] = PF_R5G6B5;
    // Different from RPARAM_BUMP, so that a mix-up of the two bump words would fail.
    params.word[RPARAM_LUMINANCE_BUMP] = PF_A4R4G4B4;
    m_render->SetParams(params);
    // The pixels have alpha 0xFF throughout, yet the plain cases expect TEXTURE_ALPHA: the flag
    // follows the 32-bit format, not the pixel values.
    const std::string tga8x4 = test::EncodeTga(std::vector<unsigned>(32, 0xFF336699u), 8, 4, {2, 32, 0x28});
    const std::string tga2x8 = test::EncodeTga(std::vector<unsigned>(16, 0xFF336699u), 2, 8, {2, 32, 0x28});
    struct tCase
    {
        const char* name;
        std::string bytes;
        unsigned flags;
        _tRenderPixelFormat format;
        // For the plain images the chain stops before either side would shrink to 1: 8 x 4 gives 8
        // x 4 and 4 x 2, while 2 x 8 gives itself alone, as the next level would be 1 x 4.
        unsigned levels;
        // Whether TEXTURE_MIPMAP is set after loading. This is not the same as having several
        // levels: thin.tga has one level and the flag. A file name starting with an exclamation
        // mark gives one level and no flag, even when a folder comes before it.
        bool mipmapped;
        // The flag after loading, not the one passed in: opaque.dds asks for alpha and loses it,
        // chain.dds does not ask and gets it.
        bool alpha;
        // Bytes over the levels and faces kept, at the format's texel size: wall.tga is 128 + 32 =
        // 160, and the cube map sky.dds 6 * 16 * 4 = 384.
        unsigned memory;
    } cases[] = {
        // A one-level image that is not DDS gets a chain one level short of 1 x 1.
        {"walls/wall.tga", tga8x4, 0, PF_A8R8G8B8, 2, true, true, 8 * 4 * 4 + 4 * 2 * 4},
        {"walls/!flat.tga", tga8x4, 0, PF_A8R8G8B8, 1, false, true, 8 * 4 * 4},
        {"thin.tga", tga2x8, 0, PF_A8R8G8B8, 1, true, true, 2 * 8 * 4},
        {"bump.tga", tga8x4, TEXTURE_BUMP, PF_R5G6B5, 2, true, false, 8 * 4 * 2 + 4 * 2 * 2},
        {"lumbump.tga", tga8x4, TEXTURE_BUMP_LUMINANCE, PF_A4R4G4B4, 2, true, false, 8 * 4 * 2 + 4 * 2 * 2},
        // DDS files keep their own level count; opaque ones take the opaque parameter format.
        {"opaque.dds", Dds({8, 8, 0, D3DFMT_X8R8G8B8}, 8 * 8 * 4), TEXTURE_ALPHA, PF_R5G6B5, 1, false, false,
         8 * 8 * 2},
        {"chain.dds", Dds({8, 8, 2, D3DFMT_A8R8G8B8}, (64 + 16) * 4), 0, PF_A8R8G8B8, 2, true, true,
         (64 + 16) * 4},
        {"sky.dds", Dds({4, 4, 0, D3DFMT_A8R8G8B8, true}, 6 * 16 * 4), 0, PF_A8R8G8B8, 1, false, true,
         6 * 16 * 4},
        {"!chain.dds", Dds({8, 8, 2, D3DFMT_A8R8G8B8}, (64 + 16) * 4), 0, PF_A8R8G8B8, 1, false, true,
         64 * 4},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTextureDX* texture = FromFile(c.name, c.bytes, c.flags);
        ASSERT_NE(texture->GetDXTexture(), nullptr);
        EXPECT_EQ(texture->GetPixelFormat(), c.format);
        EXPECT_EQ(texture->GetDXTexture()->GetLevelCount(), c.levels);
        EXPECT_EQ((texture->GetFlags() & TEXTURE_MIPMAP) != 0, c.mipmapped);
        EXPECT_EQ((texture->GetFlags() & TEXTURE_ALPHA) != 0, c.alpha);
        EXPECT_EQ(texture->GetMemorySize(), c.memory);
        texture->Destroy();
    }
}

TEST_F(TextureDXTest, AFileThatIsNoImageMakesNoTexture)
{
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. Three bytes are too few for a TGA header.
    cTextureDX* texture = FromFile("broken.tga", std::string("\x00\x00\x02", 3), 0);
    EXPECT_EQ(texture->GetDXTexture(), nullptr);
    EXPECT_EQ(texture->GetMemorySize(), 0u);
    texture->Destroy();
}

TEST_F(TextureDXTest, EmptyTexturesCountTheBytesOfEveryLevel)
{
    cTextureDX* chain = Empty(TEXTURE_ALPHA | TEXTURE_MIPMAP, 8, 8);
    // An empty texture's chain runs down to 1 x 1, unlike one made from a plain image: 64 + 16 + 4
    // + 1 = 85 texels, 340 bytes.
    EXPECT_EQ(chain->GetMemorySize(), (64u + 16 + 4 + 1) * 4);
    chain->Destroy();
}

TEST_F(TextureDXTest, ReadBackCopiesATargetTheDeviceCannotLock)
{
    cTextureDX* texture = Empty(TEXTURE_TARGET, 16, 8);
    void* bits = nullptr;
    int pitch = 0;
    EXPECT_EQ(texture->Lock(nullptr, &bits, &pitch, 0, 0), 0) << "a render target cannot be locked";
    m_render->SetTarget(*texture->GetRenderTarget(), 0);
    m_render->Clear(RENDER_CLEAR_COLOR, 1.0f, 0xFF204080u, 0);
    m_render->RestoreTarget(0);

    IDirect3DSurface8* copy = nullptr;
    // Left, top, right, bottom: the last four columns and rows of the 16 x 8 texture, so the loop
    // below covers 4 x 4 texels from where bits points.
    const tRenderRect<int> corner{12, 4, 16, 8};
    ASSERT_EQ(texture->LockReadBack(&copy, &corner, &bits, &pitch, 0, 0), 1);
    ASSERT_NE(copy, nullptr);
    // The texture was made without TEXTURE_ALPHA, so the top byte is forced to 0xFF and just the
    // colour is compared.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(bits) + y * pitch)[x] |
                          0xFF000000u,
                      0xFF204080u);
    EXPECT_EQ(texture->UnlockReadBack(&copy), 1);
    // UnlockReadBack also clears the caller's pointer, and a failed LockReadBack leaves it null,
    // so null means that no copy is held.
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(texture->LockReadBack(&copy, nullptr, &bits, &pitch, 3, 0), 0) << "no such level";
    EXPECT_EQ(copy, nullptr);
    texture->Destroy();
}

class TextureExistsDXTest : public test::VfsTest
{
protected:
    void Touch(const std::string& name) { std::ofstream(dir.File(name)) << "x"; }
};

TEST_F(TextureExistsDXTest, ExtensionsAreTriedInOrder)
{
    Touch("wall.tga");
    Touch("wall.jpg");
    Touch("maps.bik");
    Mount(dir.Path());
    char found[TEXTURE_PATH_SIZE] = {};
    // The extension asked for is replaced: there is no wall.dds, and of the two files that exist
    // the .jpg is found before the .tga.
    EXPECT_NE(TextureExistsDX("wall.dds", found), 0);
    EXPECT_STREQ(found, "wall.jpg");
    EXPECT_NE(TextureExistsDX("wall", found), 0) << "no extension: appended";
    EXPECT_STREQ(found, "wall.jpg");
    EXPECT_NE(TextureExistsDX("maps.old\\wall", found), 0) << "cut at the folder's dot";
    EXPECT_STREQ(found, "maps.bik");
    EXPECT_EQ(TextureExistsDX("floor.tga", found), 0);
    EXPECT_NE(TextureExistsDX("wall.tga", nullptr), 0);
}
} // namespace
