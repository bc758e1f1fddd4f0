// The device-state cache against the stand-in device's own state.
#include "render_dx/dx_fixture.h"

#include "render/dx/dx_state_cache.h"
#include "render/dx/dx_tables.h"

namespace
{
using namespace platform;

// Runs with a cache sized to the real device. The tests change state through the SetDX functions
// and read it back with the device's own Get calls, or change the device directly so that cache
// and device disagree on purpose, which shows whether a later set was sent or skipped.
class DXStateCacheTest : public test::DXDeviceTest
{
protected:
    void SetUp() override
    {
        DXDeviceTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // lines below would still run and use a device the base may not have created.
        if (IsSkipped()) return;
        D3DCAPS8 caps;
        ASSERT_EQ(m_device->GetDeviceCaps(&caps), D3D_OK);
        InitDXStateCache(int(caps.MaxTextureBlendStages));
    }
    // GoogleTest calls TearDown after a skipped set-up too, and DoneLeavesNoStages has already
    // emptied the cache itself, so DoneDXStateCache has to accept being called with nothing to
    // free. The cache goes first, before the base tears down its part.
    void TearDown() override
    {
        DoneDXStateCache();
        DXDeviceTest::TearDown();
    }

    // Takes a cache index such as DXRS_ZFUNC, not a D3DRS value; the table entry's type field
    // translates it for the device.
    DWORD DeviceRenderState(int index)
    {
        DWORD value = 0;
        EXPECT_EQ(m_device->GetRenderState(g_DXRenderState[index].type, &value), D3D_OK);
        return value;
    }
    DWORD DeviceStageState(int stage, int entry)
    {
        DWORD value = 0;
        EXPECT_EQ(
            m_device->GetTextureStageState(DWORD(stage), g_pDXRenderStageState[stage][entry].type, &value),
            D3D_OK);
        return value;
    }
    BOOL DeviceLightEnabled(DWORD light)
    {
        BOOL enabled = 0;
        EXPECT_EQ(m_device->GetLightEnable(light, &enabled), D3D_OK);
        return enabled;
    }
    // Every known cache entry equals the device.
    void ExpectCacheEqualsDevice()
    {
        for (int index = 0; index < DXRS_COUNT; ++index)
        {
            // An entry not set since start or reset holds DX_STATE_UNKNOWN while the device has a
            // real value, so comparing it would fail for no reason.
            if (g_DXRenderState[index].value == DX_STATE_UNKNOWN) continue;
            EXPECT_EQ(g_DXRenderState[index].value, DeviceRenderState(index)) << "render state " << index;
        }
        for (int stage = 0; stage < g_nDXNumStages; ++stage)
        {
            for (int entry = 0; entry < DXTSS_COUNT; ++entry)
            {
                if (g_pDXRenderStageState[stage][entry].value == DX_STATE_UNKNOWN) continue;
                EXPECT_EQ(g_pDXRenderStageState[stage][entry].value, DeviceStageState(stage, entry))
                    << "stage " << stage << " entry " << entry;
            }
            IDirect3DBaseTexture8* texture = nullptr;
            // GetTexture adds a reference to the texture it returns, so the Release below balances
            // it; otherwise the texture would outlive the test.
            EXPECT_EQ(m_device->GetTexture(DWORD(stage), &texture), D3D_OK);
            EXPECT_EQ(texture, g_pDXRenderStageTexture[stage]) << "stage texture " << stage;
            if (texture) texture->Release();
        }
        if (g_nDXVertexShader != -1)
        {
            DWORD shader = 0;
            EXPECT_EQ(m_device->GetVertexShader(&shader), D3D_OK);
            EXPECT_EQ(DWORD(g_nDXVertexShader), shader);
        }
        // Only the tracked lights are compared. With mask 0x32, binary 110010, light 1 must be on
        // and lights 0, 2 and 3 off, while bits 4 and 5 are not looked at.
        for (DWORD light = 0; light < DX_TRACKED_LIGHTS; ++light)
            EXPECT_EQ(DeviceLightEnabled(light), BOOL((g_dwDXLightEnableMask >> light) & 1))
                << "light " << light;
    }
};

TEST_F(DXStateCacheTest, StartsUnknownWithTheTypesInTheirOrder)
{
    EXPECT_GT(g_nDXNumStages, 0);
    EXPECT_EQ(g_DXRenderState[DXRS_ZENABLE].type, D3DRS_ZENABLE);
    EXPECT_EQ(g_DXRenderState[DXRS_SOFTWAREVERTEXPROCESSING].type, D3DRS_SOFTWAREVERTEXPROCESSING);
    for (int stage = 0; stage < g_nDXNumStages; ++stage)
    {
        EXPECT_EQ(g_pDXRenderStageState[stage][DXTSS_TEXTURETRANSFORMFLAGS].type,
                  D3DTSS_TEXTURETRANSFORMFLAGS);
        EXPECT_EQ(g_pDXRenderStageState[stage][DXTSS_COLOROP].type, D3DTSS_COLOROP);
        EXPECT_EQ(g_pDXRenderStageState[stage][DXTSS_RESULTARG].type, D3DTSS_RESULTARG);
        for (const tRenderDXRenderStageState& state : g_pDXRenderStageState[stage])
            EXPECT_EQ(state.value, DX_STATE_UNKNOWN);
        EXPECT_EQ(g_pDXRenderStageTexture[stage], nullptr);
    }
    for (const tRenderDXRenderState& state : g_DXRenderState)
        EXPECT_EQ(state.value, DX_STATE_UNKNOWN);
    EXPECT_EQ(g_nDXVertexShader, -1);
    EXPECT_EQ(g_nDXPixelShader, -1);
    EXPECT_EQ(g_dwDXLightEnableMask, 0u);
}

// A value changed behind the cache shows whether the next set reached the device.
TEST_F(DXStateCacheTest, ASetReachesTheDeviceOnlyWhenTheValueChanges)
{
    SetDXRenderState(m_device, DXRS_CULLMODE, D3DCULL_CW);
    EXPECT_EQ(DeviceRenderState(DXRS_CULLMODE), DWORD(D3DCULL_CW));
    // Goes round the cache, which still believes CW is set. The next set of CW is therefore
    // skipped, and NONE staying on the device proves it.
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    SetDXRenderState(m_device, DXRS_CULLMODE, D3DCULL_CW);
    EXPECT_EQ(DeviceRenderState(DXRS_CULLMODE), DWORD(D3DCULL_NONE)) << "the same value was sent again";

    SetDXTextureStageState(m_device, 1, DXTSS_COLOROP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    SetDXTextureStageState(m_device, 1, DXTSS_COLOROP, D3DTOP_MODULATE);
    EXPECT_EQ(DeviceStageState(1, DXTSS_COLOROP), DWORD(D3DTOP_ADD));

    SetDXVertexShader(m_device, int(g_DXVertexShader[RENDER_VERTEX_COLOR]));
    m_device->SetVertexShader(g_DXVertexShader[RENDER_VERTEX_MESH]);
    SetDXVertexShader(m_device, int(g_DXVertexShader[RENDER_VERTEX_COLOR]));
    DWORD shader = 0;
    m_device->GetVertexShader(&shader);
    EXPECT_EQ(shader, g_DXVertexShader[RENDER_VERTEX_MESH]);
}

TEST_F(DXStateCacheTest, AfterAResetEverySetReachesTheDevice)
{
    SetDXRenderState(m_device, DXRS_ZFUNC, D3DCMP_LESS);
    SetDXTextureStageState(m_device, 0, DXTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    // The two direct calls above left the cache believing LESS and CLAMP. Without the reset the
    // same sets below would be skipped and the device would keep ALWAYS and WRAP.
    ResetDXStateCache();
    SetDXRenderState(m_device, DXRS_ZFUNC, D3DCMP_LESS);
    SetDXTextureStageState(m_device, 0, DXTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    EXPECT_EQ(DeviceRenderState(DXRS_ZFUNC), DWORD(D3DCMP_LESS));
    EXPECT_EQ(DeviceStageState(0, DXTSS_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    ExpectCacheEqualsDevice();
}

TEST_F(DXStateCacheTest, SwitchingVertexProcessingForgetsTheVertexShader)
{
    const int fvf = int(g_DXVertexShader[RENDER_VERTEX_COLOR]);
    SetDXVertexShader(m_device, fvf);
    SetDXRenderState(m_device, DXRS_SOFTWAREVERTEXPROCESSING, 1);
    // Changing this state makes the cache drop the shader, so the next shader set goes out even if
    // the handle is the one set before.
    EXPECT_EQ(g_nDXVertexShader, -1);
    // Puts another shader on the device, so that reading fvf back below proves the set on the next
    // line was sent.
    m_device->SetVertexShader(g_DXVertexShader[RENDER_VERTEX_MESH]);
    SetDXVertexShader(m_device, fvf);
    DWORD shader = 0;
    m_device->GetVertexShader(&shader);
    EXPECT_EQ(shader, DWORD(fvf));
    // The same value again changes nothing, so the shader stays known.
    SetDXRenderState(m_device, DXRS_SOFTWAREVERTEXPROCESSING, 1);
    EXPECT_EQ(g_nDXVertexShader, fvf);
}

TEST_F(DXStateCacheTest, LightMaskEnablesAndDisablesOnlyTheChangedLowLights)
{
    SetDXLightEnableMask(m_device, 0x3);
    EXPECT_TRUE(DeviceLightEnabled(0));
    EXPECT_TRUE(DeviceLightEnabled(1));
    EXPECT_FALSE(DeviceLightEnabled(2));
    SetDXLightEnableMask(m_device, 0x2);
    EXPECT_FALSE(DeviceLightEnabled(0));
    EXPECT_TRUE(DeviceLightEnabled(1));
    // Bits above the fourth light are kept but never sent.
    SetDXLightEnableMask(m_device, 0x32);
    EXPECT_EQ(g_dwDXLightEnableMask, 0x32u);
    EXPECT_FALSE(DeviceLightEnabled(4));
    EXPECT_FALSE(DeviceLightEnabled(5));
    ExpectCacheEqualsDevice();
}

TEST_F(DXStateCacheTest, StageTexturesAndPixelShaderAreCached)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    SetDXTexture(m_device, 2, texture);
    ExpectCacheEqualsDevice();
    // Unbinds behind the cache, which still holds the texture, so the repeated set is skipped and
    // the stage stays empty.
    m_device->SetTexture(2, nullptr);
    SetDXTexture(m_device, 2, texture);
    // Starts as a non-null marker, so a null afterwards was written by GetTexture and is not a
    // leftover.
    IDirect3DBaseTexture8* bound = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    m_device->GetTexture(2, &bound);
    EXPECT_EQ(bound, nullptr);
    // Clears the cached pointer before the test gives up its reference, so stage 2 does not go on
    // naming a released texture.
    SetDXTexture(m_device, 2, nullptr);
    texture->Release();

    // The cache starts at -1, unknown, so even 0, which means no pixel shader in Direct3D 8,
    // counts as a change and is recorded.
    SetDXPixelShader(m_device, 0);
    EXPECT_EQ(g_nDXPixelShader, 0);
}

TEST_F(DXStateCacheTest, DoneLeavesNoStages)
{
    DoneDXStateCache();
    EXPECT_EQ(g_nDXNumStages, 0);
    EXPECT_EQ(g_pDXRenderStageState, nullptr);
    EXPECT_EQ(g_pDXRenderStageTexture, nullptr);
}

TEST(DXTablesTest, ReverseLookupsFindTheFirstEntryOrTheirDefault)
{
    EXPECT_EQ(GetRenderPixelFormat(D3DFMT_D24S8), PF_D24S8);
    EXPECT_EQ(GetRenderPixelFormat(D3DFMT_X8R8G8B8), PF_X8R8G8B8);
    // Values without a match fall back to a default that differs by table: PF_NONE for formats, 0
    // for an invalid blend, but 7 for an invalid depth function.
    EXPECT_EQ(GetRenderPixelFormat(D3DFMT_UNKNOWN), PF_NONE);
    EXPECT_EQ(GetRenderPixelFormat(D3DFMT_X1R5G5B5), PF_NONE);
    EXPECT_EQ(GetRenderOperation(D3DTOP_DISABLE), 0);
    EXPECT_EQ(GetRenderOperation(D3DTOP_MODULATEALPHA_ADDCOLOR), 10);
    EXPECT_EQ(GetRenderOperation(D3DTOP_SELECTARG1), 12);
    EXPECT_EQ(GetRenderBlend(D3DBLEND_INVDESTALPHA), 9);
    EXPECT_EQ(GetRenderBlend(D3DBLEND(99)), 0);
    EXPECT_EQ(GetRenderCulling(D3DCULL_CCW), 2);
    EXPECT_EQ(GetRenderDepthFunction(D3DCMP_NEVER), 0);
    EXPECT_EQ(GetRenderDepthFunction(D3DCMPFUNC(0)), 7);
    EXPECT_EQ(GetRenderAALias(D3DMULTISAMPLE_4_SAMPLES), RENDER_AALIAS_4X);
    EXPECT_EQ(GetRenderAddress(D3DTADDRESS_CLAMP), 2);
    EXPECT_EQ(GetRenderAddress(D3DTADDRESS_BORDER), 0);
    EXPECT_EQ(GetRenderFormat(g_DXFilter[RENDER_FILTER_TRILINEAR]), RENDER_FILTER_TRILINEAR);
    EXPECT_EQ(GetRenderFormat({D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTEXF_NONE}), RENDER_FILTER_NONE);
}

TEST(DXTablesTest, VertexFormatsOfBuffersMatchTheirLayouts)
{
    for (int kind = 0; kind < RENDER_BUFFER_TYPES; ++kind)
    {
        const int layout = g_RenderBuffer2Vertex[kind];
        // The layout test comes before the indexing, so g_DXVertexShader is not read with
        // RENDER_BUFFER_NO_VERTEX. Index buffers and buffers without a layout must have vertex
        // shader 0.
        const DWORD expected =
            kind == RENDER_BUFFER_INDEX || layout == RENDER_BUFFER_NO_VERTEX ? 0 : g_DXVertexShader[layout];
        EXPECT_EQ(g_DXBufferVertexShader[kind], expected) << "kind " << kind;
    }
}
} // namespace
