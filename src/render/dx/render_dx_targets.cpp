// cRenderDX: render targets (the back buffer and additional swap chains), target selection and
// viewports.
#include "render/dx/render_dx.h"

#include "render/dx/dx_tables.h"

#include <cmath>

using namespace platform;

namespace
{
// Flags of SetTarget and SetViewPort.
enum
{
    // The flags are bits and can be combined. SetTarget looks at both, SetViewPort at this one
    // alone.
    TARGET_UPDATE_CAMERA = 1,
    // Without this bit SetTarget replaces the record's viewport with one covering the whole
    // target.
    TARGET_KEEP_VIEWPORT = 2,
};

IDirect3DSurface8* Surface(void* handle)
{
    return static_cast<IDirect3DSurface8*>(handle);
}

// Handles are kept as void pointers, so one function serves surfaces and swap chains through their
// common IUnknown base. Null is skipped, which lets partly filled targets be released.
void Release(void* handle)
{
    if (handle) static_cast<IUnknown*>(handle)->Release();
}
} // namespace

// Describes the device's own back buffer in m_target. It needs a live device, and the size
// parameters must already be set.
void cRenderDX::CreateBackBufferTarget()
{
    m_target = cRenderTarget();
    m_target.kind = RENDER_TARGET_BACKBUFFER;
    m_target.width = m_params.word[RPARAM_WIDTH];
    m_target.height = m_params.word[RPARAM_HEIGHT];
    m_target.viewport = {0.0f, 0.0f, float(m_target.width), float(m_target.height)};
    IDirect3DSurface8* depth = nullptr;
    // GetDepthStencilSurface and GetRenderTarget each add a reference. The record owns both until
    // ReleaseTarget gives them back; a failed call leaves the handle as the fresh record had it.
    if (Succeeded(m_d3dd->GetDepthStencilSurface(&depth))) m_target.depthSurface = depth;
    IDirect3DSurface8* colour = nullptr;
    if (Succeeded(m_d3dd->GetRenderTarget(&colour))) m_target.colorSurface = colour;
    m_target.window = m_hWnd;
}

// What is released depends on who owns the surfaces, which the kind tells. The handles are not
// cleared, so the record must be dropped or refilled afterwards and not released twice.
void cRenderDX::ReleaseTarget(cRenderTarget& target)
{
    switch (target.kind)
    {
    case RENDER_TARGET_BACKBUFFER:
        Release(target.colorSurface);
        Release(target.depthSurface);
        break;
    case RENDER_TARGET_SWAPCHAIN:
        Release(target.depthSurface);
        Release(target.colorSurface);
        Release(target.swapChain);
        break;
    default: // a texture's surfaces belong to the texture
        break;
    }
}

// Builds a swap chain for another window, with an optional depth surface, and adds it to the
// target list. Returns 1 on success and 0 otherwise. It works in windowed mode only, and once past
// the first check it overwrites the caller's record even if a later step fails.
int cRenderDX::CreateTarget(int width, int height, tWindowHandle window, cRenderTarget& target, int withDepth)
{
    if (NoDevice("CreateTarget") || !m_params.word[RPARAM_WINDOWED] || !m_pTargets) return 0;
    // A window collapsed to 0 by 0 still gets a 1 by 1 target, so no later division by the size
    // meets zero.
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    target.viewport = {0.0f, 0.0f, float(width), float(height)};
    target.width = width;
    target.height = height;
    target.kind = RENDER_TARGET_SWAPCHAIN;
    target.window = window;
    // Cleared before the device is asked, so a failure below leaves no stale handle in the record.
    target.depthSurface = target.colorSurface = target.swapChain = nullptr;

    D3DPRESENT_PARAMETERS presentation{};
    presentation.BackBufferWidth = UINT(width);
    presentation.BackBufferHeight = UINT(height);
    presentation.BackBufferFormat = g_DXPixelFormat[m_params.word[RPARAM_BACKBUFFER]];
    presentation.BackBufferCount = 1;
    presentation.MultiSampleType = D3DMULTISAMPLE_NONE;
    // The copy swap effect goes with exactly one back buffer, as set above.
    presentation.SwapEffect = D3DSWAPEFFECT_COPY;
    presentation.hDeviceWindow = window;
    presentation.Windowed = 1;
    // Depth is made by hand below, and only when withDepth asks for it.
    presentation.EnableAutoDepthStencil = 0;
    IDirect3DSwapChain8* chain = nullptr;
    if (Failed(m_d3dd->CreateAdditionalSwapChain(&presentation, &chain))) return 0;
    IDirect3DSurface8* colour = nullptr;
    chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &colour);
    IDirect3DSurface8* depth = nullptr;
    if (withDepth && Failed(m_d3dd->CreateDepthStencilSurface(UINT(width), UINT(height),
                                                              g_DXPixelFormat[m_params.word[RPARAM_DEPTH]],
                                                              D3DMULTISAMPLE_NONE, &depth)))
    {
        // Undoes the earlier steps, so a target without its requested depth surface leaves nothing
        // behind.
        if (colour) colour->Release();
        chain->Release();
        return 0;
    }
    target.swapChain = chain;
    target.colorSurface = colour;
    target.depthSurface = depth;
    m_pTargets->Add(target);
    return 1;
}

// Finds the stored record equal to the argument and releases what it holds. Handles copied
// elsewhere are stale afterwards. A target not in the list is left alone.
void cRenderDX::DeleteTarget(cRenderTarget& target)
{
    const int count = GetTargetsCount();
    for (int index = 0; index < count; ++index)
    {
        if (!((*m_pTargets)[index] == target)) continue;
        ReleaseTarget((*m_pTargets)[index]);
        m_pTargets->RemoveFast(index); // the last record takes its place
        return;
    }
}

void cRenderDX::UpdateCameraToViewport()
{
    // Ratio and aspect go into the camera before its projection matrix is taken out, so the matrix
    // can reflect the new viewport.
    m_camera.SetRatio(GetRatio());
    m_camera.SetAspect(GetAspect());
    SetProj(m_camera.GetProjMatrix());
    SetView(m_camera.GetViewMatrix());
}

void cRenderDX::SetTarget(const cRenderTarget& target, int flags)
{
    if (NoDevice("SetTarget")) return;
    // Geometry still batched belongs to the old target, so it is drawn before the switch.
    if (!(target == m_target)) Flush();
    m_d3dd->SetRenderTarget(Surface(target.colorSurface), Surface(target.depthSurface));
    m_clipRect = {0.0f, 0.0f, target.viewport.Width(), target.viewport.Height()};
    m_target = target;
    const tRenderRect<float> viewport =
        flags & TARGET_KEEP_VIEWPORT
            ? target.viewport
            : tRenderRect<float>{0.0f, 0.0f, float(target.width), float(target.height)};
    // Comes after SetRenderTarget, since Direct3D resets the viewport when the target changes.
    // Flags are passed as 0 so that the camera is updated once, by the next line.
    SetViewPort(viewport, 0);
    if (flags & TARGET_UPDATE_CAMERA) UpdateCameraToViewport();
}

void cRenderDX::RestoreTarget(int flags)
{
    // The first record in the list serves as the main target. With an empty list nothing changes.
    if (GetTargetsCount()) SetTarget((*m_pTargets)[0], flags);
}

void cRenderDX::SetCameraAndTarget(const cRenderCamera& camera, const cRenderTarget& target, int flags)
{
    // The camera is stored first because SetTarget may send its matrices. Without
    // TARGET_UPDATE_CAMERA it is stored but not sent here.
    m_camera = camera;
    SetTarget(target, flags);
}

void cRenderDX::SetCameraAndRestoreTarget(const cRenderCamera& camera, int flags)
{
    m_camera = camera;
    RestoreTarget(flags);
}

void cRenderDX::SetViewPort(const tRenderRect<float>& rect, int flags)
{
    if (NoDevice("SetViewPort")) return;
    if (!(rect == m_target.viewport)) Flush();
    // A rectangle that is not numbers or beyond any target never reaches the device, which keeps
    // its viewport; the device refuses the other bad ones itself.
    const auto fits = [](float value) { return std::isfinite(value) && std::fabs(value) < 1e6f; };
    if (fits(rect.left) && fits(rect.top) && fits(rect.right) && fits(rect.bottom))
    {
        D3DVIEWPORT8 viewport;
        // Going through int keeps a negative value defined: -5 becomes 4294967291, which the
        // device can refuse. Fractions are cut, and the size comes from the uncut edges: left 10.6
        // and right 20.4 give X 10 and width 9.
        viewport.X = DWORD(int(rect.left));
        viewport.Y = DWORD(int(rect.top));
        viewport.Width = DWORD(int(rect.right - rect.left));
        viewport.Height = DWORD(int(rect.bottom - rect.top));
        viewport.MinZ = 0.0f;
        viewport.MaxZ = 1.0f;
        m_d3dd->SetViewport(&viewport);
    }
    m_target.viewport = rect;
    if (flags & TARGET_UPDATE_CAMERA) UpdateCameraToViewport();
}
