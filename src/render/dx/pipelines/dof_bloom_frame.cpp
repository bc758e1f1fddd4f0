// Frame copies, screen quads and saved targets of the post-processing pipelines.
#include "render/dx/pipelines/dof_bloom_frame.h"

#include "render/dx/dx_state_cache.h"
#include "render/dx/pipelines/pipeline_device.h"
#include "render/dx/render_dx.h"

#include "quorblet/debug_system.h"
#include "quorblet/render_interface.h"
#include "quorblet/texture_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace platform;

namespace
{
// Gives post-processing effects the steps around their own drawing: checking the viewport, copying
// the frame into a texture, redirecting rendering and drawing pre-transformed quads. An effect
// validates with UsableViewport, holds a cSavedRenderTarget while it renders elsewhere, copies
// with CopyViewportTo, and then alternates SetTextureTarget and DrawScreenQuad. Surfaces obtained
// from the device are released in the function that asked for them, except those a
// cSavedRenderTarget keeps until it restores them.
constexpr int kMaxQuadCoordinateSets = 8;
constexpr int kScreenQuadCorners = 4;

// Small enough that whole numbers stay exact in a float and that differences of two edges fit an
// int.
constexpr float kViewportLimit = 1e6f;

// Converting a float outside the int range is undefined, so the value is clamped first and
// non-finite input becomes 0. The fraction is cut off: 10.9 gives 10.
int WholeViewportPixels(float value)
{
    return std::isfinite(value) ? int(std::clamp(value, -kViewportLimit, kViewportLimit)) : 0;
}

// Tells UsableViewport whether WholeViewportPixels would have to clamp or replace the value; a
// right edge of 5,000,000 would otherwise pass on as 1,000,000.
bool Representable(float value)
{
    return std::isfinite(value) && std::fabs(value) <= kViewportLimit;
}

// The size of the device's current render target (0 by 0 when it cannot be read).
tTextureSize CurrentTargetSize()
{
    IDirect3DSurface8* target = nullptr;
    // GetRenderTarget adds a reference, hence the Release below. The 0 by 0 result makes
    // UsableViewport refuse a viewport of any positive size.
    if (Failed(cRenderDX::m_d3dd->GetRenderTarget(&target)) || !target) return {0, 0};
    D3DSURFACE_DESC desc{};
    const bool read = !Failed(target->GetDesc(&desc));
    target->Release();
    return read ? tTextureSize{float(desc.Width), float(desc.Height)} : tTextureSize{0, 0};
}
} // namespace

// Returns null when there is no device, silently, or when the texture is missing, with a log line.
// No reference is added for the caller, who must take one to keep the texture.
IDirect3DTexture8* PostProcessingTexture(const char* pipeline, const char* effect)
{
    if (!DeviceDX()) return nullptr;
    const int index = textureManager
                          ? textureManager->GetTextureIndex(cRenderInterface::GetPostProcessingTextureName())
                          : -1;
    auto* texture = static_cast<IDirect3DTexture8*>(DeviceTexture(index));
    if (!texture)
        cDebugSystem::SendToLog(
            21, "WARNING:%s pipeline requires post processing texture enabled, %s effect disabled!\n",
            pipeline, effect);
    return texture;
}

tViewportPixels ViewportPixels()
{
    const tRenderRect<float>& viewport = render->GetViewPort();
    // Edges are cut to whole pixels before subtracting: 10.6 to 20.4 becomes left 10 and width 10.
    // Width and height can come out zero or negative, so callers check them.
    const int left = WholeViewportPixels(viewport.left), top = WholeViewportPixels(viewport.top);
    return {left, top, WholeViewportPixels(viewport.right) - left,
            WholeViewportPixels(viewport.bottom) - top};
}

std::optional<tViewportPixels> UsableViewport(int minimum)
{
    const tRenderRect<float>& r = render->GetViewPort();
    if (!Representable(r.left) || !Representable(r.top) || !Representable(r.right) ||
        !Representable(r.bottom))
        return std::nullopt;
    const tViewportPixels viewport = ViewportPixels();
    const tTextureSize target = CurrentTargetSize();
    // CopyRects does not clip, so the rectangle must lie entirely within the current target.
    if (viewport.left < 0 || viewport.top < 0 || viewport.width < minimum || viewport.height < minimum ||
        float(viewport.left + viewport.width) > target.width ||
        float(viewport.top + viewport.height) > target.height)
        return std::nullopt;
    return viewport;
}

void DrawScreenQuad(const tScreenQuad& quad, bool withDiffuse, DWORD diffuse,
                    std::span<const tQuadCoordinates> coordinates)
{
    const size_t sets = std::min<size_t>(coordinates.size(), kMaxQuadCoordinateSets);
    // With a colour and one coordinate set this is 4 + 1 + 2 = 7 words, or 28 bytes. The array
    // below has room for the largest case, 21 words per corner.
    const size_t stride = 4 + (withDiffuse ? 1 : 0) + 2 * sets; // in 32-bit words
    // Corner i: (0, 0), (0, h), (w, h), (w, 0).
    const bool right[kScreenQuadCorners] = {false, false, true, true};
    const bool bottom[kScreenQuadCorners] = {false, true, true, false};
    float vertices[kScreenQuadCorners * (5 + 2 * kMaxQuadCoordinateSets)];
    float* out = vertices;
    for (int corner = 0; corner < kScreenQuadCorners; ++corner)
    {
        *out++ = quad.left + (right[corner] ? quad.width : 0.0f);
        *out++ = quad.top + (bottom[corner] ? quad.height : 0.0f);
        *out++ = quad.z;
        *out++ = 1.0f;
        // Copies the colour's bits unchanged; assigning it to a float would convert the number.
        if (withDiffuse) std::memcpy(out++, &diffuse, sizeof diffuse);
        for (size_t set = 0; set < sets; ++set)
        {
            *out++ = right[corner] ? coordinates[set].uR : coordinates[set].uL;
            *out++ = bottom[corner] ? coordinates[set].vB : coordinates[set].vT;
        }
    }
    // Must describe exactly what the loop wrote, in the same order: position with w, optional
    // colour, coordinate pairs.
    const DWORD format =
        D3DFVF_XYZRHW | (withDiffuse ? DWORD(D3DFVF_DIFFUSE) : 0u) | DWORD(sets) << D3DFVF_TEXCOUNT_SHIFT;
    SetDXVertexShader(cRenderDX::m_d3dd, int(format));
    // The fan forms triangles from corners 0, 1, 2 and 0, 2, 3.
    DeviceDX()->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices, UINT(stride * sizeof(float)));
}

cSavedRenderTarget::cSavedRenderTarget()
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    if (Failed(device->GetRenderTarget(&m_pTarget))) m_pTarget = nullptr;
    // A missing depth surface is acceptable; Restore then sets the target without one.
    if (Failed(device->GetDepthStencilSurface(&m_pDepth))) m_pDepth = nullptr;
    device->GetViewport(&m_viewport);
}

cSavedRenderTarget::~cSavedRenderTarget()
{
    Restore();
}

void cSavedRenderTarget::Restore()
{
    // Lets the destructor follow an explicit Restore without setting the target or releasing the
    // surfaces twice.
    if (m_bRestored) return;
    m_bRestored = true;
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    if (m_pTarget && device)
    {
        // The target goes first, because setting it resets the viewport to the whole surface.
        device->SetRenderTarget(m_pTarget, m_pDepth);
        device->SetViewport(&m_viewport);
    }
    if (m_pTarget) m_pTarget->Release();
    if (m_pDepth) m_pDepth->Release();
    m_pTarget = nullptr;
    m_pDepth = nullptr;
}

bool SetTextureTarget(IDirect3DTexture8* texture, IDirect3DSurface8* depth)
{
    IDirect3DSurface8* surface = nullptr;
    if (!texture || Failed(texture->GetSurfaceLevel(0, &surface)) || !surface) return false;
    const bool set = !Failed(cRenderDX::m_d3dd->SetRenderTarget(surface, depth));
    // The device holds its own reference to the current target, so this one can go at once.
    surface->Release();
    return set;
}

bool CopyViewportTo(IDirect3DSurface8* source, IDirect3DTexture8* texture, const tViewportPixels& viewport)
{
    IDirect3DSurface8* surface = nullptr;
    if (!source || !texture || Failed(texture->GetSurfaceLevel(0, &surface)) || !surface) return false;
    const tRect area{viewport.left, viewport.top, viewport.left + viewport.width,
                     viewport.top + viewport.height};
    // The viewport lands at texel 0, 0 wherever it lies on the frame, which is why later texture
    // coordinates start at the corner. CopyRects neither stretches nor converts formats.
    const tPoint corner{0, 0};
    const bool copied = !Failed(cRenderDX::m_d3dd->CopyRects(source, &area, 1, surface, &corner));
    surface->Release();
    return copied;
}

// Gives the full size of level 0, by which callers divide texel positions to get texture
// coordinates, even if only part of the texture is used.
tTextureSize TextureSize(IDirect3DTexture8* texture)
{
    D3DSURFACE_DESC desc{};
    if (!texture || Failed(texture->GetLevelDesc(0, &desc))) return {0, 0};
    return {float(desc.Width), float(desc.Height)};
}

// Linear filtering averages the texels around a sample placed between them; clamping makes blur
// taps beyond the border repeat the edge instead of wrapping to the opposite side.
void SetFilteredClampedStage(IDirect3DDevice8* device, int stage)
{
    SetDXTextureStageState(device, stage, DXTSS_MINFILTER, D3DTEXF_LINEAR);
    SetDXTextureStageState(device, stage, DXTSS_MAGFILTER, D3DTEXF_LINEAR);
    SetDXTextureStageState(device, stage, DXTSS_MIPFILTER, D3DTEXF_NONE);
    SetDXTextureStageState(device, stage, DXTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    SetDXTextureStageState(device, stage, DXTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    SetDXTextureStageState(device, stage, DXTSS_ADDRESSW, D3DTADDRESS_CLAMP);
}
