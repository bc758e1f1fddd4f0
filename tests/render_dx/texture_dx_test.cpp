// cTextureDX on the device, and the texture-file lookup over a mounted folder.
#include "render_dx_fixture.h"

#include "render/dx/texture_dx.h"
#include "support/vfs_fixture.h"

#include <filesystem>
#include <fstream>

namespace
{
using namespace platform;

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
        // Cleared before the base tears down, so that render does not outlast the renderer it
        // points at.
        render = nullptr;
        RenderDXTest::TearDown();
    }
    cTextureDX* Empty(unsigned flags, int width, int height)
    {
        // The downcast holds because the installed factory is cTextureDX::InstanceTextureDX, as
        // the first test checks.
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
    // Asks Direct3D for the format and width of level 0, so that the class's own record is checked
    // against the real surface.
    static_cast<IDirect3DTexture8*>(alpha->GetDXTexture())->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Width, 16u);
    alpha->Destroy();
}

TEST_F(TextureDXTest, RenderTargetTexturesStartMagentaWithASharedDepth)
{
    // Counted before the texture exists, because the device may already hold depth buffers; the
    // test looks at the difference of one.
    const int zbuffers = m_render->GetZBufferCount();
    cTextureDX* texture = Empty(TEXTURE_TARGET | TEXTURE_TARGET_ZBUFFER, 16, 8);
    const cRenderTarget* target = texture->GetRenderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->kind, RENDER_TARGET_TEXTURE);
    EXPECT_EQ(target->width, 16);
    EXPECT_NE(target->depthSurface, nullptr);
    EXPECT_EQ(m_render->GetZBufferCount(), zbuffers + 1);
    // 0xFFFF00FF is opaque with full red and blue, which is magenta. ASSERT stops at the first
    // wrong pixel instead of reporting up to 16 x 8 = 128 of them.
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
    // A row is 8 texels of 4 bytes, at least 32 bytes; the pitch may be larger, so rows have to be
    // stepped by pitch and not by width.
    EXPECT_GE(pitch, 32);
    static_cast<uint32_t*>(bits)[0] = 0xFF112233u;
    // A second lock while the first is held must return 0, and so must an unlock when none is
    // held.
    EXPECT_EQ(texture->Lock(nullptr, &bits, &pitch, 0, 0), 0);
    EXPECT_EQ(texture->Unlock(), 1);
    EXPECT_EQ(texture->Unlock(), 0);
    // A one-texel rectangle at the origin: its texel is the one written under the first lock, so
    // the value must have survived the unlock.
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
    // An 18-byte TGA header and 16 pixels of 4 bytes make 82 bytes, so the image is uncompressed
    // and nothing follows it.
    ASSERT_EQ(bytes.size(), 18u + 4 * 4 * 4);
    // Some pixel of row 2, column 3 holds exactly its value whichever row order the file uses.
    bool found = false;
    // TGA stores a 32-bit pixel as blue, green, red, alpha. The texel 0x80000203 is therefore 03
    // 02 00 80, matched here by x, y and alpha.
    for (size_t i = 18; i + 4 <= bytes.size(); i += 4)
        found |= bytes[i] == 3 && bytes[i + 1] == 2 && bytes[i + 3] == 0x80;
    EXPECT_TRUE(found);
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
    EXPECT_NE(TextureExistsDX("wall.dds", found), 0);
    EXPECT_STREQ(found, "wall.jpg");
    EXPECT_NE(TextureExistsDX("wall", found), 0) << "no extension: appended";
    EXPECT_STREQ(found, "wall.jpg");
    // The last dot is in the folder name, so cutting there leaves maps, and maps.bik is what the
    // search finds.
    EXPECT_NE(TextureExistsDX("maps.old\\wall", found), 0) << "cut at the folder's dot";
    EXPECT_STREQ(found, "maps.bik");
    EXPECT_EQ(TextureExistsDX("floor.tga", found), 0);
    // A null buffer is allowed when the caller wants just the yes or no.
    EXPECT_NE(TextureExistsDX("wall.tga", nullptr), 0);
}
} // namespace
