// cRenderDX: frames, clearing and presentation, view and projection, lights and the gamma ramp.
#include "render/dx/render_dx.h"

#include "d3dx8/d3dx8.h"
#include "render/dx/dx_state_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace platform;

namespace
{
// Views the matrix as a Direct3D one without copying. The assertion guards the size only, so the
// order of the elements has to match as well.
const D3DMATRIX& D3DMatrixOf(const m4x4& matrix)
{
    static_assert(sizeof(m4x4) == sizeof(D3DMATRIX));
    return reinterpret_cast<const D3DMATRIX&>(matrix);
}
} // namespace

// Returns 1 only when a scene was really opened. A frame already open, a missing device or a lost
// one gives 0, and EndFrame then leaves the scene alone unless an earlier frame is open.
int cRenderDX::BeginFrame()
{
    if (m_bFrameBegin || NoDevice("BeginFrame") || m_d3dd->TestCooperativeLevel() != D3D_OK) return 0;
    if (Failed(m_d3dd->BeginScene())) return 0;
    m_bFrameBegin = 1;
    return 1;
}

void cRenderDX::EndFrame()
{
    if (!m_bFrameBegin) return;
    // Direct3D draws only between BeginScene and EndScene, so the last batch must go out first.
    Flush();
    m_d3dd->EndScene();
    m_bFrameBegin = 0;
}

void cRenderDX::Clear(unsigned flags, float depth, unsigned colour, unsigned stencil)
{
    if (NoDevice("Clear")) return;
    // Draws collected before the clear must reach the target before it, or they would appear on
    // top of the cleared picture.
    Flush();
    // Direct3D fails the whole call if depth is requested without a depth buffer, and the colour
    // would then not be cleared either.
    if (!m_target.depthSurface) flags &= ~unsigned(RENDER_CLEAR_DEPTH);
    m_d3dd->Clear(0, nullptr, flags, colour, depth, stencil);
}

void cRenderDX::CopySurface(void* from, void* to)
{
    if (NoDevice("CopySurface")) return;
    m_d3dd->CopyRects(static_cast<IDirect3DSurface8*>(from), nullptr, 0, static_cast<IDirect3DSurface8*>(to),
                      nullptr);
}

int cRenderDX::Flip()
{
    // The statistics start again even when the device is lost and nothing is presented.
    m_nSystemTrianglesCount = m_nTnlTrianglesCount = 0;
    m_nSystemVertexesCount = m_nTnlVertexesCount = 0;
    m_nFlushes = 0;
    if (NoDevice("Flip") || m_d3dd->TestCooperativeLevel() != D3D_OK) return 0;
    if (m_target.kind == RENDER_TARGET_SWAPCHAIN)
        static_cast<IDirect3DSwapChain8*>(m_target.swapChain)
            ->Present(nullptr, nullptr, m_target.window, nullptr);
    else if (m_target.kind == RENDER_TARGET_BACKBUFFER)
        m_d3dd->Present(nullptr, nullptr, m_hWnd, nullptr);
    // Other target kinds present nothing but still advance the frame, which lets DeformBuffer
    // deform its buffers afresh.
    ++m_nCurrentFrame;
    return 1;
}

void cRenderDX::SetView(const m4x4& view)
{
    if (NoDevice("SetView")) return;
    // Only the diagonal and the translation decide whether the view moved.
    const bool same = view.m[0][0] == m_view.m[0][0] && view.m[1][1] == m_view.m[1][1] &&
                      view.m[2][2] == m_view.m[2][2] && view.m[3][0] == m_view.m[3][0] &&
                      view.m[3][1] == m_view.m[3][1] && view.m[3][2] == m_view.m[3][2];
    if (same) return;
    // The batch belongs to the old view, so it is drawn before the view is replaced.
    Flush();
    StoreView(view);
}

// Stores without comparing or flushing and without a device check, so callers must have done what
// they need of these. The combined matrix is view times projection and must be rebuilt whenever
// either changes.
void cRenderDX::StoreView(const m4x4& view)
{
    m_view = view;
    m_d3dd->SetTransform(D3DTS_VIEW, &D3DMatrixOf(m_view));
    D3DXMatrixMultiply(reinterpret_cast<D3DMATRIX*>(&m_viewProj), &D3DMatrixOf(m_view), &D3DMatrixOf(m_proj));
}

void cRenderDX::SetProj(const m4x4& proj)
{
    if (NoDevice("SetProj")) return;
    // Compares all bytes; 0 and -0 count as different, which costs only an extra flush.
    if (std::memcmp(&proj, &m_proj, sizeof proj) == 0) return;
    Flush();
    m_proj = proj;
    m_d3dd->SetTransform(D3DTS_PROJECTION, &D3DMatrixOf(m_proj));
    D3DXMatrixMultiply(reinterpret_cast<D3DMATRIX*>(&m_viewProj), &D3DMatrixOf(m_view), &D3DMatrixOf(m_proj));
}

void cRenderDX::ApplyLights(int count)
{
    if (NoDevice("ApplyLights")) return;
    if (count > 0) cRender::ApplyLights(count);
    m_nLights = count;
    SetDXRenderState(m_d3dd, DXRS_AMBIENT, m_nAmbient);
    // The mask is rebuilt from nothing, so slots beyond count go dark: three lights give 1 | 2 | 4
    // = 7, and a count of 0 leaves only the ambient colour.
    m_nLightEnableMask = 0;
    for (int slot = 0; slot < std::min(count, int(RENDER_LIGHT_SLOTS)); ++slot)
    {
        static_assert(sizeof(D3DLIGHT8) == sizeof(tRenderLight));
        D3DLIGHT8 light;
        std::memcpy(&light, &m_lights[slot], sizeof light);
        // Direct3D numbers its light types from 1 and m_lights from 0, so type 0 becomes a point
        // light. The change is made on the copy, leaving m_lights as it was.
        light.Type = D3DLIGHTTYPE(m_lights[slot].type + 1);
        m_d3dd->SetLight(DWORD(slot), &light);
        m_nLightEnableMask |= 1u << slot;
    }
    SetDXLightEnableMask(m_d3dd, m_nLightEnableMask);
}

void cRenderDX::ApplyGamma()
{
    if (NoDevice("ApplyGamma") || !m_caps.word[RENDER_CAP_GAMMA_RAMP]) return;
    WORD* ramps[3] = {m_gammaRamp.red, m_gammaRamp.green, m_gammaRamp.blue};
    for (int i = 0; i < 256; ++i)
    {
        const float x = float(i) / 256.0f;
        for (int c = 0; c < 3; ++c)
        {
            // Moves the gamma curve to the range around zero, so contrast scales about middle
            // grey. With gamma 1, contrast 2 and brightness 0, an x of 0.75 gives v = 0.5 and o =
            // 1.0, stored as 65535.
            const float v = (std::pow(x, m_gamma[c]) - 0.5f) * 2.0f;
            // The clamp keeps strong contrast or brightness from overflowing the 16-bit entry.
            const float o = std::clamp((m_contrast[c] * v + 1.0f) * 0.5f + m_brightness[c], 0.0f, 1.0f);
            ramps[c][i] = WORD(o * 65535.0f);
        }
    }
    m_d3dd->SetGammaRamp(D3DSGR_NO_CALIBRATION, &m_gammaRamp);
}
