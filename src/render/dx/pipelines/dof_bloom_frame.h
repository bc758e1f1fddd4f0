// What the depth-of-field and bloom pipelines share: the post-processing texture, screen quads in
// pixels (pre-transformed vertices), and the render target, depth surface and viewport put back
// after drawing into textures of their own.
#pragma once

#include "d3d8/d3d8.h"

#include <optional>
#include <span>

// The device texture of "ENGINERENDERTARGETTEXTURE"; null without a Direct3D device, and null when
// the texture does not exist, logged as the warning that the pipeline (e.g. "BloomDX") turns its
// effect (e.g. "bloom") off.
platform::IDirect3DTexture8* PostProcessingTexture(const char* pipeline, const char* effect);

// The viewport in whole pixels.
struct tViewportPixels
{
    int left, top, width, height;
};
tViewportPixels ViewportPixels();
// The viewport when it can be worked in: every value a number, inside the current render target,
// at least minimum pixels wide and high. Empty otherwise (inverted, not numbers, too large).
std::optional<tViewportPixels> UsableViewport(int minimum);

// One texture-coordinate set over a quad: left, top, right, bottom.
struct tQuadCoordinates
{
    float uL, vT, uR, vB;
};

// A quad of width by height pixels from (left, top) at depth z, drawn as a two-triangle fan over
// its corners (0, 0), (0, h), (w, h), (w, 0) with rhw 1; a diffuse colour when withDiffuse, and one
// coordinate set per entry (at most 8).
struct tScreenQuad
{
    float left, top, width, height, z;
};
void DrawScreenQuad(const tScreenQuad& quad, bool withDiffuse, platform::DWORD diffuse,
                    std::span<const tQuadCoordinates> coordinates);

// Holds the current render target, depth surface and viewport; Restore (or the destructor) puts
// them back. A switch of target resets the device's viewport, hence the viewport.
class cSavedRenderTarget
{
public:
    cSavedRenderTarget();
    ~cSavedRenderTarget();
    cSavedRenderTarget(const cSavedRenderTarget&) = delete;
    cSavedRenderTarget& operator=(const cSavedRenderTarget&) = delete;

    bool Valid() const { return m_pTarget != nullptr; }
    platform::IDirect3DSurface8* Target() const { return m_pTarget; }
    platform::IDirect3DSurface8* Depth() const { return m_pDepth; }
    void Restore();

private:
    platform::IDirect3DSurface8* m_pTarget = nullptr;
    platform::IDirect3DSurface8* m_pDepth = nullptr;
    platform::D3DVIEWPORT8 m_viewport{};
    bool m_bRestored = false;
};

// Level 0 of a texture as a render target, with the given depth surface (may be null).
bool SetTextureTarget(platform::IDirect3DTexture8* texture, platform::IDirect3DSurface8* depth);

// Copies the viewport's rectangle of the source surface to the top-left corner of level 0 of the
// texture (false when the texture is smaller, the formats differ or the copy fails).
bool CopyViewportTo(platform::IDirect3DSurface8* source, platform::IDirect3DTexture8* texture,
                    const tViewportPixels& viewport);

// The size of level 0 of a texture (0 by 0 when it cannot be read).
struct tTextureSize
{
    float width, height;
};
tTextureSize TextureSize(platform::IDirect3DTexture8* texture);

// Linear minification and magnification and clamped addressing on a stage.
void SetFilteredClampedStage(platform::IDirect3DDevice8* device, int stage);
