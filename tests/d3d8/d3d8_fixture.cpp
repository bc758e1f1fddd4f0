// Device fixture for the Direct3D 8 stand-in tests.
#include "d3d8_fixture.h"

#include "d3d8/surface_pixels.h"
#include "d3d8/windowed_parameters.h"
#include "support/gl_driver.h"
#include "window/window.h"

namespace test
{
using namespace platform;

namespace
{
const char* const kClassName = "D3D8Test";

void RegisterTestClass()
{
    // A function-local static is initialised once, so the first test registers the class and later
    // SetUp calls skip it.
    static const bool registered = []
    {
        const tWindowClass windowClass{0, DefWindowProcedure, nullptr, nullptr, tCursor::Arrow, kClassName};
        return RegisterWindowClass(windowClass);
    }();
    (void)registered;
}
} // namespace

void D3D8Test::SetUp()
{
    KeepGlDriverLoaded();
    RegisterTestClass();
    m_window = CreateWindow(kClassName, "d3d8", WS_POPUP, 0, 0, int(kSize), int(kSize), nullptr, nullptr);
    // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still runs.
    // That is why TearDown checks each pointer.
    ASSERT_NE(m_window, nullptr);
    m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(m_d3d, nullptr);
    ASSERT_EQ(CreateDevice(), D3D_OK);
}

void D3D8Test::TearDown()
{
    // Released in the reverse order of creation. A test that releases m_device itself must also
    // null it, or it is released twice.
    if (m_device) m_device->Release();
    if (m_d3d) m_d3d->Release();
    if (m_window) DestroyWindow(m_window);
}

HRESULT D3D8Test::CreateDevice(D3DFORMAT depthFormat)
{
    // The old device goes first because a second one is refused while it lives. Nulling the
    // pointer keeps TearDown correct if the creation below fails.
    if (m_device) m_device->Release();
    m_device = nullptr;
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(kSize, kSize, m_window);
    parameters.EnableAutoDepthStencil = depthFormat != D3DFMT_UNKNOWN;
    parameters.AutoDepthStencilFormat = depthFormat;
    return m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
                               D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &m_device);
}

std::vector<uint32_t> D3D8Test::ReadPixels(IDirect3DSurface8* surface)
{
    return ReadSurfacePixels(*m_device, surface);
}

std::vector<uint32_t> D3D8Test::ReadBackBuffer()
{
    return ReadBackBufferPixels(*m_device);
}

void D3D8Test::DrawQuad(float left, float top, float right, float bottom, D3DCOLOR colour, float z)
{
    // Strip order: top left, top right, bottom left, bottom right. With y running down, this winds
    // clockwise on screen, so D3DCULL_CW drops the quad.
    const tScreenVertex quad[4] = {{left, top, z, 1.0f, colour, 0.0f, 0.0f},
                                   {right, top, z, 1.0f, colour, 1.0f, 0.0f},
                                   {left, bottom, z, 1.0f, colour, 0.0f, 1.0f},
                                   {right, bottom, z, 1.0f, colour, 1.0f, 1.0f}};
    // A failed ASSERT returns from DrawQuad only; the calling test carries on.
    ASSERT_EQ(m_device->SetVertexShader(kScreenFvf), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tScreenVertex)), D3D_OK);
}

std::vector<std::string> CoverageRows(const std::vector<uint32_t>& pixels, UINT width, UINT left, UINT top,
                                      UINT columns, UINT rows)
{
    // width is the row length of the whole image, not of the window being printed: with width 64,
    // left 8 and top 4, the first character comes from pixels[264]. Alpha is masked off, so opaque
    // black counts as uncovered. left + columns must not exceed width, or the row runs on into the
    // next one.
    std::vector<std::string> text;
    for (UINT y = top; y < top + rows; ++y)
    {
        std::string row;
        for (UINT x = left; x < left + columns; ++x)
            row += pixels[size_t(y) * width + x] & 0xFFFFFF ? '#' : '.';
        text.push_back(row);
    }
    return text;
}
} // namespace test
