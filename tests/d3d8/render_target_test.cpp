// Render targets: drawing into a texture and sampling it, one depth surface shared by targets
// of different sizes, and what SetRenderTarget refuses.
#include "d3d8_fixture.h"

namespace test
{
namespace
{
using namespace platform;

// Points the device at textures, a cube face or unsuitable surfaces, and checks the result by
// sampling the texture or reading the surface. SetUp takes references to the original colour and
// depth surfaces, which the tests use to put the device back before they release their own.
// Passing no depth surface to SetRenderTarget leaves the device without one, so those passes clear
// colour only. Screen coordinates count in pixels of the target that is currently bound.
class RenderTargetTest : public D3D8Test
{
protected:
    void SetUp() override
    {
        D3D8Test::SetUp();
        // Both getters add a reference, which TearDown gives back.
        ASSERT_EQ(m_device->GetRenderTarget(&m_backBuffer), D3D_OK);
        ASSERT_EQ(m_device->GetDepthStencilSurface(&m_autoDepth), D3D_OK);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp has stopped at a failed assertion, so either pointer may
        // still be null. The references go before the base fixture takes its own state down.
        if (m_backBuffer) m_backBuffer->Release();
        if (m_autoDepth) m_autoDepth->Release();
        D3D8Test::TearDown();
    }

    IDirect3DTexture8* CreateTarget(UINT size)
    {
        // The caller owns the returned reference. EXPECT is used because the fatal ASSERT macros
        // only work in functions that return void; after a failure the test goes on.
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                          D3DPOOL_DEFAULT, &texture),
                  D3D_OK);
        return texture;
    }

    // Owned references, null until SetUp has fetched them.
    IDirect3DSurface8* m_backBuffer = nullptr;
    IDirect3DSurface8* m_autoDepth = nullptr;
};

TEST_F(RenderTargetTest, DrawingIntoATextureThenSamplingIt)
{
    IDirect3DTexture8* texture = CreateTarget(16);
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(surface, nullptr), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
    DrawQuad(0, 0, 8, 16, kRed); // left half red, right half blue

    // The texture has to stop being the render target before it is sampled, because reading and
    // writing the same surface in one draw is undefined.
    ASSERT_EQ(m_device->SetRenderTarget(m_backBuffer, m_autoDepth), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, texture), D3D_OK);
    // 32 pixels cover 16 texels. Pixel 15 reads at 15.5 / 2 = 7.75, inside texel 7, the last red
    // column, and pixel 16 reads at 8.25, inside texel 8, the first blue one.
    DrawQuad(-0.5f, -0.5f, 31.5f, 31.5f, 0xFFFFFFFF); // magnified twice, top rows first
    ASSERT_EQ(m_device->SetTexture(0, nullptr), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[0], kRed);
    EXPECT_EQ(pixels[31 * kSize + 15], kRed);
    EXPECT_EQ(pixels[31 * kSize + 16], kBlue);
    EXPECT_EQ(pixels[0 * kSize + 31], kBlue);
    EXPECT_EQ(pixels[32 * kSize + 32], kBlack);
    surface->Release();
    texture->Release();
}

// A large depth surface shared by a smaller target keeps what the first target wrote.
TEST_F(RenderTargetTest, SmallerTargetsShareOneDepthSurface)
{
    IDirect3DSurface8* depth = nullptr;
    // A depth surface may be larger than the colour target but not smaller, so this one fits both
    // the 32 and the 16 pixel target.
    ASSERT_EQ(m_device->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &depth),
              D3D_OK);
    IDirect3DTexture8* first = CreateTarget(32);
    IDirect3DTexture8* second = CreateTarget(16);
    IDirect3DSurface8* firstSurface = nullptr;
    IDirect3DSurface8* secondSurface = nullptr;
    ASSERT_EQ(first->GetSurfaceLevel(0, &firstSurface), D3D_OK);
    ASSERT_EQ(second->GetSurfaceLevel(0, &secondSurface), D3D_OK);

    ASSERT_EQ(m_device->SetRenderTarget(firstSurface, depth), D3D_OK);
    ASSERT_EQ(
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBlack, 1.0f, 0),
        D3D_OK);
    DrawQuad(0, 0, 8, 8, kRed, 0.2f); // only depth matters here

    ASSERT_EQ(m_device->SetRenderTarget(secondSurface, depth), D3D_OK);
    // Only colour is cleared. Clearing depth as well would erase the 0.2 left by the first pass,
    // which is what this test is about.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
    DrawQuad(0, 0, 16, 16, kGreen, 0.5f); // hidden where the first quad is nearer
    const std::vector<uint32_t> pixels = ReadPixels(secondSurface);
    // The target is 16 pixels wide, so its rows are 16 elements apart instead of kSize. (7, 7) is
    // the last hidden pixel and (8, 8) the first visible one, where 0.5 passes against the cleared
    // 1.0.
    EXPECT_EQ(pixels[3 * 16 + 3], kBlack);
    EXPECT_EQ(pixels[7 * 16 + 7], kBlack);
    EXPECT_EQ(pixels[8 * 16 + 8], kGreen);
    // Column 12 of row 2 lies beside the near quad, so the hidden area has to end in x as well as
    // in y.
    EXPECT_EQ(pixels[2 * 16 + 12], kGreen);

    IDirect3DSurface8* bound = nullptr;
    // The getter must return the very same surface object, and it adds a reference that is
    // released below.
    ASSERT_EQ(m_device->GetDepthStencilSurface(&bound), D3D_OK);
    EXPECT_EQ(bound, depth);
    bound->Release();
    // The original surfaces are bound again first, so the device no longer uses the ones released
    // next.
    ASSERT_EQ(m_device->SetRenderTarget(m_backBuffer, m_autoDepth), D3D_OK);
    firstSurface->Release();
    secondSurface->Release();
    first->Release();
    second->Release();
    depth->Release();
}

TEST_F(RenderTargetTest, SetRenderTargetRefusesUnusableSurfaces)
{
    IDirect3DSurface8* smallDepth = nullptr;
    ASSERT_EQ(m_device->CreateDepthStencilSurface(16, 16, D3DFMT_D16, D3DMULTISAMPLE_NONE, &smallDepth),
              D3D_OK);
    EXPECT_EQ(m_device->SetRenderTarget(m_backBuffer, smallDepth),
              D3DERR_INVALIDCALL);                                                 // smaller than the target
    EXPECT_EQ(m_device->SetRenderTarget(smallDepth, nullptr), D3DERR_INVALIDCALL); // not a colour target
    IDirect3DTexture8* plain = nullptr;
    // Created without D3DUSAGE_RENDERTARGET, which alone makes its surface unusable as a target.
    ASSERT_EQ(m_device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain), D3D_OK);
    IDirect3DSurface8* plainSurface = nullptr;
    ASSERT_EQ(plain->GetSurfaceLevel(0, &plainSurface), D3D_OK);
    EXPECT_EQ(m_device->SetRenderTarget(plainSurface, nullptr), D3DERR_INVALIDCALL);
    // The same surface is refused next to a depth surface that is valid in itself, so the missing
    // usage is enough.
    EXPECT_EQ(m_device->SetRenderTarget(plainSurface, m_autoDepth), D3DERR_INVALIDCALL);
    IDirect3DSurface8* target = nullptr;
    // A refused call must change nothing: after all four failures the back buffer is still bound.
    ASSERT_EQ(m_device->GetRenderTarget(&target), D3D_OK);
    EXPECT_EQ(target, m_backBuffer);
    target->Release();
    EXPECT_EQ(
        m_device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain),
        D3DERR_INVALIDCALL); // render targets live in the default pool
    plainSurface->Release();
    plain->Release();
    smallDepth->Release();
}

TEST_F(RenderTargetTest, CubeFacesAreRenderTargets)
{
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(
        m_device->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &cube),
        D3D_OK);
    IDirect3DSurface8* face = nullptr;
    // A face level is an ordinary surface and can be bound like level 0 of a 2D texture.
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Y, 0, &face), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(face, nullptr), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    DrawQuad(0, 0, 4, 4, kRed);
    const std::vector<uint32_t> pixels = ReadPixels(face);
    EXPECT_EQ(pixels[0], kRed);
    // Element 63 is the last pixel of the 8 x 8 face, (7, 7), outside the 4 x 4 quad, so it shows
    // the clear colour.
    EXPECT_EQ(pixels[63], kGreen);
    ASSERT_EQ(m_device->SetRenderTarget(m_backBuffer, m_autoDepth), D3D_OK);
    face->Release();
    cube->Release();
}
} // namespace
} // namespace test
