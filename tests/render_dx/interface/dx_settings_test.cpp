// The "DirectX" settings subtree and the device parameters, from a scripted adapter and from the
// stand-in's own.
#include "render/dx/dx_settings.h"
#include "render/dx/dx_tables.h"
#include "render/interface/render_dx_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace platform;

// An adapter whose modes, formats and capabilities a test writes down.
class cScriptedDirect3D final : public IDirect3D8
{
public:
    // The starting adapter can do nearly all that the tests ask about, and each test takes
    // abilities away. Filtering stops at trilinear: no anisotropic flag is set. The members' own
    // initialisers have run before this body, so caps is already zeroed and the flags not named
    // here stay off.
    cScriptedDirect3D()
    {
        caps.Caps2 = D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_FULLSCREENGAMMA;
        caps.TextureCaps = D3DPTEXTURECAPS_CUBEMAP;
        caps.TextureFilterCaps = caps.CubeTextureFilterCaps =
            D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
            D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
        caps.TextureOpCaps = D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE;
        caps.MaxSimultaneousTextures = 4;
    }

    // The object is a plain member of the fixture, so nothing is counted and a Release by the code
    // under test can't destroy it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER8* identifier) override
    {
        std::memset(identifier, 0, sizeof *identifier);
        std::strcpy(identifier->Description, "Scripted Adapter");
        return D3D_OK;
    }
    UINT GetAdapterModeCount(UINT) override { return UINT(modes.size()); }
    HRESULT EnumAdapterModes(UINT, UINT mode, D3DDISPLAYMODE* displayMode) override
    {
        if (mode >= modes.size()) return D3DERR_INVALIDCALL;
        *displayMode = modes[mode];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* displayMode) override
    {
        *displayMode = desktop;
        return D3D_OK;
    }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT backBuffer, BOOL) override
    {
        // Only A8R8G8B8 can be refused, and only while alphaBackBuffer is false; any other back
        // buffer format is accepted, windowed or not.
        return backBuffer != D3DFMT_A8R8G8B8 || alphaBackBuffer ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE,
                              D3DFORMAT format) override
    {
        // The usage flags pick the list, with depth-stencil tested first and plain textures as the
        // rest. The resource type is ignored, so cube maps get the same answers as flat textures
        // and have to be switched off through caps.TextureCaps.
        const std::vector<D3DFORMAT>& list = usage & D3DUSAGE_DEPTHSTENCIL   ? depths
                                             : usage & D3DUSAGE_RENDERTARGET ? targets
                                                                             : textures;
        return Has(list, format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE type) override
    {
        // Sample types compare by their numeric value, so the default limit accepts no
        // multisampling and 2 samples, and refuses 3 and up.
        return type <= maxSamples ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT depth) override
    {
        // A depth format on the list matches whatever display and target formats it is asked with.
        return Has(depths, depth) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS8* out) override
    {
        *out = caps;
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, tWindowHandle, DWORD, D3DPRESENT_PARAMETERS*,
                         IDirect3DDevice8**) override
    {
        // No device is ever made here; the settings are worked out from the queries above alone.
        return D3DERR_NOTAVAILABLE;
    }

    // The order is deliberately not ascending, 1024 x 768 comes at two rates, and one mode alone
    // is 16-bit, so sorting, merging of sizes and splitting by depth all show in the results.
    std::vector<D3DDISPLAYMODE> modes = {{640, 480, 60, D3DFMT_X8R8G8B8},
                                         {640, 480, 60, D3DFMT_R5G6B5},
                                         {1024, 768, 60, D3DFMT_X8R8G8B8},
                                         {1024, 768, 85, D3DFMT_X8R8G8B8},
                                         {800, 600, 75, D3DFMT_X8R8G8B8}};
    D3DDISPLAYMODE desktop{1280, 1024, 60, D3DFMT_X8R8G8B8};
    std::vector<D3DFORMAT> textures = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5,
                                       D3DFMT_A4R4G4B4, D3DFMT_V8U8,     D3DFMT_L6V5U5};
    std::vector<D3DFORMAT> targets = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
    std::vector<D3DFORMAT> depths = {D3DFMT_D24S8, D3DFMT_D16};
    bool alphaBackBuffer = true;
    D3DMULTISAMPLE_TYPE maxSamples = D3DMULTISAMPLE_2_SAMPLES;
    D3DCAPS8 caps{};

private:
    static bool Has(const std::vector<D3DFORMAT>& list, D3DFORMAT format)
    {
        return std::find(list.begin(), list.end(), format) != list.end();
    }
};

// A null node gives an empty list, so a failed lookup shows up as a mismatch in the expectation
// and not as a crash.
std::vector<std::string> ChildNames(const cRenderItemDesc* node)
{
    std::vector<std::string> names;
    for (int i = 0; node && i < node->GetSize(); ++i)
        names.push_back(node->GetDesc(i));
    return names;
}

// Word 6 is the display depth, word 7 the depth buffer bits and word 8 the texture bits. The words
// left at zero matter too: word 5 at zero means full screen, and word 4 at zero sets no limit on
// the refresh rate.
tRenderCfg FullScreenCfg(int width, int height, int bits)
{
    tRenderCfg cfg{};
    cfg.word[0] = 1;
    cfg.word[2] = width;
    cfg.word[3] = height;
    cfg.word[6] = bits;
    cfg.word[7] = 32;
    cfg.word[8] = 32;
    cfg.word[10] = RENDER_FILTER_TRILINEAR;
    return cfg;
}

// The same size as the scripted adapter's own desktop, since Fill hands it over directly and
// doesn't build the tree first.
const tRenderItemValue kDesktop{{1280, 1024, 0}};

class DXSettingsTest : public ::testing::Test
{
protected:
    // Every word starts at -7, so a word that FillDXRenderParam leaves alone can't pass for
    // PF_NONE or for zero.
    tRenderParam Fill(const tRenderCfg& cfg)
    {
        tRenderParam params;
        std::fill(std::begin(params.word), std::end(params.word), -7);
        FillDXRenderParam(&m_d3d, cfg, params, PF_X8R8G8B8, kDesktop);
        return params;
    }
    // The adapter node of a tree built from the scripted adapter.
    const cRenderItemDesc* Adapter()
    {
        // The adapter is read when the tree is built, so a test has to change m_d3d before it
        // calls this. The node returned belongs to m_root and lasts as long as the fixture. The
        // checks here don't stop the test, so callers must test the result for null themselves.
        _tRenderPixelFormat format = PF_NONE;
        tRenderItemValue mode;
        BuildDXRenderDesc(&m_d3d, &m_root, format, mode);
        EXPECT_EQ(format, PF_X8R8G8B8);
        EXPECT_EQ(mode.word[0], 1280);
        EXPECT_EQ(mode.word[1], 1024);
        const cRenderItemDesc* directX = m_root.FindChild("DirectX", 0);
        EXPECT_NE(directX, nullptr);
        EXPECT_EQ(directX ? directX->GetInt() : 0, 1);
        return directX ? directX->Get(0) : nullptr;
    }

    cScriptedDirect3D m_d3d;
    cRenderItemDesc m_root;
};

TEST_F(DXSettingsTest, SixteenBitTexturesPreferTheMostAlpha)
{
    tRenderCfg cfg = FullScreenCfg(640, 480, 16);
    // Three listed texture formats have 16 bits. A1R5G5B5 stands before A4R4G4B4 in the list, yet
    // the one with 4 alpha bits must win over the one with 1; the opaque choice in word 9 is
    // R5G6B5.
    cfg.word[8] = 16;
    const tRenderParam params = Fill(cfg);
    EXPECT_EQ(params.word[9], PF_R5G6B5);
    EXPECT_EQ(params.word[8], PF_A4R4G4B4);
}

TEST_F(DXSettingsTest, WindowedSizeIsLimitedToTheDesktop)
{
    // Both sides exceed the desktop, so 1600 x 1200 becomes 1280 x 1024. The rate of 60 asked for
    // below must come out as 0, because a window has no refresh rate of its own.
    tRenderCfg cfg = FullScreenCfg(1600, 1200, 32);
    cfg.word[5] = 1;
    cfg.word[4] = 60;
    tRenderParam params = Fill(cfg);
    EXPECT_EQ(params.word[2], 1280);
    EXPECT_EQ(params.word[3], 1024);
    EXPECT_EQ(params.word[4], 0);
    EXPECT_EQ(params.word[5], 1);
    EXPECT_EQ(params.word[6], PF_A8R8G8B8);
    m_d3d.alphaBackBuffer = false;
    params = Fill(cfg);
    EXPECT_EQ(params.word[6], PF_X8R8G8B8) << "the desktop format when A8R8G8B8 is refused";
}

TEST_F(DXSettingsTest, RefreshRateIsTheHighestWithinTheLimit)
{
    // With a limit of 75 the 85 Hz mode is out and 75 is taken. With 0 there is no limit, yet the
    // answer is 85 and not 100, because the 100 Hz mode is R5G6B5 and the configuration asks for
    // 32 bits.
    m_d3d.modes = {{1024, 768, 60, D3DFMT_X8R8G8B8},
                   {1024, 768, 75, D3DFMT_X8R8G8B8},
                   {1024, 768, 85, D3DFMT_X8R8G8B8},
                   {1024, 768, 100, D3DFMT_R5G6B5}};
    tRenderCfg cfg = FullScreenCfg(1024, 768, 32);
    cfg.word[4] = 75;
    EXPECT_EQ(Fill(cfg).word[4], 75);
    cfg.word[4] = 0;
    EXPECT_EQ(Fill(cfg).word[4], 85);
}

TEST_F(DXSettingsTest, CopiesTheConfigurationAndChoosesEveryFormat)
{
    tRenderCfg cfg = FullScreenCfg(640, 480, 32);
    // Each copied word gets a value that names its source, so a mix-up shows at once: word 9 holds
    // 109 and must arrive in word 22, word 17 holds 117 and must arrive in word 28.
    for (int word : {9, 12, 13, 14, 17, 20, 21})
        cfg.word[word] = 100 + word;
    const tRenderParam params = Fill(cfg);
    EXPECT_EQ(params.word[0], 1);
    EXPECT_EQ(params.word[22], 109);
    EXPECT_EQ(params.word[23], RENDER_FILTER_TRILINEAR);
    EXPECT_EQ(params.word[25], 112);
    EXPECT_EQ(params.word[26], 113);
    EXPECT_EQ(params.word[27], 114);
    EXPECT_EQ(params.word[28], 117);
    EXPECT_EQ(params.word[29], 120);
    EXPECT_EQ(params.word[30], 121);
    // No rate was asked for, so this is the best one the mode list has for 640 x 480 at 32 bits.
    EXPECT_EQ(params.word[4], 60);
    EXPECT_EQ(params.word[6], PF_A8R8G8B8);
    EXPECT_EQ(params.word[7], PF_D24S8);
    EXPECT_EQ(params.word[8], PF_A8R8G8B8);
    EXPECT_EQ(params.word[9], PF_X8R8G8B8);
    EXPECT_EQ(params.word[10], PF_A8R8G8B8);
    EXPECT_EQ(params.word[11], PF_X8R8G8B8);
    // Words 12 and 14 are the render targets with and without alpha, and words 13 and 15 hold the
    // depth formats that go with them.
    EXPECT_EQ(params.word[12], PF_A8R8G8B8);
    EXPECT_EQ(params.word[13], PF_D24S8);
    EXPECT_EQ(params.word[14], PF_X8R8G8B8);
    EXPECT_EQ(params.word[15], PF_D24S8);
    EXPECT_EQ(params.word[16], PF_A8R8G8B8);
    EXPECT_EQ(params.word[18], PF_X8R8G8B8);
    EXPECT_EQ(params.word[20], PF_V8U8);
    EXPECT_EQ(params.word[21], PF_L6V5U5);
    EXPECT_EQ(params.word[24], RENDER_FILTER_TRILINEAR);
}

TEST_F(DXSettingsTest, MissingFormatsStayNoneOrFallBack)
{
    m_d3d.caps.TextureCaps = 0;             // no cube maps
    m_d3d.caps.MaxSimultaneousTextures = 1; // no bump mapping
    m_d3d.targets = {D3DFMT_A4R4G4B4};      // a 16-bit alpha target only
    m_d3d.depths = {D3DFMT_D16};            // no 24-bit depth
    m_d3d.caps.CubeTextureFilterCaps = D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MINFLINEAR |
                                       D3DPTFILTERCAPS_MIPFPOINT; // bilinear at most
    tRenderCfg cfg = FullScreenCfg(640, 480, 32);
    // This asks for more than the cube filter flags allow, to tell the two filter words apart:
    // word 23 keeps the request as it is, while word 24 is lowered to what the flags support, here
    // bilinear.
    cfg.word[10] = RENDER_FILTER_ANISOTROPIC;
    const tRenderParam params = Fill(cfg);
    EXPECT_EQ(params.word[7], PF_NONE) << "no depth of the configured bits";
    EXPECT_EQ(params.word[12], PF_A4R4G4B4) << "alpha target searched at any depth";
    EXPECT_EQ(params.word[14], PF_A4R4G4B4) << "no opaque target: the alpha one";
    EXPECT_EQ(params.word[13], PF_D16) << "target depth of any bits";
    // These words must be written as PF_NONE, not skipped, or the -7 from Fill would remain in
    // them.
    for (int word : {10, 11, 16, 17, 18, 19, 20, 21})
        EXPECT_EQ(params.word[word], PF_NONE) << "word " << word;
    EXPECT_EQ(params.word[23], RENDER_FILTER_ANISOTROPIC);
    EXPECT_EQ(params.word[24], RENDER_FILTER_BILINEAR);
}

TEST_F(DXSettingsTest, TreeHasAdapterWindowModesAndDepthsInOrder)
{
    const cRenderItemDesc* adapter = Adapter();
    ASSERT_NE(adapter, nullptr);
    EXPECT_STREQ(adapter->GetDesc(), "Scripted Adapter");
    EXPECT_EQ(adapter->GetInt(), 0);
    // The order is part of the contract: the other tests reach FullScreen as child 0 and Windowed
    // as child 1, and the 32 bit node as child 0 below them.
    EXPECT_EQ(ChildNames(adapter), (std::vector<std::string>{"FullScreen", "Windowed"}));
    EXPECT_EQ(ChildNames(adapter->Get(0)), (std::vector<std::string>{"32 bit", "16 bit"}));
    // Full screen lists both depths because the modes come in both; the window has just 32 bit,
    // the depth of the scripted desktop.
    EXPECT_EQ(ChildNames(adapter->Get(1)), (std::vector<std::string>{"32 bit"}));
    EXPECT_EQ(adapter->Get(0)->Get(1)->GetInt(), 16);
    const cRenderItemDesc* options = adapter->Get(0)->Get(0);
    EXPECT_EQ(ChildNames(options),
              (std::vector<std::string>{"Triplebuffer", "Gamma", "TextureFilter", "Resolutions", "ZbufferBpp",
                                        "TextureBpp", "ShadowType", "AntiAliasing", "PostProcessing"}));
    EXPECT_EQ(options->Get(3)->GetInt(), 3);
    EXPECT_EQ(options->Get(8)->GetInt(), 1);
}

TEST_F(DXSettingsTest, TreeOptionsFollowTheAdapter)
{
    m_d3d.caps.Caps = 2; // bit 1 forbids post-processing
    const cRenderItemDesc* adapter = Adapter();
    ASSERT_NE(adapter, nullptr);
    const cRenderItemDesc* full = adapter->Get(0)->Get(0);
    const cRenderItemDesc* window = adapter->Get(1)->Get(0);
    EXPECT_EQ(ChildNames(full->FindChild("Triplebuffer", 0)), (std::vector<std::string>{"Off", "On"}));
    // The window gets "Off" alone for triple buffering and gamma, even though the adapter reports
    // the gamma ability that gives full screen its "On".
    EXPECT_EQ(ChildNames(window->FindChild("Triplebuffer", 0)), (std::vector<std::string>{"Off"}));
    EXPECT_EQ(ChildNames(full->FindChild("Gamma", 0)), (std::vector<std::string>{"Off", "On"}));
    EXPECT_EQ(ChildNames(window->FindChild("Gamma", 0)), (std::vector<std::string>{"Off"}));
    // The list ends at trilinear because the scripted filter flags have no anisotropic bit.
    EXPECT_EQ(ChildNames(full->FindChild("TextureFilter", 0)),
              (std::vector<std::string>{"None", "Point", "Bilinear", "Trilinear"}));
    EXPECT_EQ(ChildNames(full->FindChild("ZbufferBpp", 0)), (std::vector<std::string>{"16 bit", "32 bit"}));
    EXPECT_EQ(ChildNames(full->FindChild("TextureBpp", 0)), (std::vector<std::string>{"16 bit", "32 bit"}));
    const cRenderItemDesc* shadows = full->FindChild("ShadowType", 0);
    EXPECT_EQ(ChildNames(shadows),
              (std::vector<std::string>{"None", "Simple", "ShadowMap", "ShadowMapModel"}));
    EXPECT_EQ(ChildNames(shadows->Get(3)), (std::vector<std::string>{"Low", "Med", "Hi"}));
    EXPECT_EQ(shadows->Get(3)->Get(2)->GetInt(), 256);
    // maxSamples stops at 2 samples, so "2x" is the last entry.
    EXPECT_EQ(ChildNames(full->FindChild("AntiAliasing", 0)), (std::vector<std::string>{"None", "2x"}));
    // A forbidden option is left out of the tree altogether, not offered with a single "Off".
    EXPECT_EQ(full->FindChild("PostProcessing", 0), nullptr);
}

TEST_F(DXSettingsTest, ResolutionsAreDistinctSizesAscendingWithTheirBestRefresh)
{
    const cRenderItemDesc* adapter = Adapter();
    ASSERT_NE(adapter, nullptr);
    const cRenderItemDesc* resolutions = adapter->Get(0)->Get(0)->FindChild("Resolutions", 0);
    ASSERT_NE(resolutions, nullptr);
    // Five modes give three 32-bit sizes: 800 x 600 is last in the mode list but sorts into the
    // middle, and the two 1024 x 768 entries become one, which keeps 85 of the rates 60 and 85.
    EXPECT_EQ(ChildNames(resolutions), (std::vector<std::string>{"640 x 480", "800 x 600", "1024 x 768"}));
    const tRenderItemValue& value = resolutions->Get(2)->GetValue();
    EXPECT_EQ(value.word[0], 1024);
    EXPECT_EQ(value.word[1], 768);
    EXPECT_EQ(value.word[2], 85);
    // R5G6B5 appears in one mode only, so the 16 bit node has a single size.
    const cRenderItemDesc* sixteen = adapter->Get(0)->Get(1)->FindChild("Resolutions", 0);
    EXPECT_EQ(ChildNames(sixteen), (std::vector<std::string>{"640 x 480"}));
}

TEST_F(DXSettingsTest, AdapterWithoutWindowedRenderingHasOnlyFullScreen)
{
    m_d3d.caps.Caps2 = 0;
    const cRenderItemDesc* adapter = Adapter();
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(ChildNames(adapter), (std::vector<std::string>{"FullScreen"}));
}

TEST_F(DXSettingsTest, WithoutAnObjectOnlyTheCopyIsMade)
{
    tRenderCfg cfg = FullScreenCfg(800, 600, 32);
    tRenderParam params;
    std::fill(std::begin(params.word), std::end(params.word), -7);
    FillDXRenderParam(nullptr, cfg, params, PF_X8R8G8B8, kDesktop);
    // The requested size comes through unlimited. The format words are cleared to 0, no longer -7,
    // and word 24 takes the requested filter as it is, with no flags to lower it.
    EXPECT_EQ(params.word[2], 800);
    EXPECT_EQ(params.word[7], 0);
    EXPECT_EQ(params.word[24], RENDER_FILTER_TRILINEAR);
}

// The stand-in's adapter, through the entry points the configuration calls.
TEST(DXSettingsStandInTest, DescribesTheStandInAdapterAndItsDesktop)
{
    // This object only tells whether one can be made, so that the test can skip; it is released at
    // once because the entry points below aren't given one.
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d) GTEST_SKIP() << "no Direct3D object";
    d3d->Release();
    cRenderItemDesc root;
    _tRenderPixelFormat format = PF_NONE;
    tRenderItemValue desktop;
    AddDXRenderDesc(&root, format, desktop);
    EXPECT_EQ(format, PF_X8R8G8B8);
    // The desktop size depends on the machine, so no exact value can be expected.
    EXPECT_GT(desktop.word[0], 0);
    // The 1 makes the search go below the direct children: "Windowed" sits under the adapter node,
    // which is itself under "DirectX".
    const cRenderItemDesc* windowed = root.FindChild("Windowed", 1);
    ASSERT_NE(windowed, nullptr);
    EXPECT_NE(windowed->FindChild("Resolutions", 1), nullptr);

    tRenderCfg cfg = FullScreenCfg(640, 480, 32);
    cfg.word[5] = 1;
    tRenderParam params{};
    // Format and desktop come from the tree call above, so the two entry points must run in this
    // order.
    GetDXRenderParam(cfg, params, format, desktop);
    EXPECT_EQ(params.word[6], PF_A8R8G8B8);
    EXPECT_EQ(params.word[7], PF_D24S8);
    EXPECT_EQ(params.word[8], PF_A8R8G8B8);
    EXPECT_EQ(params.word[12], PF_A8R8G8B8);
}
} // namespace
