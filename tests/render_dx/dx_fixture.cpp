// Fixtures of the Direct3D back end tests.
#include "dx_fixture.h"

#include "d3d8/windowed_parameters.h"
#include "window/window.h"

#include <cstring>

namespace test
{
using namespace platform;

tWindowHandle TestWindow()
{
    // The static initialiser runs at the first call, so the class is registered once and later
    // calls get the same handle; a null result is kept too and not tried again.
    static tWindowHandle window = []
    {
        const tWindowClass windowClass{0,       DefWindowProcedure, nullptr,
                                       nullptr, tCursor::Arrow,     "RenderDXTest"};
        if (!RegisterWindowClass(windowClass)) return tWindowHandle(nullptr);
        return CreateWindow("RenderDXTest", "render dx", WS_POPUP, 0, 0, kWindowSize, kWindowSize, nullptr,
                            nullptr);
    }();
    return window;
}

void DispatchPendingMessages()
{
    tMessage message{};
    while (PeekMessage(message, true))
        DispatchMessage(message);
}

void DXDeviceTest::SetUp()
{
    tWindowHandle window = TestWindow();
    // Each skip leaves SetUp at once, but googletest still runs TearDown, so a pointer not yet
    // filled has to be null by then.
    if (!window) GTEST_SKIP() << "no window system";
    m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!m_d3d) GTEST_SKIP() << "no Direct3D object";
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(kWindowSize, kWindowSize, window);
    parameters.EnableAutoDepthStencil = 1;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    if (m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING,
                            &parameters, &m_device) != D3D_OK)
        GTEST_SKIP() << "no GL context";
}

void DXDeviceTest::TearDown()
{
    // The device goes before the object that created it; either may still be null when SetUp
    // skipped.
    if (m_device) m_device->Release();
    if (m_d3d) m_d3d->Release();
}

} // namespace test
