// cRenderDX: construction, creation of the Direct3D device from the parameters, suspend and
// restore, and destruction.
#include "render/dx/render_dx.h"

#include "quorblet/application.h"
#include "quorblet/debug_system.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"
#include "render/dx/dx_state_cache.h"
#include "render/dx/dx_tables.h"
#include "render/dx/restore_wait.h"
#include "render/dx/shader_dx.h"
#include "render/dx/shader_pass_dx.h"
#include "render/dx/texture_dx.h"
#include "render/interface/render_dx_entry.h"

using namespace platform;

// Init creates the device and everything that hangs on it, and Close takes it down in reverse
// dependence, resources before device. The two statics double as the state of the object: null
// means never opened, failed or suspended, and NoDevice and RenderRestore test them. RenderSuspend
// saves textures, shaders and device resources into one memory block and then closes;
// RenderRestore runs Init again with the stored window and parameters and reads the block back
// with the same offsets. The block outlives Close, so only a successful restore or the destructor
// frees it.
IDirect3D8* cRenderDX::m_d3d = nullptr;
IDirect3DDevice8* cRenderDX::m_d3dd = nullptr;

namespace
{
// Behaviour flags of the device: mixed vertex processing where transform and lighting run on the
// adapter.
constexpr DWORD kHardwareBehaviour = D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_MULTITHREADED;
constexpr DWORD kSoftwareBehaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED;

// An index outside the table falls back to entry 0, not to the nearest end: with a count of 5,
// both 7 and -1 give 0.
int ClampedIndex(int value, int count)
{
    return value >= 0 && value < count ? value : 0;
}
} // namespace

cRender* NewRenderDX()
{
    return new cRenderDX;
}

cRenderDX::cRenderDX()
{
    // These hooks are shared statics, set at construction so that shaders, passes and textures
    // made through them afterwards are the Direct3D kinds.
    cShader::m_pInstanceFunction = cShaderDX::InstanceShaderDX;
    cShaderPass::m_pInstanceFunction = cShaderPassDX::InstanceShaderPassDX;
    cTexture::m_pInstanceFunction = cTextureDX::InstanceTextureDX;
    cTexture::m_pTextureExistsFunction = TextureExistsDX;
    m_d3d = nullptr;
    m_d3dd = nullptr;
}

cRenderDX::~cRenderDX()
{
    if (m_d3dd) Close(); // a device destroyed while open gives its resources back too
    // A block is still held here when the device was suspended and never restored.
    if (m_pSuspendBlock) cDebugSystem::SafeFree(m_pSuspendBlock);
}

void cRenderDX::SetParams(const tRenderParam& params)
{
    m_params = params;
    const tRenderDXTFilter& filter =
        g_DXFilter[ClampedIndex(params.word[RPARAM_FILTER_REQUESTED], DX_FILTERS)];
    // The filters are statics of cShaderDX, so a change applies to all its shaders, not to one
    // device's.
    cShaderDX::m_nTextureMinFilter = filter.min;
    cShaderDX::m_nTextureMagFilter = filter.mag;
    cShaderDX::m_nTextureMipFilter = filter.mip;
}

void cRenderDX::GetPresParams(tWindowHandle window, const tRenderParam& params,
                              D3DPRESENT_PARAMETERS& presentation)
{
    const int aalias = ClampedIndex(params.word[RPARAM_ANTIALIAS], DX_AALIASES);
    presentation = D3DPRESENT_PARAMETERS{};
    presentation.BackBufferWidth = UINT(params.word[RPARAM_WIDTH]);
    presentation.BackBufferHeight = UINT(params.word[RPARAM_HEIGHT]);
    presentation.BackBufferFormat =
        g_DXPixelFormat[ClampedIndex(params.word[RPARAM_BACKBUFFER], DX_PIXEL_FORMATS)];
    presentation.BackBufferCount = params.word[RPARAM_TRIPLE_BUFFER] ? 2 : 1;
    presentation.MultiSampleType = g_DXAAlias[aalias];
    // Direct3D 8 accepts multisampling only with the discard effect, so any antialias index above
    // 0 selects it.
    presentation.SwapEffect = aalias ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_COPY;
    presentation.hDeviceWindow = window;
    presentation.Windowed = params.word[RPARAM_WINDOWED];
    presentation.EnableAutoDepthStencil = 1;
    presentation.AutoDepthStencilFormat =
        g_DXPixelFormat[ClampedIndex(params.word[RPARAM_DEPTH], DX_PIXEL_FORMATS)];
    presentation.Flags = 0;
    presentation.FullScreen_RefreshRateInHz = UINT(params.word[RPARAM_REFRESH]);
    // A windowed device accepts only the default interval; full screen presents without waiting
    // for the vertical retrace.
    presentation.FullScreen_PresentationInterval =
        params.word[RPARAM_WINDOWED] ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
}

// Makes up to two attempts. If the mode fails at, say, 85 Hz, the failure is logged with that rate
// and the same mode is tried with rate 0, which leaves the choice to the driver. Returns 1 as soon
// as one attempt succeeds.
int cRenderDX::CreateDevice(IDirect3D8* d3d, tWindowHandle window, const tRenderParam& params,
                            IDirect3DDevice8** device)
{
    D3DPRESENT_PARAMETERS presentation;
    GetPresParams(window, params, presentation);
    const UINT adapter = UINT(params.word[RPARAM_ADAPTER]);
    D3DCAPS8 caps{};
    d3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps);
    const DWORD behaviour =
        caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT ? kHardwareBehaviour : kSoftwareBehaviour;
    if (Succeeded(d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, window, behaviour, &presentation, device)))
        return 1;
    cDebugSystem::SendToLog(0, "Driver conflict: Mode %d x %d %d Hz enumarated but not initialisated\n",
                            int(presentation.BackBufferWidth), int(presentation.BackBufferHeight),
                            int(presentation.FullScreen_RefreshRateInHz));
    presentation.FullScreen_RefreshRateInHz = 0;
    return Succeeded(d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, window, behaviour, &presentation, device))
               ? 1
               : 0;
}

int cRenderDX::Init(tWindowHandle window, const tRenderParam& params)
{
    // RenderRestore passes m_params itself, so params may alias the member and this can be a
    // self-assignment.
    SetParams(params);
    m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!m_d3d) return 0;
    cApplication::SetWindowSize(params.word[RPARAM_WIDTH], params.word[RPARAM_HEIGHT]);
    if (!CreateDevice(m_d3d, window, m_params, &m_d3dd))
    {
        // A failed Init leaves both statics null, so a later Init or RenderRestore can start
        // afresh.
        m_d3d->Release();
        m_d3d = nullptr;
        m_d3dd = nullptr;
        return 0;
    }
    m_hWnd = window;
    // Once a device exists again, each refused call may be logged anew after the next loss.
    m_refusedCalls.clear();
    CreateManagedLists();

    D3DCAPS8 caps{};
    m_d3dd->GetDeviceCaps(&caps);
    InitDXStateCache(int(caps.MaxTextureBlendStages));
    // Filled before the gamma and normal steps below, which depend on these capabilities.
    GetCapability(m_params.word[RPARAM_ADAPTER], m_d3d, m_d3dd, m_caps);

    // For a windowed device this is the desktop's mode, not the back buffer's size.
    D3DDISPLAYMODE mode{};
    m_d3dd->GetDisplayMode(&mode);
    m_nScreenWidth = int(mode.Width);
    m_nScreenHeight = int(mode.Height);

    CreateBackBufferTarget();
    m_pTargets->Add(m_target);
    if (m_target.depthSurface)
    {
        // The depth surface is listed twice, in the target record and as z-buffer slot 0. The
        // extra reference lets ReleaseManagedResources release it once through each list.
        static_cast<IDirect3DSurface8*>(m_target.depthSurface)->AddRef();
        cRenderZBuffer depth;
        depth.handle = m_target.depthSurface;
        depth.width = m_params.word[RPARAM_WIDTH];
        depth.height = m_params.word[RPARAM_HEIGHT];
        depth.references = 1;
        depth.format = static_cast<_tRenderPixelFormat>(m_params.word[RPARAM_DEPTH]);
        PlaceZBuffer(0, depth);
        m_nZBuffers = 1;
    }

    if (m_caps.word[RENDER_CAP_GAMMA_RAMP])
    {
        cRender::SetGamma(m_params.word[RPARAM_GAMMA]);
        cRender::SetBrightness(m_params.word[RPARAM_BRIGHTNESS]);
        cRender::SetContrast(m_params.word[RPARAM_CONTRAST]);
        ApplyGamma();
    }
    // A device made again starts with identity transforms, while the view and projection kept
    // here would make SetCamera skip an unchanged camera.
    m_d3dd->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&m_view));
    m_d3dd->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&m_proj));
    SetCamera(cRenderCamera());
    m_clipRect = {0.0f, 0.0f, m_target.viewport.Width(), m_target.viewport.Height()};

    m_pScratchVertices = static_cast<unsigned char*>(cDebugSystem::SafeMalloc(SCRATCH_VERTEX_BYTES));
    if (shaderManager) ExportRenderCapability(shaderManager->GetLuaState());
    // Scaled world matrices stretch normals too, which would change the lighting if they were not
    // brought back to unit length.
    if (m_caps.word[RENDER_CAP_TNL]) m_d3dd->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
    return 1;
}

void cRenderDX::WaitForRestore()
{
    // A device that is working, or already waiting to be reset, returns at once; only a lost one
    // is polled.
    if (!m_d3dd || m_d3dd->TestCooperativeLevel() != D3DERR_DEVICELOST) return;
    // Given up (logged), the reset goes on: it closes this device and makes a new one.
    WaitForDeviceNotReset([] { return m_d3dd->TestCooperativeLevel(); }, kRestoreWait);
}

// Each list is emptied of what it owns, then deleted and nulled, so a second call finds nothing to
// do. It must run while the device lives, because the buffers' destructors use it.
void cRenderDX::ReleaseManagedResources()
{
    if (m_pZBuffers)
    {
        for (int index = 0; index < m_pZBuffers->Count(); ++index)
            if ((*m_pZBuffers)[index].handle) ReleaseZBuffer((*m_pZBuffers)[index].handle);
        delete m_pZBuffers;
        m_pZBuffers = nullptr;
        m_nZBuffers = 0;
    }
    if (m_pTargets)
    {
        for (int index = 0; index < m_pTargets->Count(); ++index)
            ReleaseTarget((*m_pTargets)[index]);
        delete m_pTargets;
        m_pTargets = nullptr;
    }
    if (m_pParticleTanks)
    {
        for (int index = 0; index < m_pParticleTanks->Count(); ++index)
            if ((*m_pParticleTanks)[index]) (*m_pParticleTanks)[index]->Destroy();
        delete m_pParticleTanks;
        m_pParticleTanks = nullptr;
        m_nParticleTanks = 0;
    }
    if (m_pBuffers)
    {
        for (int index = 0; index < m_pBuffers->Count(); ++index)
            if ((*m_pBuffers)[index]) (*m_pBuffers)[index]->Destroy();
        delete m_pBuffers;
        m_pBuffers = nullptr;
        m_nBuffers = 0;
    }
}

void cRenderDX::Close()
{
    if (m_pScratchVertices) cDebugSystem::SafeFree(m_pScratchVertices);
    m_pScratchVertices = nullptr;
    ReleaseManagedResources();
    // The surfaces were already released through the record in m_pTargets, so this only drops the
    // stale pointers.
    m_target = cRenderTarget();
    DoneDXStateCache();
    // The suspend block is left alone on purpose: RenderSuspend fills it just before calling
    // Close.
    if (m_d3dd) m_d3dd->Release();
    if (m_d3d) m_d3d->Release();
    m_d3dd = nullptr;
    m_d3d = nullptr;
}

bool cRenderDX::NoDevice(const char* call)
{
    if (m_d3dd) return false;
    // insert reports true only for a name not yet in the set, so a call refused a hundred times
    // gives one log line.
    if (m_refusedCalls.insert(call).second)
        cDebugSystem::SendToLog(0, "%s refused: no render device (not made, or suspended)\n", call);
    return true;
}

int cRenderDX::RenderSuspend()
{
    if (NoDevice("RenderSuspend")) return 0;
    auto cycle = [this]
    {
        Clear(RENDER_CLEAR_COLOR | RENDER_CLEAR_DEPTH, 1.0f, 0, 0);
        BeginFrame();
        EndFrame();
        Flip();
    };
    for (int i = 0; i < 20; ++i)
        cycle();
    // Presentation ends on the first buffer of the chain.
    const unsigned chain = m_params.word[RPARAM_TRIPLE_BUFFER] ? 3 : 2;
    // With triple buffering and m_nCurrentFrame at 43, 43 % 3 is 1, so two more cycles bring it to
    // 45 and the loop ends. It relies on a cycle advancing that counter.
    while (m_nCurrentFrame % chain)
        cycle();

    // The block holds textures, then shaders, then the device's own data. Sizes of 100, 40 and 10
    // give 150 bytes, with shaders at offset 100 and device data at 140. A manager that does not
    // exist counts as 0. The sizes are kept because RenderRestore needs them to find the parts.
    m_nSuspendSize[0] = textureManager ? textureManager->GetPrecacheSize() : 0;
    m_nSuspendSize[1] = shaderManager ? shaderManager->GetPrecacheSize() : 0;
    m_nSuspendSize[2] = GetPrecacheSize();
    m_pSuspendBlock = static_cast<unsigned char*>(
        cDebugSystem::SafeMalloc(m_nSuspendSize[0] + m_nSuspendSize[1] + m_nSuspendSize[2]));
    if (textureManager) textureManager->Precache(m_pSuspendBlock);
    if (shaderManager) shaderManager->Precache(m_pSuspendBlock + m_nSuspendSize[0]);
    Precache(m_pSuspendBlock + m_nSuspendSize[0] + m_nSuspendSize[1]);
    // Both managers drop their objects only after everything is saved, and before Close, while the
    // device still exists.
    if (shaderManager) shaderManager->DeleteAll(0);
    if (textureManager) textureManager->DeleteAll();
    Close();
    return 1;
}

void cRenderDX::RenderRestore()
{
    // Both conditions matter: an open device would be overwritten by Init and leaked, and without
    // a block there is nothing to read back.
    if (m_d3dd || !m_pSuspendBlock)
    {
        cDebugSystem::SendToLog(0, "RenderRestore refused: the device is not suspended\n");
        return;
    }
    // The kept resources wait for a later restore when the device cannot be made now.
    if (!Init(m_hWnd, m_params))
    {
        cDebugSystem::SendToLog(0, "RenderRestore failed: the device cannot be made again\n");
        return;
    }
    // Same order and offsets as the saving in RenderSuspend; changing one side means changing the
    // other.
    if (textureManager) textureManager->Restore(m_pSuspendBlock);
    if (shaderManager) shaderManager->Restore(m_pSuspendBlock + m_nSuspendSize[0], m_nSuspendSize[1]);
    Restore(m_pSuspendBlock + m_nSuspendSize[0] + m_nSuspendSize[1]);
    cDebugSystem::SafeFree(m_pSuspendBlock);
    // Nulled so that the destructor does not free the block a second time.
    m_pSuspendBlock = nullptr;
    m_nSuspendSize[0] = m_nSuspendSize[1] = m_nSuspendSize[2] = 0;
}
