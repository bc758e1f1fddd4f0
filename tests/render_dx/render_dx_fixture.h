// A cRenderDX initialised the way the render configuration initialises it, on the tests' hidden
// window, with read-back helpers. Tests skip when no GL context can be made.
#pragma once

#include "dx_fixture.h"
#include "render/dx/render_dx.h"
#include "support/vfs_fixture.h"

#include <optional>

namespace test
{
// Windowed X8R8G8B8 back buffer, D24S8 depth, bilinear filtering, neutral gamma.
tRenderParam DefaultParams();

// Every pixel of a colour surface of the current device (rows top first, X8 read with alpha
// 0xFF), and of its back buffer.
std::vector<uint32_t> ReadSurface(platform::IDirect3DSurface8* surface);
std::vector<uint32_t> ReadDeviceBackBuffer();

// The device with its protected view and projection setters opened to the tests.
class cOpenRenderDX : public cRenderDX
{
public:
    using cRenderDX::SetProj;
    using cRenderDX::SetView;
};

class RenderDXTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Every pixel of a colour surface (rows top first, X8 read with alpha 0xFF).
    std::vector<uint32_t> ReadPixels(platform::IDirect3DSurface8* surface);
    std::vector<uint32_t> ReadBackBuffer();
    std::vector<uint32_t> ReadFrontBuffer();

    cOpenRenderDX* m_render = nullptr;
};

// The engine's render globals for one test: `render` is the device, with fresh texture and shader
// managers; all three are cleared again when this goes.
class cRenderGlobals
{
public:
    explicit cRenderGlobals(cRender* device);
    ~cRenderGlobals();
    cRenderGlobals(const cRenderGlobals&) = delete;
    cRenderGlobals& operator=(const cRenderGlobals&) = delete;
};

// The same device driven by hand, for fixtures that need another base (a file-system fixture).
struct cRenderDXDevice : RenderDXTest
{
    void TestBody() override {}
    using RenderDXTest::ReadBackBuffer;
    using RenderDXTest::ReadFrontBuffer;
    using RenderDXTest::SetUp;
    using RenderDXTest::TearDown;
    bool Ready() const { return m_render != nullptr; }
    cOpenRenderDX* Render() const { return m_render; }
};

// A file system to mount folders in and the device with the engine's render globals on it, for
// tests that load shaders and textures by name and draw them. A derived SetUp returns at once
// when this one skipped.
class RenderDXFilesTest : public VfsTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    cRenderDXDevice m_device;
    std::optional<cRenderGlobals> m_globals;
};
} // namespace test
