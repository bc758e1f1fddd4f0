// The cRenderDX fixture.
#include "render_dx_fixture.h"

#include "d3d8/surface_pixels.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"

namespace test
{
using namespace platform;

// Starts a cRenderDX on the hidden test window, copies its surfaces into pixel vectors and puts
// the engine's render globals on it. The device has to be running before the globals are made, and
// the globals go before it closes. Without a window or a GL context the fixtures skip, leaving the
// device pointer null, which the later steps test.
tRenderParam DefaultParams()
{
    tRenderParam params{};
    params.word[0] = 1;
    params.word[2] = kWindowSize;
    params.word[3] = kWindowSize;
    params.word[5] = 1;
    params.word[6] = PF_X8R8G8B8;
    params.word[7] = PF_D24S8;
    params.word[8] = PF_A8R8G8B8;
    params.word[9] = PF_X8R8G8B8;
    params.word[12] = PF_A8R8G8B8;
    params.word[13] = PF_D24S8;
    params.word[14] = PF_X8R8G8B8;
    params.word[15] = PF_D24S8;
    params.word[23] = RENDER_FILTER_BILINEAR;
    params.word[24] = RENDER_FILTER_BILINEAR;
    params.word[25] = 50; // neutral gamma, brightness and contrast settings
    params.word[26] = 50;
    params.word[27] = 50;
    return params;
}

void RenderDXTest::SetUp()
{
    tWindowHandle window = TestWindow();
    if (!window) GTEST_SKIP() << "no window system";
    m_render = new cOpenRenderDX;
    if (!m_render->Init(window, DefaultParams()))
    {
        delete m_render;
        m_render = nullptr;
        GTEST_SKIP() << "no GL context";
    }
}

void RenderDXTest::TearDown()
{
    // GoogleTest runs TearDown even after SetUp skipped, so there may be no device.
    if (!m_render) return;
    m_render->Close();
    delete m_render;
}

std::vector<uint32_t> ReadSurface(IDirect3DSurface8* surface)
{
    return ReadSurfacePixels(*cRenderDX::m_d3dd, surface);
}

std::vector<uint32_t> ReadDeviceBackBuffer()
{
    return ReadBackBufferPixels(*cRenderDX::m_d3dd);
}

std::vector<uint32_t> RenderDXTest::ReadPixels(IDirect3DSurface8* surface)
{
    return ReadSurface(surface);
}

std::vector<uint32_t> RenderDXTest::ReadBackBuffer()
{
    return ReadDeviceBackBuffer();
}

std::vector<uint32_t> RenderDXTest::ReadFrontBuffer()
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    IDirect3DSurface8* image = nullptr;
    EXPECT_EQ(device->CreateImageSurface(kWindowSize, kWindowSize, D3DFMT_A8R8G8B8, &image), D3D_OK);
    // Zeros of full size keep a caller's pixel indexing in range after the failure is recorded.
    if (!image) return std::vector<uint32_t>(size_t(kWindowSize) * kWindowSize);
    EXPECT_EQ(device->GetFrontBuffer(image), D3D_OK);
    std::vector<uint32_t> pixels = ReadImageRows(*image, UINT(kWindowSize), UINT(kWindowSize));
    image->Release();
    return pixels;
}

cRenderGlobals::cRenderGlobals(cRender* device)
{
    render = device;
    textureManager = new cTextureManager;
    shaderManager = new cShaderManager;
}

// Deletes in reverse order of creation and clears render last, so it is still set while both
// managers are destroyed. The device itself is not deleted here.
cRenderGlobals::~cRenderGlobals()
{
    delete shaderManager;
    shaderManager = nullptr;
    delete textureManager;
    textureManager = nullptr;
    render = nullptr;
}
void RenderDXFilesTest::SetUp()
{
    VfsTest::SetUp();
    m_device.SetUp();
    // The skip inside m_device.SetUp() returns only from that call, so this function must test for
    // the device and leave too.
    if (!m_device.Ready()) GTEST_SKIP() << "no GL context";
    m_globals.emplace(m_device.Render());
}

void RenderDXFilesTest::TearDown()
{
    // Does nothing when SetUp skipped before making the globals.
    m_globals.reset();
    m_device.TearDown();
    VfsTest::TearDown();
}
} // namespace test
