// The Direct3D object: adapter, modes, format checks, capabilities, the Direct3D 9 probe and
// device creation failures.
#include "d3d8_fixture.h"

#include <cstring>

namespace test
{
namespace
{
using namespace platform;

TEST(Direct3DCreate, RefusesOtherSdkVersions)
{
    // A plain TEST without the fixture: the version is checked on creation, so neither a window
    // nor a device is needed.
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION + 1), nullptr);
    EXPECT_EQ(Direct3DCreate9(D3D9_SDK_VERSION + 1), nullptr);
}

TEST_F(D3D8Test, OneAdapterNamedAfterTheGlRenderer)
{
    EXPECT_EQ(m_d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER8 identifier;
    ASSERT_EQ(m_d3d->GetAdapterIdentifier(0, D3DENUM_NO_WHQL_LEVEL, &identifier), D3D_OK);
    // llvmpipe is Mesa's software renderer. The test therefore passes only where GL runs on it,
    // and fails on a machine that uses a graphics card's driver.
    EXPECT_NE(std::strstr(identifier.Description, "llvmpipe"), nullptr) << identifier.Description;
    EXPECT_EQ(m_d3d->GetAdapterIdentifier(1, 0, &identifier), D3DERR_INVALIDCALL);
}

TEST_F(D3D8Test, DisplayModesHaveSixteenBitsOrMore)
{
    const UINT count = m_d3d->GetAdapterModeCount(0);
    // Without this check an empty mode list would skip the loop and let the test go on with
    // nothing examined.
    ASSERT_GT(count, 0u);
    for (UINT i = 0; i < count; ++i)
    {
        D3DDISPLAYMODE mode;
        ASSERT_EQ(m_d3d->EnumAdapterModes(0, i, &mode), D3D_OK);
        EXPECT_GT(mode.Width, 0u);
        EXPECT_TRUE(mode.Format == D3DFMT_X8R8G8B8 || mode.Format == D3DFMT_R5G6B5 ||
                    mode.Format == D3DFMT_X1R5G5B5);
    }
    D3DDISPLAYMODE mode;
    // Valid indices run from 0 to count - 1, so count itself is the first one refused.
    EXPECT_EQ(m_d3d->EnumAdapterModes(0, count, &mode), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    D3DDISPLAYMODE deviceMode;
    ASSERT_EQ(m_device->GetDisplayMode(&deviceMode), D3D_OK);
    EXPECT_EQ(deviceMode.Width, mode.Width); // windowed: the desktop's mode
}

// One question to CheckDeviceFormat with the answer expected; a format can appear several times,
// since the answer depends on the usage and resource type too.
struct tFormatCase
{
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT expected;
};

TEST_F(D3D8Test, CheckDeviceFormatAnswersPerUse)
{
    // DXT1 shows why the use matters: it can be sampled as a texture but not rendered to. A8R8G8B8
    // likewise serves as a texture and a render target but not as a depth buffer.
    const tFormatCase cases[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3D_OK},
        {0, D3DRTYPE_CUBETEXTURE, D3DFMT_DXT3, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_V8U8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_L6V5U5, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_X8L8V8U8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_P8, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_TEXTURE, D3DFMT_Q8W8V8U8, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DYNAMIC, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_CUBETEXTURE, D3DFMT_R5G6B5, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D15S1, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
    };
    // The display format stays X8R8G8B8 throughout, so the answers differ only by the row. All
    // rows share one expectation, hence the format and usage in the message to tell which one
    // failed.
    for (const tFormatCase& entry : cases)
        EXPECT_EQ(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, entry.usage, entry.type,
                                           entry.format),
                  entry.expected)
            << "format " << entry.format << " usage " << entry.usage;
    EXPECT_EQ(
        m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
        D3DERR_NOTAVAILABLE); // not a display format
}

TEST_F(D3D8Test, DeviceTypeDepthMatchAndMultisampleChecks)
{
    // The last argument is the windowed flag. A back buffer with alpha goes with a 32-bit display
    // without it, but a 16-bit display does not take a 32-bit back buffer.
    EXPECT_EQ(m_d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1), D3D_OK);
    EXPECT_EQ(m_d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 0), D3D_OK);
    EXPECT_EQ(m_d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, 0),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(m_d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D16),
              D3D_OK);
    // The depth format is the same as in the passing check above; DXT1 fails because it cannot be
    // a render target.
    EXPECT_EQ(m_d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_DXT1, D3DFMT_D16),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 1, D3DMULTISAMPLE_NONE),
              D3D_OK);
    // Only the single-sample type is offered, which agrees with CreateDevice refusing a
    // multisampled back buffer.
    EXPECT_EQ(
        m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 1, D3DMULTISAMPLE_2_SAMPLES),
        D3DERR_NOTAVAILABLE);
}

TEST_F(D3D8Test, CapabilitiesAreTheDocumentedFixedSet)
{
    D3DCAPS8 caps;
    ASSERT_EQ(m_d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    D3DCAPS8 deviceCaps;
    ASSERT_EQ(m_device->GetDeviceCaps(&deviceCaps), D3D_OK);
    // Neither struct is initialised before its call, so comparing all the bytes also catches a
    // field that one of the two queries leaves unset.
    EXPECT_EQ(std::memcmp(&caps, &deviceCaps, sizeof caps), 0);
    EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
    EXPECT_EQ(caps.MaxSimultaneousTextures, 8u);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 1));
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA);
    EXPECT_TRUE(caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES);
    const DWORD textureCaps =
        D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPCUBEMAP | D3DPTEXTURECAPS_PROJECTED;
    // Comparing the masked value with the mask demands all three bits; testing it for non-zero
    // would pass with just one. The check below it is the reverse: neither of the two restrictions
    // may be set.
    EXPECT_EQ(caps.TextureCaps & textureCaps, textureCaps);
    EXPECT_FALSE(caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY));
    const DWORD bump = D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE;
    EXPECT_EQ(caps.TextureOpCaps & bump, bump);
    // Texture size and memory depend on the machine, so these are lower bounds and not exact
    // values.
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
    EXPECT_GT(m_device->GetAvailableTextureMem(), 0u);
}

TEST(Direct3D9Probe, AllowsProjectedBumpMapping)
{
    IDirect3D9* d3d9 = Direct3DCreate9(D3D9_SDK_VERSION);
    ASSERT_NE(d3d9, nullptr);
    D3DCAPS9 caps;
    ASSERT_EQ(d3d9->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // This flag states a restriction, so it has to be absent for projected bump mapping to be
    // allowed, while the projected flag has to be present.
    EXPECT_FALSE(caps.TextureCaps & D3DPTEXTURECAPS_NOPROJECTEDBUMPENV);
    EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_PROJECTED);
    // Querying the capabilities must not keep a reference, so releasing the one from creation
    // brings the count to 0.
    EXPECT_EQ(d3d9->Release(), 0u);
}

TEST_F(D3D8Test, CreateDeviceRefusesWhatItCannotHonour)
{
    // With a device alive, each creation would be refused as D3DERR_NOTAVAILABLE, as the last
    // check shows, and the reason under test would stay hidden.
    m_device->Release();
    m_device = nullptr;
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = kSize;
    parameters.BackBufferHeight = kSize;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = m_window;
    parameters.Windowed = 1;
    IDirect3DDevice8* device = nullptr;
    // Each refused case is a copy of the same base parameters with one aspect spoiled, so the
    // failure can be put down to that aspect.
    D3DPRESENT_PARAMETERS multisampled = parameters;
    multisampled.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, 0, &multisampled, &device),
              D3DERR_INVALIDCALL);
    D3DPRESENT_PARAMETERS noWindow = parameters;
    // The address of a local variable gives a handle that is not null and yet belongs to no
    // window, so a mere null check does not pass this case.
    int notAWindow = 0;
    noWindow.hDeviceWindow = &notAWindow;
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, &notAWindow, 0, &noWindow, &device), D3DERR_INVALIDCALL);
    D3DPRESENT_PARAMETERS badDepth = parameters;
    badDepth.EnableAutoDepthStencil = 1;
    badDepth.AutoDepthStencilFormat = D3DFMT_A8R8G8B8;
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, 0, &badDepth, &device), D3DERR_INVALIDCALL);
    // The pointer started as null and three creations have failed, so none of them may have stored
    // a device in it.
    EXPECT_EQ(device, nullptr);

    // A full-screen rate the adapter lacks fails; the adapter's default rate then succeeds.
    D3DDISPLAYMODE mode;
    ASSERT_EQ(m_d3d->EnumAdapterModes(0, 0, &mode), D3D_OK);
    D3DPRESENT_PARAMETERS fullScreen = parameters;
    fullScreen.Windowed = 0;
    // Size and format come from a mode the adapter lists, which leaves the refresh rate as the
    // only thing to refuse.
    fullScreen.BackBufferWidth = mode.Width;
    fullScreen.BackBufferHeight = mode.Height;
    fullScreen.BackBufferFormat = mode.Format;
    fullScreen.FullScreen_RefreshRateInHz = 1234;
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, 0, &fullScreen, &device), D3DERR_INVALIDCALL);
    fullScreen.FullScreen_RefreshRateInHz = 0;
    // Stored in m_device so that TearDown releases it, and so that it is still alive when the last
    // check asks for a second device.
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, 0, &fullScreen, &m_device), D3D_OK);
    // This overwrites mode, so the width is compared with the value kept in fullScreen.
    ASSERT_EQ(m_device->GetDisplayMode(&mode), D3D_OK);
    EXPECT_EQ(mode.Width, fullScreen.BackBufferWidth);
    // One device at a time.
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, 0, &parameters, &device), D3DERR_NOTAVAILABLE);
}
} // namespace
} // namespace test
