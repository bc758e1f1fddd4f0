// The bloom chain: bright pass, vertical and horizontal tap blur, additive composite.
#include "render/dx/pipelines/bloom_dx.h"

#include "render/dx/dx_state_cache.h"
#include "render/dx/pipelines/dof_bloom_frame.h"
#include "render/dx/pipelines/pipeline_device.h"
#include "render/dx/render_dx.h"

#include "d3dx8/d3dx8.h"

#include "quorblet/debug_system.h"
#include "quorblet/render_color.h"
#include "quorblet/render_pipeline_interfaces.h"

#include <algorithm>
#include <array>
#include <vector>

using namespace platform;

namespace
{
// Adds a glow to the frame in two phases. Restore checks once what the device offers and takes a
// reference to the shared frame texture; without it Process returns at once. Each Process then
// validates the viewport, refits textures A and B, sets the common states and runs bright pass,
// vertical blur and horizontal blur, with A serving as target, source and target again. The saved
// frame target comes back when RunBloomChain returns, so Composite draws onto the frame itself.
// The steps share the device's state: each sets its own blend factors and stage operations and
// relies on SetFrameStates for the rest.
constexpr int kBloomTaps = 2 * cBloomDX::MAX_TAP_VALUE + 1;

// Per tap: its offset in target pixels and the diffuse colour a pass starting with it draws with
// (red, green and blue: the tap's weight; alpha: the next tap's).
struct tBloomTap
{
    float offset;
    DWORD colour;
};
// Weights halve with distance: 1 for the centre, then 0x80, 0x40, 0x20 and 0x10 for each pair at
// offsets of 1 to 4. They are not normalised: all nine add up to about 2.9, so the blur also
// brightens. The order matters, since BlurBloom derives the halving of the alpha from the parity
// of the index.
constexpr tBloomTap kBloomTapTable[kBloomTaps] = {{0, 0x80FFFFFFu},  {-1, 0x80808080u}, {1, 0x40808080u},
                                                  {-2, 0x40404040u}, {2, 0x20404040u},  {-3, 0x20202020u},
                                                  {3, 0x10202020u},  {-4, 0x10101010u}, {4, 0xFF101010u}};
// Only the alpha is used: as texture factor it halves the running weight in BlurBloom.
constexpr DWORD kBloomHalfAlphaWhite = 0x80FFFFFFu;
constexpr DWORD kBloomOpaqueWhite = 0xFFFFFFFFu;

// Packs alpha, red, green and blue from the top byte down, the layout the texture factor expects.
DWORD PackedBloomColour(const tColor& colour)
{
    return ColourByte(colour.a) << 24 | ColourByte(colour.r) << 16 | ColourByte(colour.g) << 8 |
           ColourByte(colour.b);
}

// Puts pixel centre x of an a-pixel quad on source texel position 1 + x·(s1 − 2)/(a − 1): between
// two texels, so that bilinear filtering averages them.
tQuadCoordinates MapRectInnerTexels(float a, float b, float s1, float s2, float s3, float s4)
{
    // For a 640 pixel source and a 320 pixel target the step is 638 / 319 = 2, so pixel 0 samples
    // position 1 and pixel 319 position 639. Filtering there touches texels 0 to 639 and nothing
    // outside the used part, which may be smaller than the texture (s3 by s4). Needs a and b above
    // 1; MIN_VIEWPORT ensures that, as 8 / 4 = 2.
    return {1 / s3, 1 / s4, (1 + a * (s1 - 2) / (a - 1)) / s3, (1 + b * (s2 - 2) / (b - 1)) / s4};
}

IDirect3DTexture8* CreateBloomTexture(int width, int height, D3DFORMAT format)
{
    IDirect3DTexture8* texture = nullptr;
    // Render targets live in the default pool, which a device reset does not preserve; hence the
    // release in DestroyPlatformData and the rebuilding in Restore.
    if (Failed(DeviceDX()->CreateTexture(UINT(width), UINT(height), 1, D3DUSAGE_RENDERTARGET, format,
                                         D3DPOOL_DEFAULT, &texture)))
        return nullptr;
    return texture;
}

void ReleaseBloomTexture(IDirect3DTexture8*& texture)
{
    // Clearing the caller's pointer makes a second release harmless, which Restore relies on when
    // it starts with DestroyPlatformData.
    if (texture) texture->Release();
    texture = nullptr;
}
} // namespace

cBloomDX::cBloomDX()
{
    SetPipelineInterface(new cPipelineInterfaceBloom);
    // Reserves the 36 bytes of values that Process reads: two colours of 16 bytes and the tap
    // value.
    if (render) render->RequestPipelineParamSize(VALUES_SIZE);
    Restore(nullptr);
}

cBloomDX::~cBloomDX()
{
    DestroyPlatformData();
}

// m_pPost is set only after every check has passed, so a null m_pPost is the sign that the effect
// is off. Calling this again is fine, because it first drops what it holds.
void cBloomDX::Restore(unsigned char*)
{
    DestroyPlatformData();
    IDirect3DTexture8* post = PostProcessingTexture("BloomDX", "bloom");
    if (!post) return;
    // BrightPass needs two stages: one subtracts the threshold, the next multiplies by four.
    if (DeviceStageCount() < 2) return;
    D3DFORMAT format = D3DFMT_R8G8B8;
    // May replace the requested format with one the device can render to; A and B are created with
    // the result.
    if (Failed(D3DXCheckTextureRequirements(cRenderDX::m_d3dd, nullptr, nullptr, nullptr,
                                            D3DUSAGE_RENDERTARGET, &format, D3DPOOL_DEFAULT)))
        return;
    m_format = format;
    m_pPost = post;
    // PostProcessingTexture hands out a pointer without a reference of its own, so one is taken
    // here and given back in DestroyPlatformData.
    m_pPost->AddRef();
    const tViewportPixels viewport = ViewportPixels();
    // A smaller viewport is no failure here: the textures are then made by the first Process that
    // finds a usable one.
    if (viewport.width >= MIN_VIEWPORT && viewport.height >= MIN_VIEWPORT)
        FitTextures(viewport.width, viewport.height);
}

// Keeps the textures while the viewport size stays the same. A 640 by 480 viewport gets A at 320
// by 240 and B at 320 by 120, B being lower because the vertical blur also halves the height.
bool cBloomDX::FitTextures(int width, int height)
{
    if (m_pBloomA && m_pBloomB && width == m_nWidth && height == m_nHeight) return true;
    ReleaseBloomTextures();
    m_pBloomA = CreateBloomTexture(width / 2, height / 2, m_format);
    m_pBloomB = m_pBloomA ? CreateBloomTexture(width / 2, height / 4, m_format) : nullptr;
    if (!m_pBloomB)
    {
        // Drops A as well and zeroes the stored size, so there is never half a pair and the next
        // Process tries again.
        ReleaseBloomTextures();
        return false;
    }
    m_nWidth = width;
    m_nHeight = height;
    return true;
}

void cBloomDX::ReleaseBloomTextures()
{
    ReleaseBloomTexture(m_pBloomA);
    ReleaseBloomTexture(m_pBloomB);
    m_nWidth = m_nHeight = 0;
}

void cBloomDX::DestroyPlatformData()
{
    ReleaseBloomTextures();
    ReleaseBloomTexture(m_pPost);
}

void cBloomDX::WarnOnce(bool& warned, const char* message)
{
    // Each kind of message has its own flag, so a condition that lasts fills one log line instead
    // of one per frame.
    if (!warned) cDebugSystem::SendToLog(0, "%s", message);
    warned = true;
}

void cBloomDX::Process(cRSD*, tShaderState*, cRenderPipelineScriptParam*, cRenderPipelineParam*)
{
    if (!m_pPost || !DeviceDX()) return;
    const std::optional<tViewportPixels> viewport = UsableViewport(MIN_VIEWPORT);
    if (!viewport)
    {
        WarnOnce(m_bViewportWarned, "WARNING:BloomDX pipeline skips a viewport outside its target or under 8 "
                                    "pixels, bloom skipped!\n");
        return;
    }
    if (!FitTextures(viewport->width, viewport->height)) return;
    const DWORD threshold = PackedBloomColour(render->GetPipelineValueTColor(THRESHOLD_OFFSET));
    const DWORD colour = PackedBloomColour(render->GetPipelineValueTColor(COLOUR_OFFSET));
    // The clamp also keeps BlurBloom inside the tap table: at most 2 * 4 + 1 = 9 entries.
    const int taps = std::clamp(render->GetPipelineValueInt(TAPS_OFFSET), 0, MAX_TAP_VALUE);
    render->Flush();
    SetFrameStates();
    if (RunBloomChain(*viewport, threshold, taps)) Composite(*viewport, colour);
}

// Blending stays enabled throughout; a step that must overwrite its target uses the factors ONE
// and ZERO instead of switching it off.
void cBloomDX::SetFrameStates()
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    SetDXRenderState(device, DXRS_STENCILENABLE, 0);
    SetDXRenderState(device, DXRS_FILLMODE, D3DFILL_SOLID);
    SetDXRenderState(device, DXRS_FOGENABLE, 0);
    SetDXRenderState(device, DXRS_LIGHTING, 0);
    SetDXRenderState(device, DXRS_CULLMODE, D3DCULL_NONE);
    SetDXRenderState(device, DXRS_ZFUNC, D3DCMP_ALWAYS);
    SetDXRenderState(device, DXRS_ZWRITEENABLE, 0);
    SetDXRenderState(device, DXRS_ALPHATESTENABLE, 0);
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 1);
    SetDXRenderState(device, DXRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetDXRenderState(device, DXRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (int stage = 0; stage < DeviceStageCount(); ++stage)
    {
        SetFilteredClampedStage(device, stage);
        SetDXTextureStageState(device, stage, DXTSS_TEXTURETRANSFORMFLAGS, 0);
    }
    SetDXTextureStageState(device, 0, DXTSS_TEXCOORDINDEX, 0);
    // Without a pixel shader the fixed-function stages apply, on which all the steps are built.
    SetDXPixelShader(device, 0);
}

// False, with the frame as it was, when the frame cannot be copied or a target cannot be set.
bool cBloomDX::RunBloomChain(const tViewportPixels& viewport, DWORD threshold, int taps)
{
    // Its destructor puts the frame's target and viewport back on each way out, including the
    // early return below.
    cSavedRenderTarget frame;
    if (!frame.Valid() || !CopyViewportTo(frame.Target(), m_pPost, viewport) ||
        !SetTextureTarget(m_pBloomA, nullptr))
    {
        WarnOnce(m_bCopyFailureLogged, "WARNING:BloomDX could not copy the frame, bloom skipped!\n");
        return false;
    }
    BrightPass(threshold);
    const float halfWidth = float(m_nWidth / 2), halfHeight = float(m_nHeight / 2);
    const float quarterWidth = float(m_nWidth / 4), quarterHeight = float(m_nHeight / 4);
    // The second blur writes only the top left quarter of A, 160 by 120 pixels for a 640 by 480
    // viewport, and Composite reads just that part.
    BlurBloom({m_pBloomA, halfWidth, halfHeight}, {m_pBloomB, halfWidth, quarterHeight}, 0, 1, taps);
    BlurBloom({m_pBloomB, halfWidth, quarterHeight}, {m_pBloomA, quarterWidth, quarterHeight}, 1, 0, taps);
    return true;
}

// 4 · max(0, frame − threshold) per channel at half size into A (the current target).
void cBloomDX::BrightPass(DWORD threshold)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    SetDXTexture(device, 0, m_pPost);
    // The subtraction stops at zero and stage 1 saturates at full intensity. With a threshold
    // channel of 192, a frame value of 224 gives 32 and then 128, while 100 gives 0.
    SetStageOperations(
        device, 0,
        {D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_TFACTOR});
    SetStageOperations(
        device, 1,
        {D3DTOP_MODULATE4X, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_DIFFUSE});
    SetDXTexture(device, 1, nullptr);
    // Ends the stage cascade, so operations left in later stages cannot alter the result.
    if (DeviceStageCount() > 2) SetDXTextureStageState(device, 2, DXTSS_COLOROP, D3DTOP_DISABLE);
    SetDXRenderState(device, DXRS_TEXTUREFACTOR, threshold);
    SetDXRenderState(device, DXRS_SRCBLEND, D3DBLEND_ONE);
    SetDXRenderState(device, DXRS_DESTBLEND, D3DBLEND_ZERO);
    const tTextureSize post = TextureSize(m_pPost);
    const float width = float(m_nWidth / 2), height = float(m_nHeight / 2);
    // The source extent is the viewport size, not the texture's, because the copied frame fills
    // only that part of the post-processing texture.
    const tQuadCoordinates coordinates =
        MapRectInnerTexels(width, height, float(m_nWidth), float(m_nHeight), post.width, post.height);
    DrawScreenQuad({0, 0, width, height, 0}, true, kBloomOpaqueWhite, {&coordinates, 1});
}

// Taps packed into the stages: stage 0 takes tap f by the pass's diffuse colour, each further
// stage adds its tap weighted by the running alpha, which halves after every even tap. Passes
// beyond the first add up.
void cBloomDX::BlurBloom(const tBlurSource& source, const tBlurTarget& target, float dx, float dy, int taps)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    if (!SetTextureTarget(target.texture, nullptr)) return;
    const tTextureSize size = TextureSize(source.texture);
    const tQuadCoordinates base = MapRectInnerTexels(target.width, target.height, source.usedWidth,
                                                     source.usedHeight, size.width, size.height);
    const int count = 2 * taps + 1;
    // With 4 stages and 9 taps the passes take 4, 4 and 1 taps; with taps 0 a single stage copies
    // the source.
    const int stages = std::clamp(DeviceStageCount(), 1, count);
    SetDXRenderState(device, DXRS_TEXTUREFACTOR, kBloomHalfAlphaWhite);
    SetDXRenderState(device, DXRS_SRCBLEND, D3DBLEND_ONE);
    SetDXRenderState(device, DXRS_DESTBLEND, D3DBLEND_ZERO);
    SetDXTexture(device, 0, source.texture);
    SetStageOperations(
        device, 0,
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE});
    for (int stage = 1; stage < stages; ++stage)
    {
        SetDXTexture(device, stage, source.texture);
        // Adds the texture times the current alpha to the current colour, so the alpha must
        // already hold this tap's weight when the stage runs.
        SetStageOperations(device, stage,
                           {D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_SELECTARG1,
                            D3DTA_CURRENT, D3DTA_TFACTOR});
        SetDXTextureStageState(device, stage, DXTSS_TEXCOORDINDEX, DWORD(stage));
    }
    std::array<tQuadCoordinates, kBloomTaps> coordinates{};
    for (int first = 0; first < count; first += stages)
    {
        const int inPass = std::min(stages, count - first);
        for (int stage = 0; stage < inPass; ++stage)
        {
            const float offset = kBloomTapTable[first + stage].offset;
            // Offsets count target pixels. Where the target is half the source's size along the
            // blur, one step spans two source texels, so the filtered taps do not overlap.
            const float du = dx * offset / target.width, dv = dy * offset / target.height;
            coordinates[size_t(stage)] = {base.uL + du, base.vT + dv, base.uR + du, base.vB + dv};
            // Parity follows the tap's index, not the stage's, as a pass may start at an odd tap.
            // With 3 stages the second pass starts at tap 3 with alpha 0x40; tap 4 uses it and
            // halves it to 0x20 for tap 5.
            if (stage > 0)
                SetDXTextureStageState(device, stage, DXTSS_ALPHAOP,
                                       (first + stage) % 2 ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
        }
        // The last pass may have fewer taps than stages; the first unused stage is disabled to end
        // the cascade there.
        if (inPass < DeviceStageCount())
        {
            SetDXTextureStageState(device, inPass, DXTSS_COLOROP, D3DTOP_DISABLE);
            SetDXTextureStageState(device, inPass, DXTSS_ALPHAOP, D3DTOP_DISABLE);
        }
        // The first pass replaces the target's old contents, which for A are the bright pass;
        // later passes add their share.
        if (first > 0) SetDXRenderState(device, DXRS_DESTBLEND, D3DBLEND_ONE);
        DrawScreenQuad({0, 0, target.width, target.height, 0}, true, kBloomTapTable[first].colour,
                       {coordinates.data(), size_t(inPass)});
    }
    // Unbinds the source from the extra stages, since it may be the target of a later step.
    for (int stage = 1; stage < stages; ++stage)
        SetDXTexture(device, stage, nullptr);
}

// The quarter of A that holds the blur, stretched over the viewport, tinted and added.
void cBloomDX::Composite(const tViewportPixels& viewport, DWORD colour)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    SetDXTexture(device, 0, m_pBloomA);
    SetStageOperations(
        device, 0,
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_TFACTOR});
    // The blur may have left stage 1 active, which would add another tap to the composite.
    SetDXTextureStageState(device, 1, DXTSS_COLOROP, D3DTOP_DISABLE);
    SetDXTextureStageState(device, 1, DXTSS_ALPHAOP, D3DTOP_DISABLE);
    SetDXRenderState(device, DXRS_TEXTUREFACTOR, colour);
    SetDXRenderState(device, DXRS_SRCBLEND, D3DBLEND_ONE);
    SetDXRenderState(device, DXRS_DESTBLEND, D3DBLEND_ONE);
    const tQuadCoordinates quarter{0, 0, 0.5f, 0.5f};
    DrawScreenQuad(
        {float(viewport.left), float(viewport.top), float(viewport.width), float(viewport.height), 0}, false,
        0, {&quarter, 1});
    // A becomes a render target again in the next Process and should not stay bound as a texture.
    SetDXTexture(device, 0, nullptr);
}
