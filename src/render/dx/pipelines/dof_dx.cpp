// Depth of field: blur alpha by depth bands, reduced blur, composite by that alpha.
#include "render/dx/pipelines/dof_dx.h"

#include "render/dx/dx_state_cache.h"
#include "render/dx/pipelines/dof_bloom_frame.h"
#include "render/dx/pipelines/pipeline_device.h"
#include "render/dx/render_dx.h"

#include "quorblet/debug_system.h"
#include "quorblet/render_camera.h"
#include "quorblet/render_params.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/shader_pass.h"

#include <algorithm>
#include <cmath>

using namespace platform;

namespace
{
// Softens what lies away from a focus distance, one frame at a time. Process checks its inputs,
// then hands the image on through three textures: the post texture takes the frame, the alpha
// texture holds it together with a blur amount per pixel, and the blur texture holds the reduced
// result that Composite lays over the frame. When the frame has its own alpha, the first two are
// the same texture. Restore must have built all three, or Process returns at once. The steps share
// the device state and m_fExtentX and m_fExtentY, so their order matters.
constexpr DWORD kDofWriteAlphaOnly = 8;
constexpr DWORD kDofWriteColourOnly = 7;
constexpr DWORD kDofWriteAll = 15;
// Distance of the extra taps from the first along each axis, as a share of the blur step;
// BlurForDOF converts it from frame pixels to blur texels.
constexpr float kDofTapSpread = 0.707f;

// The blur amount as a byte in all four channels.
DWORD DofBlurColour(float blur)
{
    // The same byte goes into alpha and colour, but WriteBlurAlpha lets only the alpha through its
    // write mask.
    const DWORD byte = ColourByte(blur);
    return byte << 24 | byte << 16 | byte << 8 | byte;
}

bool DofFrameHasAlpha()
{
    int x = 0, a = 0, r = 0, g = 0, b = 0;
    // GetXARGB fills in the bit count of each channel of the back buffer format. Only the alpha
    // count matters here: a format without alpha bits cannot hold the blur amounts.
    GetXARGB(static_cast<_tRenderPixelFormat>(render->GetParams().word[RPARAM_BACKBUFFER]), x, a, r, g, b);
    return a > 0;
}

void SetDofColourWrite(DWORD mask)
{
    // The mask stays in force for later draws, so whoever narrows it sets kDofWriteAll again
    // before handing over, and Process does so on its failure path.
    cRenderDX::m_d3dd->SetRenderState(D3DRS_COLORWRITEENABLE, mask);
}

// A quad over the viewport at a depth, with the blur amount as its colour.
void DrawDofDepthQuad(const tViewportPixels& viewport, float depth, float blur)
{
    DrawScreenQuad(
        {float(viewport.left), float(viewport.top), float(viewport.width), float(viewport.height), depth},
        true, DofBlurColour(blur), {});
}

// Where a texture holds the viewport's copy of the frame.
struct tDofFrameCopy
{
    IDirect3DTexture8* texture;
    int left, top, width, height;
};

// The whole frame copy over a w x h quad at (left, top).
void DrawDofFrameCopy(const tDofFrameCopy& copy, float left, float top, float w, float h)
{
    // The size is read from the texture at each draw because the copy may fill only part of it.
    // The mapping divides by w - 1 and h - 1, so both must be at least 2.
    const tTextureSize size = TextureSize(copy.texture);
    const tQuadCoordinates coordinates =
        MapRectTexelCentres({size.width, size.height, float(copy.left), float(copy.top),
                             float(copy.left + copy.width), float(copy.top + copy.height)},
                            w, h);
    DrawScreenQuad({left, top, w, h, 0}, false, 0, {&coordinates, 1});
}

IDirect3DTexture8* CreateDofTexture(int width, int height)
{
    IDirect3DTexture8* texture = nullptr;
    // A render target has to live in the default pool, whose contents do not survive a device
    // reset. That is why DestroyPlatformData and Restore exist as a pair.
    if (Failed(DeviceDX()->CreateTexture(UINT(width), UINT(height), 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                         D3DPOOL_DEFAULT, &texture)))
        return nullptr;
    return texture;
}
} // namespace

int ReplicateDOFPipeline()
{
    // Reading the name makes this function refer to the replicator object, which is what keeps the
    // registration in the link.
    return cRenderDOFDX::m_Replicator.GetName() ? 1 : 0;
}

cRenderDOFDX::cRenderDOFDX()
{
    // Reserves the 16 bytes that ReadValues reads before anyone sets or reads a value there.
    if (render) render->RequestPipelineParamSize(VALUES_SIZE);
    Restore(nullptr);
}

cRenderDOFDX::~cRenderDOFDX()
{
    DestroyPlatformData();
}

void cRenderDOFDX::Restore(unsigned char*)
{
    // Releasing first lets Restore run again on an object that still holds textures without
    // leaking them.
    DestroyPlatformData();
    IDirect3DTexture8* post = PostProcessingTexture("DofDX", "DOF");
    if (!post) return;
    m_pBlur = CreateDofTexture(BLUR_SIZE, BLUR_SIZE);
    if (!m_pBlur)
    {
        cDebugSystem::SendToLog(0,
                                "CreateTexture Failed ! Width %d Height %d Levels: %d Usage: %d Format: %d "
                                "Pool: %d\n",
                                BLUR_SIZE, BLUR_SIZE, 1, 1, 21, 0);
        cDebugSystem::SendToLog(21,
                                "WARNING:Failed to create texture for DOF blurring, DOF effect disabled!\n");
        return;
    }
    // m_pPost is set only once the blur texture exists, so a failure above leaves Ready false. The
    // added reference is the one DestroyPlatformData gives back.
    m_pPost = post;
    m_pPost->AddRef();
    m_bAlphaCopy = !DofFrameHasAlpha();
    if (!m_bAlphaCopy)
    {
        // Both members point to one texture, and each holds a reference of its own, so
        // DestroyPlatformData can release them alike.
        m_pAlpha = m_pPost;
        m_pAlpha->AddRef();
        return;
    }
    IDirect3DSurface8* target = nullptr;
    // Without a target to measure, m_pAlpha stays null and Ready stays false until the next
    // Restore.
    if (Failed(cRenderDX::m_d3dd->GetRenderTarget(&target)) || !target) return;
    FitAlphaTexture(target);
    target->Release();
}

// Called by Restore and again for each frame that needs the alpha copy, since the target's size
// can change in between. The texture is replaced only when the size differs. If creation fails,
// m_pAlpha is null, which also makes Ready false for later frames.
bool cRenderDOFDX::FitAlphaTexture(IDirect3DSurface8* target)
{
    D3DSURFACE_DESC frame{};
    if (Failed(target->GetDesc(&frame))) return false;
    const tTextureSize size = TextureSize(m_pAlpha);
    // The sizes must be equal because the frame's depth surface is bound together with this
    // texture, and each pixel is tested against the depth at its own position.
    if (m_pAlpha && size.width == float(frame.Width) && size.height == float(frame.Height)) return true;
    if (m_pAlpha) m_pAlpha->Release();
    m_pAlpha = CreateDofTexture(int(frame.Width), int(frame.Height));
    if (!m_pAlpha)
        cDebugSystem::SendToLog(
            21, "Failed to create texture with alpha channel for DofDX pipeline, DOF effect disabled!\n");
    return m_pAlpha != nullptr;
}

void cRenderDOFDX::DestroyPlatformData()
{
    // Clearing each pointer after its release makes a second call harmless; both Restore and the
    // destructor rely on this.
    for (IDirect3DTexture8** texture : {&m_pBlur, &m_pAlpha, &m_pPost})
    {
        if (*texture) (*texture)->Release();
        *texture = nullptr;
    }
}

void cRenderDOFDX::WarnOnce(bool& warned, const char* message)
{
    // The message goes through "%s", so a percent sign in it is not taken as a format. Each kind
    // of warning has its own flag, and Restore does not reset them.
    if (!warned) cDebugSystem::SendToLog(21, "%s", message);
    warned = true;
}

// Divisor below 1, range not above 0, values that are not numbers or a camera without depth
// would give infinities: the effect is skipped.
bool cRenderDOFDX::ReadValues(tValues& values)
{
    // The braces fill tValues by position, so the order here must follow its declaration. Any
    // nonzero integer turns multi-tap on.
    values = {render->GetPipelineValueFloat(FOCUS_OFFSET), render->GetPipelineValueFloat(RANGE_OFFSET),
              render->GetPipelineValueInt(DIVISOR_OFFSET),
              render->GetPipelineValueInt(MULTI_TAP_OFFSET) != 0};
    const cRenderCamera& camera = render->GetCamera();
    const float zNear = camera.GetZNear(), zFar = camera.GetZFar();
    // A comparison with NaN is false, so range and the two depth limits need no separate NaN test.
    // The upper limits are tested because infinity would pass the comparisons.
    const bool valid = values.divisor >= 1 && values.range > 0 && std::isfinite(values.range) &&
                       std::isfinite(values.focus) && zNear > 0 && zFar > zNear && std::isfinite(zFar);
    if (!valid)
        WarnOnce(m_bValuesWarned,
                 "WARNING:DofDX pipeline values out of range (divisor below 1, blur range not "
                 "above 0 or no depth range), DOF effect skipped!\n");
    return valid;
}

void cRenderDOFDX::Process(cRSD*, tShaderState*, cRenderPipelineScriptParam*, cRenderPipelineParam*)
{
    tValues values{};
    // The order matters: values are read only once the textures and the device are known to exist.
    if (!Ready() || !DeviceDX() || !ReadValues(values)) return;
    const std::optional<tViewportPixels> viewport = UsableViewport(int(MIN_EXTENT));
    if (!viewport)
    {
        WarnOnce(m_bViewportWarned, "WARNING:DofDX pipeline skips a viewport outside its target or under 2 "
                                    "pixels, DOF effect skipped!\n");
        return;
    }
    // Sends draws still waiting in the renderer to the frame before its pixels are copied and its
    // states are changed.
    render->Flush();
    // The line shader's states come first as a base; SetFrameStates then overrides those that the
    // quads depend on.
    ApplyLineShaderStates();
    SetFrameStates();
    cSavedRenderTarget frame;
    // The tests run left to right and stop at the first failure. The alpha texture must fit the
    // target before anything is drawn into it, and the blur needs the finished alpha.
    if (!frame.Valid() || (m_bAlphaCopy && !FitAlphaTexture(frame.Target())) ||
        !WriteAlphaAndCopy(values, frame, *viewport) || !BlurForDOF(values, *viewport))
    {
        // A failed step may leave one of the effect's textures as target, so the frame is put back
        // along with the full write mask before leaving.
        frame.Restore();
        SetDofColourWrite(kDofWriteAll);
        WarnOnce(m_bStepWarned,
                 "WARNING:DofDX pipeline could not copy the frame or set its targets, DOF effect "
                 "skipped!\n");
        return;
    }
    // BlurForDOF leaves the blur texture as render target. The frame must be back first, because
    // Composite reads that texture and draws into the frame.
    frame.Restore();
    Composite(*viewport);
}

// The line shader's states, when the game has one.
void cRenderDOFDX::ApplyLineShaderStates()
{
    const int line = cRender::GetLineShader();
    cShader* shader = shaderManager && line >= 0 ? shaderManager->GetShader(line) : nullptr;
    if (!shader) return;
    shader->SetStates();
    if (shader->GetNumPasses() > 0 && shader->GetPass(0)) shader->GetPass(0)->SetStates();
}

void cRenderDOFDX::SetFrameStates()
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    SetDXRenderState(device, DXRS_STENCILENABLE, 0);
    SetDXRenderState(device, DXRS_FILLMODE, D3DFILL_SOLID);
    SetDXRenderState(device, DXRS_FOGENABLE, 0);
    SetDXRenderState(device, DXRS_LIGHTING, 0);
    SetDXRenderState(device, DXRS_CULLMODE, D3DCULL_NONE);
    SetDXRenderState(device, DXRS_ZFUNC, D3DCMP_ALWAYS);
    // The quads are tested against the scene's depth but must not change it, or a later quad would
    // be compared with an earlier one instead of with the scene.
    SetDXRenderState(device, DXRS_ZWRITEENABLE, 0);
    SetDXRenderState(device, DXRS_ALPHATESTENABLE, 0);
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 0);
    SetDXRenderState(device, DXRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetDXRenderState(device, DXRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    if (DeviceStageCount() > 1)
    {
        // Stage 1 is switched off so that the colour and alpha chosen in stage 0 reach the target
        // unchanged.
        SetDXTextureStageState(device, 1, DXTSS_COLOROP, D3DTOP_DISABLE);
        SetDXTextureStageState(device, 1, DXTSS_ALPHAOP, D3DTOP_DISABLE);
        SetDXTexture(device, 1, nullptr);
    }
    SetDXTextureStageState(device, 0, DXTSS_COLOROP, D3DTOP_SELECTARG1);
    SetDXTextureStageState(device, 0, DXTSS_COLORARG1, D3DTA_TEXTURE);
    SetDXTextureStageState(device, 0, DXTSS_TEXTURETRANSFORMFLAGS, 0);
    SetDXTextureStageState(device, 0, DXTSS_TEXCOORDINDEX, 0);
    SetFilteredClampedStage(device, 0);
    // Without a pixel shader the fixed-function stage operations decide the output; each later
    // step sets its own through SetStageOperations.
    SetDXPixelShader(device, 0);
}

// Into the frame's own alpha then copied along, or copied first into a texture that has alpha.
bool cRenderDOFDX::WriteAlphaAndCopy(const tValues& values, const cSavedRenderTarget& frame,
                                     const tViewportPixels& viewport)
{
    if (m_bAlphaCopy)
    {
        // CopyFrameForDOF leaves the alpha texture bound with the frame's depth surface, so the
        // blur amounts written next land in the copy. In the other order they would go into a
        // frame without alpha.
        if (!CopyFrameForDOF(frame, viewport)) return false;
        WriteBlurAlpha(values, viewport);
        return true;
    }
    WriteBlurAlpha(values, viewport);
    return CopyFrameForDOF(frame, viewport);
}

// Far quads pass for pixels behind them, near quads for pixels in front: each pixel ends with the
// blur of its band.
void cRenderDOFDX::WriteBlurAlpha(const tValues& values, const tViewportPixels& viewport)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    const cRenderCamera& camera = render->GetCamera();
    const float zNear = camera.GetZNear(), zFar = camera.GetZFar();
    // Slices are ordered from near to far. The focus index is -1 when the focus lies outside the
    // view, and then no band is shifted below.
    const tFocusSlices slices = ComputeFocusSlices(values.focus, values.range, zNear, zFar);
    SetDXTexture(device, 0, nullptr);
    // Both operations select the diffuse colour, so the quad's blur amount goes out without a
    // texture.
    SetStageOperations(
        device, 0,
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE});
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 0);
    SetDofColourWrite(kDofWriteAlphaOnly);
    // A quad now passes where the scene is at its depth or behind it. Going from slice 4 outwards,
    // each farther quad overwrites the last, so a pixel keeps the value of the farthest slice it
    // reaches.
    SetDXRenderState(device, DXRS_ZFUNC, D3DCMP_LESSEQUAL);
    const bool focused = slices.focus >= 0;
    for (int i = 4; i < tFocusSlices::COUNT; ++i)
    {
        // Each band takes the blur of its end nearer the focus. With the focus at slice 5, pixels
        // between slices 4 and 5 get blur[5], which is 0, and those between 6 and 7 get blur[6].
        const int band = focused && i < slices.focus ? i + 1 : i;
        DrawDofDepthQuad(viewport, DepthFromDistance(slices.distance[i], zNear, zFar), slices.blur[band]);
    }
    // Pixels still at the greatest depth, such as a cleared background, are given no blur and stay
    // sharp.
    DrawDofDepthQuad(viewport, 1.0f, 0.0f);
    // Now a quad passes where the scene lies in front of it, and going from slice 4 down to 0 lets
    // nearer slices overwrite farther ones.
    SetDXRenderState(device, DXRS_ZFUNC, D3DCMP_GREATER);
    for (int i = 4; i >= 0; --i)
    {
        // The mirror of the far pass. With the focus at slice 3, the quad of slice 4 writes
        // blur[3], which is 0, for the pixels between slices 3 and 4.
        const int band = focused && i > slices.focus ? i - 1 : i;
        DrawDofDepthQuad(viewport, DepthFromDistance(slices.distance[i], zNear, zFar), slices.blur[band]);
    }
    SetDofColourWrite(kDofWriteAll);
}

// With an alpha copy the frame goes where it is in the frame's target, in line with its depth.
bool cRenderDOFDX::CopyFrameForDOF(const cSavedRenderTarget& frame, const tViewportPixels& viewport)
{
    if (!CopyViewportTo(frame.Target(), m_pPost, viewport)) return false;
    // With alpha in the frame, m_pAlpha is the post texture itself, so the copy above has already
    // carried the blur amounts along.
    if (!m_bAlphaCopy) return true;
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    if (!SetTextureTarget(m_pAlpha, frame.Depth())) return false;
    // Without vertex colours the diffuse alpha is opaque.
    SetStageOperations(
        device, 0,
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE});
    // The scene's depth surface is bound here too, so the test must let every pixel through or
    // parts of the copy would be missing.
    SetDXRenderState(device, DXRS_ZFUNC, D3DCMP_ALWAYS);
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 0);
    SetDXTexture(device, 0, m_pPost);
    DrawDofFrameCopy({m_pPost, 0, 0, viewport.width, viewport.height}, float(viewport.left),
                     float(viewport.top), float(viewport.width), float(viewport.height));
    return true;
}

bool cRenderDOFDX::BlurForDOF(const tValues& values, const tViewportPixels& viewport)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    if (!SetTextureTarget(m_pBlur, nullptr)) return false;
    // A larger divisor means a smaller step and a finer blur: divisor 10 gives a step of 5 frame
    // pixels.
    const float w = float(viewport.width), h = float(viewport.height), step = 50.0f / float(values.divisor);
    const float limit = float(BLUR_SIZE);
    // Without multi-tap the reduction itself is the blur. At step 5 a 640 x 480 viewport shrinks
    // to 64 x 48 texels. The clamp keeps the result within the texture and at the two pixels the
    // texel mapping needs.
    const float extentX = values.multiTap ? limit : std::clamp(w / (2 * step), MIN_EXTENT, limit);
    const float extentY = values.multiTap ? limit : std::clamp(h / (2 * step), MIN_EXTENT, limit);
    // Turns the tap distance from frame pixels into blur texels. With step 5, extent 256 and width
    // 640, ox is 0.707 * 5 * 256 / 640, about 1.41.
    const float ox = kDofTapSpread * step * extentX / w, oy = kDofTapSpread * step * extentY / h;
    // The quad covers whole texels only; the composite reads no further.
    m_fExtentX = std::trunc(extentX);
    m_fExtentY = std::trunc(extentY);
    // The alpha copy holds the image where the viewport lies in the frame, while the post texture
    // holds it at the top-left corner.
    const tDofFrameCopy source{m_pAlpha, m_bAlphaCopy ? viewport.left : 0, m_bAlphaCopy ? viewport.top : 0,
                               viewport.width, viewport.height};

    SetDXTexture(device, 0, m_pAlpha);
    SetStageOperations(
        device, 0,
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE});
    SetDXRenderState(device, DXRS_ZFUNC, D3DCMP_ALWAYS);
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 0);
    // The first tap writes colour and alpha without blending, replacing what the last frame left
    // there.
    DrawDofFrameCopy(source, 0, 0, m_fExtentX, m_fExtentY);
    if (!values.multiTap) return true;

    // Four more taps around the first, each blended in so that the result is their average; the
    // blur alpha stays that of the first.
    SetDXTextureStageState(device, 0, DXTSS_ALPHAARG1, D3DTA_TFACTOR);
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 1);
    SetDXRenderState(device, DXRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetDXRenderState(device, DXRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetDofColourWrite(kDofWriteColourOnly);
    // Each row is a move from the previous tap, not from the centre. The sums are (-1, -1), (1,
    // -1), (1, 1) and (-1, 1), the corners of a square around the first tap.
    const float steps[4][2] = {{-1, -1}, {2, 0}, {0, 2}, {-2, 0}};
    float x = 0, y = 0;
    for (int i = 1; i <= 4; ++i)
    {
        x += steps[i - 1][0] * ox;
        y += steps[i - 1][1] * oy;
        // Tap i needs weight 1 / (i + 1) for a running average. The four alphas are 128, 85, 64
        // and 51 of 255, roughly 1/2, 1/3, 1/4 and 1/5, so all five taps end with about equal
        // shares.
        const DWORD alpha = 255 - DWORD(255 * i / (i + 1));
        SetDXRenderState(device, DXRS_TEXTUREFACTOR, alpha << 24 | 0xFFFFFFu);
        DrawDofFrameCopy(source, x, y, m_fExtentX, m_fExtentY);
    }
    SetDofColourWrite(kDofWriteAll);
    return true;
}

// The used part of the blur texture over the viewport, covering each pixel by its blur alpha.
void cRenderDOFDX::Composite(const tViewportPixels& viewport)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    SetDXTexture(device, 0, m_pBlur);
    SetStageOperations(
        device, 0,
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE});
    SetDXRenderState(device, DXRS_ALPHATESTENABLE, 0);
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 1);
    // The result is blurred * alpha + frame * (1 - alpha): alpha 0 keeps the sharp pixel, and
    // alpha 1 replaces it.
    SetDXRenderState(device, DXRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetDXRenderState(device, DXRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetDXRenderState(device, DXRS_ZFUNC, D3DCMP_ALWAYS);
    const float blur = float(BLUR_SIZE);
    // Only the extent that BlurForDOF drew this frame is read; texels beyond it may hold older
    // images.
    const tQuadCoordinates coordinates = MapRectTexelCentres({blur, blur, 0, 0, m_fExtentX, m_fExtentY},
                                                             float(viewport.width), float(viewport.height));
    DrawScreenQuad(
        {float(viewport.left), float(viewport.top), float(viewport.width), float(viewport.height), 0}, false,
        0, {&coordinates, 1});
    // Unbinds the blur texture, which becomes a render target again in the next frame.
    SetDXTexture(device, 0, nullptr);
}
