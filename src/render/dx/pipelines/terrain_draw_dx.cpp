// Drawing a blended-terrain batch: the checks of the caller's arguments, the colour-map path and
// the layer passes.
#include "render/dx/dx_state_cache.h"
#include "render/dx/pipelines/blend_ter_pipe_dx.h"
#include "render/dx/pipelines/pipeline_device.h"
#include "render/dx/pipelines/terrain_buffers_dx.h"
#include "render/dx/pipelines/terrain_packing.h"
#include "render/dx/render_dx.h"

#include "quorblet/debug_system.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader_function.h"
#include "quorblet/shader_texture.h"
#include "quorblet/texture.h"
#include "quorblet/texture_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace platform;

namespace terrain_draw_dx
{
// Checks a batch of terrain triangles that already lie in the shared buffers and draws it with
// fixed-function texture stages. DrawBlendTerrainDX bundles its arguments for DrawBatch, which
// calls cTerrainBatch::Problem before Draw. Problem also builds the normal and caustic layer lists
// that the layer path reads, so drawing depends on it having run. Draw then takes either the
// single colour-map pass or cTerrainPasses, which spreads the layers over passes according to the
// stage count and the chosen packing. The result is the number of passes drawn, 0 for a refused
// batch.
constexpr DWORD kTerrainCoordinates = 0x20000; // generated from the camera-space position
constexpr DWORD kTerrainCount2 = 2;            // two transformed components
constexpr DWORD kTerrainColourChannels = 0x7;  // the terrain never writes destination alpha
constexpr DWORD kClipReference = 127;
constexpr float kClipRampHeight = 30.0f; // world units of height the clip ramp spans
constexpr int kTerrainLayers = 8;

// One address mode serves both U and V, and one filter serves both minifying and magnifying.
struct tSampling
{
    DWORD address, mipFilter, filter;
};
constexpr tSampling kClampLinear{D3DTADDRESS_CLAMP, D3DTEXF_POINT, D3DTEXF_LINEAR};
constexpr tSampling kWrapLinear{D3DTADDRESS_WRAP, D3DTEXF_POINT, D3DTEXF_LINEAR};

// Layers in ascending order.
struct tLayerList
{
    int layer[kTerrainLayers];
    int count = 0;
};

// Copies the bytes without transposing; the assertion stops the build should the two types differ
// in size.
D3DMATRIX ToDevice(const m4x4& m)
{
    D3DMATRIX d;
    static_assert(sizeof d == sizeof m);
    std::memcpy(&d, &m, sizeof d);
    return d;
}

// The texture-manager index of a script texture; -1 when the slot holds none.
int ManagerTexture(cRenderPipelineScriptParam* scriptParam, int slot)
{
    cShaderTexture* texture = scriptParam->GetTexture(slot);
    return texture ? texture->GetCurrentTexture() : -1;
}

// Gives 1 when there is no manager, index or texture, so callers can divide by the result.
// BlockMapping then gets a scale of 0 and an offset of 0.5, the middle of a single texel.
int TextureWidth(int textureIndex)
{
    const cTexture* texture =
        textureManager && textureIndex >= 0 ? textureManager->GetTexture(textureIndex) : nullptr;
    return texture ? std::max(texture->GetWidth(), 1) : 1;
}

// A script value; the interface's default when the slot holds no scalar.
float ScriptValue(cRenderPipelineScriptParam* scriptParam, int value)
{
    const cShaderFunction* f = scriptParam->GetFunction(value);
    if (f && f->GetType() >= SHADER_FUNCTION_CONSTANT && f->GetType() < SHADER_FUNCTION_COMPLEX)
        return f->GetValue();
    // Slot 2j holds layer j's tiling and slot 2j + 1 its plane. For layer 3, slot 6 falls back to
    // -1 and slot 7 to 0; slots from 16 up fall back to 0.
    return value % 2 == 0 && value < 2 * kTerrainLayers ? -1.0f : 0.0f;
}

// Tests the range that a cast to int can take, because casting a NaN or an oversized float is
// undefined. The upper bound is exclusive since 2147483648 is one past the largest int. Fractions
// pass: 1.5 is cut to 1 by the cast in PlacePair.
bool HoldsInt(float value)
{
    return std::isfinite(value) && value >= -2147483648.0f && value < 2147483648.0f;
}

// Collects the set bits of the mask from first up to, but not including, end. Mask 0x0B with first
// 1 and end 4 gives layers 1 and 3. The caller keeps end at 8 or below, or the array would
// overflow.
tLayerList Layers(int mask, int first, int end)
{
    tLayerList list;
    for (int j = first; j < end; ++j)
        if (mask & (1 << j)) list.layer[list.count++] = j;
    return list;
}

// One batch on the device: its lists, textures and the stages a pass may use.
class cTerrainBatch
{
public:
    // Keeps a reference to the batch, which must therefore outlive this object.
    explicit cTerrainBatch(const tBlendTerrainBatch& batch) : m_batch(batch), m_device(cRenderDX::m_d3dd) {}

    // Null when the batch may be drawn, else what is wrong with it.
    const char* Problem();
    int Draw();

private:
    bool UsesCaustics() const;
    bool ScriptTextureExists(long long slot) const;
    const char* LayerProblem(const tLayerList& list) const;
    void SetCommonStates();
    void SetStage(int stage, int slot, const tSampling& sampling, const tStageOperations& operations,
                  const m4x4& matrix);
    m4x4 BlockMapping(int slot) const;
    m4x4 TiledMapping(float tiling, int plane) const;
    void DisableStage(int stage) const;
    void DrawTriangles() const;
    int DrawColourMap();
    int DrawLayers();

    friend class cTerrainPasses;

    const tBlendTerrainBatch& m_batch;
    IDirect3DDevice8* m_device;
    // Filled by Problem and read by DrawLayers and cTerrainPasses; both stay empty on the
    // colour-map path.
    tLayerList m_normal, m_caustic;
    // Stages a pass may use, set by Draw from the device's count and the batch's limit.
    int m_stages = 0;
    // The fog switch as SetCommonStates found it, so every pass of the batch acts on the same
    // answer.
    bool m_fog = false;
};

// The caustics flag alone is not enough: a -1 for the first layer or for the texture turns them
// off, and the layers are then treated as normal ones.
bool cTerrainBatch::UsesCaustics() const
{
    return m_batch.caustics && m_batch.firstCausticLayer != -1 && m_batch.causticsTexture != -1;
}

// Takes a long long so that sums such as colour map + 4 cannot overflow before they are compared.
bool cTerrainBatch::ScriptTextureExists(long long slot) const
{
    return slot >= 0 && slot < m_batch.scriptParam->GetNumTextures();
}

const char* cTerrainBatch::LayerProblem(const tLayerList& list) const
{
    for (int i = 0; i < list.count; ++i)
    {
        const int j = list.layer[i];
        // The texture slot is the higher one of the pair, so this test covers the mask at 2j as
        // well.
        if (!ScriptTextureExists(2 * j + 1)) return "a layer without its mask and texture";
        if (m_batch.planeSelection && !HoldsInt(ScriptValue(m_batch.scriptParam, 2 * j + 1)))
            return "a projection plane that is no integer";
    }
    return nullptr;
}

// Tests run in an order that later ones rely on: pointers before the script is read, the caustic
// range before the lists are built, the lists before their layers are examined. The returned text
// is a literal, so the caller need not free it.
const char* cTerrainBatch::Problem()
{
    const tBlendTerrainBatch& b = m_batch;
    if (!b.origin || !b.world || !b.scriptParam) return "no origin, world matrix or script parameters";
    if (b.vertexCount < 0 || b.vertexCount > TERRAIN_MAX_VERTICES)
        return "a vertex count the buffer cannot hold";
    if (b.indexCount < 0 || b.indexCount > TERRAIN_MAX_INDICES || b.indexCount % 3)
        return "an index count the buffer cannot hold or that is no multiple of 3";
    // Written as a negated comparison so that NaN is refused too. The mappings divide by this
    // extent.
    if (!(b.blockExtent > 0.0f) || !std::isfinite(b.blockExtent))
        return "a block extent that is not positive";
    const long long colourMap = b.colourMapTexture;
    if (b.colourMapOnly)
    {
        // On this path slot colourMap + 2 holds the texture drawn, + 3 the height ramp and + 4 the
        // fade mask.
        if (colourMap < 0 || !ScriptTextureExists(colourMap + 2))
            return "a colour map outside the script textures";
        if (b.heightClip && (!ScriptTextureExists(colourMap + 3) || !std::isfinite(b.clipHeight)))
            return "a height clip without its ramp or height";
        // Height clipping takes precedence, as in DrawColourMap, so the fade arguments are not
        // examined when both are asked for.
        if (!b.heightClip && b.cameraFade &&
            (!ScriptTextureExists(colourMap + 4) || !(b.fadeRadius > 0.0f) || !std::isfinite(b.fadeRadius)))
            return "a camera fade without its mask or radius";
        return nullptr;
    }
    if (b.layerMask & ~0xFF) return "a layer past 7";
    const int first = b.firstCausticLayer;
    // Comparing the count with 8 - first avoids the sum first + count, which could overflow. With
    // first = 6 at most two caustic layers are accepted.
    if (b.caustics && (first < -1 || first >= kTerrainLayers || b.causticLayerCount < 0 ||
                       (first >= 0 && b.causticLayerCount > kTerrainLayers - first)))
        return "caustic layers past 7";
    const bool caustics = UsesCaustics();
    // Normal layers end where the caustic ones begin. With mask 0xFF, first 4 and count 2, layers
    // 0 to 3 are normal, 4 and 5 are caustic, and 6 and 7 are in neither list.
    m_normal = Layers(b.layerMask, 0, caustics ? first : kTerrainLayers);
    m_caustic = caustics ? Layers(b.layerMask, first, first + b.causticLayerCount) : tLayerList{};
    if (const char* problem = LayerProblem(m_normal)) return problem;
    if (const char* problem = LayerProblem(m_caustic)) return problem;
    if (m_caustic.count && !ScriptTextureExists(b.causticsTexture))
        return "a caustics texture outside the script textures";
    // An empty batch is accepted without a colour map, because the layer path then returns 0
    // passes before it would use one.
    if (!m_normal.count && !m_caustic.count) return nullptr;
    if (!ScriptTextureExists(colourMap)) return "a colour map outside the script textures";
    if (render->FogEnabled() && !ScriptTextureExists(colourMap + 1))
        return "a fog ramp outside the script textures";
    return nullptr;
}

// Sets what both paths have in common; blending and alpha testing are left to each path. Depth
// writes begin enabled here and the layer path turns them off after its first pass.
void cTerrainBatch::SetCommonStates()
{
    SetDXRenderState(m_device, DXRS_STENCILENABLE, 0);
    SetDXRenderState(m_device, DXRS_VERTEXBLEND, 0);
    SetDXRenderState(m_device, DXRS_LIGHTING, 0);
    SetDXRenderState(m_device, DXRS_ZENABLE, D3DZB_TRUE);
    SetDXRenderState(m_device, DXRS_ZFUNC, D3DCMP_LESSEQUAL);
    SetDXRenderState(m_device, DXRS_ZWRITEENABLE, 1);
    SetDXRenderState(m_device, DXRS_CULLMODE, D3DCULL_CCW);
    ApplyDeviceFog(m_device);
    m_fog = render->FogEnabled() != 0;

    D3DMATRIX view = ToDevice(render->GetViewMatrix());
    D3DMATRIX world = ToDevice(*m_batch.world);
    D3DMATRIX identity = ToDevice(i4x4);
    m_device->SetTransform(D3DTS_VIEW, &view);
    m_device->SetTransform(D3DTS_WORLD, &world);
    m_device->SetTransform(D3DTS_WORLD1, &identity);
    // Vertices carry a position alone, which matches the 12-byte stride; texture coordinates come
    // from the stages.
    SetDXVertexShader(m_device, D3DFVF_XYZ);
    SetDXPixelShader(m_device, 0);
}

// Sets up one stage completely, so nothing from an earlier pass remains in the states it covers.
// Since the coordinates start out as the camera-space position, the matrix must lead from camera
// space to texture space.
void cTerrainBatch::SetStage(int stage, int slot, const tSampling& sampling,
                             const tStageOperations& operations, const m4x4& matrix)
{
    SetDXTextureStageState(m_device, stage, DXTSS_TEXTURETRANSFORMFLAGS, kTerrainCount2);
    SetDXTextureStageState(m_device, stage, DXTSS_TEXCOORDINDEX, kTerrainCoordinates);
    SetDXTextureStageState(m_device, stage, DXTSS_RESULTARG, D3DTA_CURRENT);
    SetDXTextureStageState(m_device, stage, DXTSS_ADDRESSU, sampling.address);
    SetDXTextureStageState(m_device, stage, DXTSS_ADDRESSV, sampling.address);
    SetDXTextureStageState(m_device, stage, DXTSS_MIPFILTER, sampling.mipFilter);
    SetDXTextureStageState(m_device, stage, DXTSS_MINFILTER, sampling.filter);
    SetDXTextureStageState(m_device, stage, DXTSS_MAGFILTER, sampling.filter);
    SetStageOperations(m_device, stage, operations);
    SetDXTexture(m_device, stage, DeviceTexture(ManagerTexture(m_batch.scriptParam, slot)));
    const D3DMATRIX transform = ToDevice(matrix);
    m_device->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage), &transform);
}

// The block's extent onto the texel centres of the texture in the slot.
m4x4 cTerrainBatch::BlockMapping(int slot) const
{
    const float width = float(TextureWidth(ManagerTexture(m_batch.scriptParam, slot)));
    m4x4 m;
    // With a 64-texel texture and an extent of 100, the scale is 63 / 64 / 100 and the offset 0.5
    // / 64. The block then runs from 0.5 / 64 to 63.5 / 64, so clamped filtering does not blend
    // past the edge texels. The width is used for both axes.
    MakeTerrainPlaneMatrix(m, 1, (width - 1.0f) / width / m_batch.blockExtent, m_batch.origin,
                           m_batch.unitSizes, 0.5f / width);
    return m;
}

// The tiling counts repeats over one block: 8 over an extent of 100 gives 0.08 per unit. There is
// no half-texel offset, because these textures wrap.
m4x4 cTerrainBatch::TiledMapping(float tiling, int plane) const
{
    m4x4 m;
    MakeTerrainPlaneMatrix(m, plane, tiling / m_batch.blockExtent, m_batch.origin, m_batch.unitSizes, 0.0f);
    return m;
}

// The first stage with a disabled colour operation ends the texture cascade. A pass that fills all
// the device's stages has no next stage to disable, hence the test.
void cTerrainBatch::DisableStage(int stage) const
{
    if (stage < DeviceStageCount()) SetDXTextureStageState(m_device, stage, DXTSS_COLOROP, D3DTOP_DISABLE);
}

void cTerrainBatch::DrawTriangles() const
{
    const int triangles = m_batch.indexCount / 3; // counted by the device's draw
    DeviceDX()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(m_batch.vertexCount), 0, UINT(triangles));
}

// Draws everything in one pass: stage 0 supplies the colour, and an optional stage 1 supplies an
// alpha that either rejects pixels or blends them.
int cTerrainBatch::DrawColourMap()
{
    const int colourMap = m_batch.colourMapTexture;
    SetStage(0, colourMap + 2, kClampLinear,
             {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT},
             BlockMapping(colourMap + 2));
    // The colour of stage 0 goes through untouched while the new texture's alpha replaces the
    // current one.
    const tStageOperations keepColourTakeAlpha{D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE,
                                               D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT};
    int next = 1;
    if (m_batch.heightClip)
    {
        // The ramp's alpha decides per pixel: above 127 it is drawn, otherwise it is dropped, so
        // no blending is needed.
        SetDXRenderState(m_device, DXRS_ALPHABLENDENABLE, 0);
        SetDXRenderState(m_device, DXRS_ALPHATESTENABLE, 1);
        SetDXRenderState(m_device, DXRS_ALPHAREF, kClipReference);
        SetDXRenderState(m_device, DXRS_ALPHAFUNC, D3DCMP_GREATER);
        // v = (y - h) / 30 + 0.5
        m4x4 ramp{};
        ramp.m[1][1] = 1.0f / kClipRampHeight;
        // With h = 100, a height of 85 gives v = 0, 100 gives 0.5 and 115 gives 1; clamping holds
        // the end values beyond that. Column 0 stays empty, so u is 0 everywhere.
        ramp.m[3][1] = 0.5f - m_batch.clipHeight / kClipRampHeight;
        ramp.m[2][2] = ramp.m[3][3] = 1.0f;
        SetStage(1, colourMap + 3, {D3DTADDRESS_CLAMP, D3DTEXF_NONE, D3DTEXF_POINT}, keepColourTakeAlpha,
                 TerrainCameraWorldMatrix() * ramp);
        next = 2;
    }
    else if (m_batch.cameraFade)
    {
        SetDXRenderState(m_device, DXRS_ALPHATESTENABLE, 0);
        SetDXRenderState(m_device, DXRS_ALPHABLENDENABLE, 1);
        SetDXRenderState(m_device, DXRS_SRCBLEND, D3DBLEND_SRCALPHA);
        SetDXRenderState(m_device, DXRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // A square of side 2r around the camera: u from x, v from z.
        const tVect3 camera = render->GetCameraPos();
        // With a radius of 50, k is 0.01: x = camera.x - 50 gives u = 0, the camera itself 0.5 and
        // camera.x + 50 gives 1. The mask is clamped outside the square, so its border texels set
        // the alpha there.
        const float k = 0.5f / m_batch.fadeRadius;
        m4x4 fade{};
        fade.m[0][0] = fade.m[2][1] = k;
        fade.m[3][0] = 0.5f - camera.x * k;
        fade.m[3][1] = 0.5f - camera.z * k;
        fade.m[2][2] = fade.m[3][3] = 1.0f;
        SetStage(1, colourMap + 4, {D3DTADDRESS_CLAMP, D3DTEXF_NONE, D3DTEXF_LINEAR}, keepColourTakeAlpha,
                 TerrainCameraWorldMatrix() * fade);
        next = 2;
    }
    else
    {
        SetDXRenderState(m_device, DXRS_ALPHABLENDENABLE, 0);
        SetDXRenderState(m_device, DXRS_ALPHATESTENABLE, 0);
    }
    DisableStage(next);
    DrawTriangles();
    return 1;
}

// The passes of the layer path under one packing.
class cTerrainPasses
{
public:
    // Sets how many stages stay reserved behind the layer pairs. Packing 0 ends a caustic pass
    // with caustics and colour map (2) and a normal pass with the colour map (1); packing 1
    // reserves one for caustics; packing 2 reserves none. These numbers must agree with those
    // ChooseTerrainPacking uses for its estimates.
    cTerrainPasses(cTerrainBatch& batch, int packing)
        : m_batch(batch), m_packing(packing), m_causticFree(packing == 0   ? 2
                                                            : packing == 1 ? 1
                                                                           : 0),
          m_normalFree(packing == 0 ? 1 : 0)
    {
    }
    int Draw();

private:
    // Packing 0 lets the device fog each pass. The other packings multiply by the colour map in a
    // late pass, so fog has to wait until after it.
    bool SeparateFog() const { return m_batch.m_fog && m_packing != 0; }
    void PlacePair(int layer);
    void PlaceCaustics();
    void PlaceColourMap();
    void SetBlend(DWORD source, DWORD destination);
    // Disables the next stage, draws and restarts at stage 0.
    void DrawPass();
    void ClosePass(bool caustics, bool colourMap);
    void DrawCausticsPass();
    void DrawColourMapPass();
    void DrawFogPass();

    cTerrainBatch& m_batch;
    int m_packing, m_causticFree, m_normalFree;
    // The next free stage of the pass being built; 0 means no pass is open.
    int m_stage = 0;
    int m_passes = 0;
};

// Adds one layer as mask x texture over two stages; the caller must have made sure that two are
// free. The first pair copies the mask's alpha into the colour and multiplies it by the texture.
// Later pairs put the mask in the current alpha and add alpha x texture, keeping the sum so far.
// Masks of 0.75 and 0.25 give 0.75 A + 0.25 B.
void cTerrainPasses::PlacePair(int layer)
{
    const tBlendTerrainBatch& b = m_batch.m_batch;
    const int mask = 2 * layer;
    const tStageOperations maskOperations =
        m_stage == 0 ? tStageOperations{D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE,
                                        D3DTA_CURRENT,     D3DTOP_SELECTARG1,
                                        D3DTA_CURRENT,     D3DTA_TEXTURE}
                     : tStageOperations{D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE,
                                        D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT};
    m_batch.SetStage(m_stage, mask, kClampLinear, maskOperations, m_batch.BlockMapping(mask));

    const float tiling = ScriptValue(b.scriptParam, mask);
    // The cast relies on Problem having checked the value with HoldsInt. Without plane selection,
    // plane 1 is used.
    const int plane = b.planeSelection ? int(ScriptValue(b.scriptParam, mask + 1)) : 1;
    const tStageOperations textureOperations =
        m_stage == 0 ? tStageOperations{D3DTOP_MODULATE,   D3DTA_TEXTURE, D3DTA_CURRENT,
                                        D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE}
                     : tStageOperations{D3DTOP_MODULATEALPHA_ADDCOLOR,
                                        D3DTA_CURRENT,
                                        D3DTA_TEXTURE,
                                        D3DTOP_SELECTARG1,
                                        D3DTA_CURRENT,
                                        D3DTA_TEXTURE};
    m_batch.SetStage(m_stage + 1, mask + 1, kWrapLinear, textureOperations,
                     m_batch.TiledMapping(tiling, plane));
    m_stage += 2;
}

// Caustics and the colour map replace the colour at stage 0 and modulate it twice later.
tStageOperations TwiceModulated(int stage)
{
    // At stage 0 there is no earlier result to modulate, so the texture is taken as it is. Later,
    // 2 x texture x current leaves the colour unchanged where the texel is 0.5.
    return {stage == 0 ? DWORD(D3DTOP_SELECTARG1) : DWORD(D3DTOP_MODULATE2X),
            D3DTA_TEXTURE,
            D3DTA_CURRENT,
            D3DTOP_SELECTARG1,
            D3DTA_CURRENT,
            D3DTA_TEXTURE};
}

// Affects just the pairs already placed in this pass, so it must come after the caustic layers and
// before any normal ones.
void cTerrainPasses::PlaceCaustics()
{
    const tBlendTerrainBatch& b = m_batch.m_batch;
    const float tiling = ScriptValue(b.scriptParam, cPipelineInterfaceBlendTer::CAUSTICS_TILING);
    m_batch.SetStage(m_stage, b.causticsTexture, kWrapLinear, TwiceModulated(m_stage),
                     m_batch.TiledMapping(tiling, 1));
    ++m_stage;
}

void cTerrainPasses::PlaceColourMap()
{
    const int colourMap = m_batch.m_batch.colourMapTexture;
    m_batch.SetStage(m_stage, colourMap, kClampLinear, TwiceModulated(m_stage),
                     m_batch.BlockMapping(colourMap));
    ++m_stage;
}

void cTerrainPasses::SetBlend(DWORD source, DWORD destination)
{
    SetDXRenderState(m_batch.m_device, DXRS_SRCBLEND, source);
    SetDXRenderState(m_batch.m_device, DXRS_DESTBLEND, destination);
}

// Resetting m_stage is what opens the next pass; m_passes is what tells the callers whether the
// first one is done.
void cTerrainPasses::DrawPass()
{
    m_batch.DisableStage(m_stage);
    if (SeparateFog()) SetDXRenderState(m_batch.m_device, DXRS_FOGENABLE, 0);
    m_batch.DrawTriangles();
    ++m_passes;
    m_stage = 0;
}

// Later passes add to the first and keep to the terrain's own pixels; fog colour is added once.
void cTerrainPasses::ClosePass(bool caustics, bool colourMap)
{
    // Caustics come ahead of the colour map, so that pairs, caustics and colour map are applied in
    // the same order in every pass that has them.
    if (caustics) PlaceCaustics();
    if (colourMap) PlaceColourMap();
    DrawPass();
    if (m_passes != 1) return;
    IDirect3DDevice8* device = m_batch.m_device;
    // Later passes redraw the same triangles, which pass the less-or-equal depth test without
    // writing depth again.
    SetDXRenderState(device, DXRS_ZWRITEENABLE, 0);
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 1);
    SetBlend(D3DBLEND_ONE, D3DBLEND_ONE);
    // Black fog scales an added pass without adding fog colour. With fog factor f and fog colour
    // F, the passes give A f + F (1 - f) and B f, which sum to (A + B) f + F (1 - f).
    if (m_batch.m_fog) SetDXRenderState(device, DXRS_FOGCOLOR, 0);
}

// Twice source times destination over the caustic layers drawn so far.
void cTerrainPasses::DrawCausticsPass()
{
    SetDXRenderState(m_batch.m_device, DXRS_ALPHABLENDENABLE, 1);
    // Source x destination plus destination x source is twice their product, the same result as
    // D3DTOP_MODULATE2X in a shared pass.
    SetBlend(D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR);
    PlaceCaustics();
    DrawPass();
    // Normal layers follow and must add to the picture again.
    SetBlend(D3DBLEND_ONE, D3DBLEND_ONE);
}

void cTerrainPasses::DrawColourMapPass()
{
    // Packings 1 and 2 give the colour map its own pass, so that it multiplies the sum of all
    // layers; any pairs still open have to be drawn first.
    if (m_packing != 0 && m_stage > 0) ClosePass(false, false);
    IDirect3DDevice8* device = m_batch.m_device;
    if (m_passes == 1) SetDXRenderState(device, DXRS_ZWRITEENABLE, 0);
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 1);
    // Stage 0 means a pass of its own, which multiplies the picture by twice the map. Otherwise
    // packing 0 appends the map to the open pairs: the first pass replaces the picture and a later
    // one adds to it.
    if (m_stage == 0)
        SetBlend(D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR);
    else if (m_passes == 0)
        SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
    else
        SetBlend(D3DBLEND_ONE, D3DBLEND_ONE);
    PlaceColourMap();
    DrawPass();
}

// Fog colour over the terrain by the ramp's alpha at the camera-space depth.
void cTerrainPasses::DrawFogPass()
{
    IDirect3DDevice8* device = m_batch.m_device;
    const int ramp = m_batch.m_batch.colourMapTexture + 1;
    const float width = float(TextureWidth(ManagerTexture(m_batch.m_batch.scriptParam, ramp)));
    const float start = render->GetFogStart(), end = render->GetFogEnd();
    // For a start of 100, an end of 500 and a width of 256, depth 100 maps to 0.5 / 256 and depth
    // 500 to 255.5 / 256. If the end is not beyond the start, k is 0 and every depth reads the
    // first texel.
    const float k = end > start ? (1.0f - 1.0f / width) / (end - start) : 0.0f;
    m4x4 depth{};
    // Row 2 carries the camera-space z into both u and v, so no camera-to-world matrix is
    // involved.
    depth.m[2][0] = depth.m[2][1] = k;
    depth.m[3][0] = depth.m[3][1] = 0.5f / width - k * start;
    depth.m[2][2] = depth.m[3][3] = 1.0f;
    SetDXRenderState(device, DXRS_TEXTUREFACTOR, render->GetFogColor());
    SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    m_batch.SetStage(
        0, ramp, kClampLinear,
        {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT},
        depth);
    // SetStage does not advance the counter, and DrawPass must disable stage 1, not stage 0.
    m_stage = 1;
    DrawPass();
}

// Caustic layers go first, then normal ones, then colour map and fog. A pass is closed as soon as
// another pair would take the reserved stages.
int cTerrainPasses::Draw()
{
    const int stages = m_batch.m_stages;
    const bool sharedCaustics = m_packing != 2;
    for (int i = 0; i < m_batch.m_caustic.count; ++i)
    {
        // With four stages and packing 0 the limit is 4 - 2 - 2 = 0: one pair fits, and the second
        // closes the pass with caustics in stage 2 and the colour map in stage 3.
        if (m_stage > stages - m_causticFree - 2) ClosePass(sharedCaustics, m_packing == 0);
        PlacePair(m_batch.m_caustic.layer[i]);
    }
    if (m_batch.m_caustic.count > 0)
    {
        // The pass stays open after shared caustics, so normal pairs can use the stages left over,
        // which SharedEstimate counts on.
        if (sharedCaustics)
            PlaceCaustics();
        else
        {
            ClosePass(false, false);
            DrawCausticsPass();
        }
    }
    for (int i = 0; i < m_batch.m_normal.count; ++i)
    {
        if (m_stage > stages - m_normalFree - 2) ClosePass(false, m_packing == 0);
        PlacePair(m_batch.m_normal.layer[i]);
    }
    // Nothing is open just when both lists were empty, so there is nothing for the colour map to
    // modulate.
    if (m_stage == 0 && m_packing == 0) return m_passes;
    DrawColourMapPass();
    if (SeparateFog()) DrawFogPass();
    // ClosePass made the fog black for the adding passes; once it has run, at least one more pass
    // follows, so this condition catches each such case.
    if (m_batch.m_fog && m_passes > 1)
        SetDXRenderState(m_batch.m_device, DXRS_FOGCOLOR, render->GetFogColor());
    return m_passes;
}

int cTerrainBatch::DrawLayers()
{
    SetDXRenderState(m_device, DXRS_ALPHABLENDENABLE, 0);
    // Fewer than four stages leave room for a single pair per pass; the test then drops pixels
    // whose alpha is 0.
    SetDXRenderState(m_device, DXRS_ALPHATESTENABLE, m_stages < 4 ? 1 : 0);
    if (m_stages < 4)
    {
        SetDXRenderState(m_device, DXRS_ALPHAREF, 0);
        SetDXRenderState(m_device, DXRS_ALPHAFUNC, D3DCMP_GREATER);
    }
    const tTerrainPacking packing = ChooseTerrainPacking(m_stages, m_normal.count, m_caustic.count, m_fog);
    return cTerrainPasses(*this, packing.packing).Draw();
}

int cTerrainBatch::Draw()
{
    m_device->SetStreamSource(0, GetTerrainVertexBuffer(), TERRAIN_VERTEX_SIZE);
    m_device->SetIndices(GetTerrainIndexBuffer(), 0);
    m_stages = std::min(DeviceStageCount(), m_batch.stageLimit);
    // A layer needs two stages, as does the colour-map path with a clip or fade.
    if (m_stages < 2) return 0;
    SetCommonStates();
    // All four channels are the fallback to restore if the device cannot report its current mask.
    DWORD colourWrite = kTerrainColourChannels | 0x8;
    m_device->GetRenderState(D3DRS_COLORWRITEENABLE, &colourWrite);
    m_device->SetRenderState(D3DRS_COLORWRITEENABLE, kTerrainColourChannels);
    const int passes = m_batch.colourMapOnly ? DrawColourMap() : DrawLayers();
    // Bound buffers stay referenced by the device, so they are unbound after the draw.
    m_device->SetStreamSource(0, nullptr, 0);
    m_device->SetIndices(nullptr, 0);
    m_device->SetRenderState(D3DRS_COLORWRITEENABLE, colourWrite);
    return passes;
}
} // namespace terrain_draw_dx

int cBlendTerPipeDX::DrawBatch(const tBlendTerrainBatch& batch)
{
    // Comes first because Problem and the drawing code use render and the device without testing
    // them.
    if (!cRenderDX::m_d3dd || !render) return 0;
    terrain_draw_dx::cTerrainBatch draw(batch);
    if (const char* problem = draw.Problem())
    {
        cDebugSystem::SendToLog(0, "DrawBlendTerrainDX: batch refused: %s\n", problem);
        return 0;
    }
    if (!GetTerrainVertexBuffer() || !GetTerrainIndexBuffer()) return 0;
    return draw.Draw();
}

int cBlendTerPipeDX::DrawBlendTerrainDX(int caustics, int colourMapOnly, int heightClip, float clipHeight,
                                        int cameraFade, float fadeRadius, const float* origin,
                                        const float* unitSizes, float blockExtent, int stageLimit,
                                        int planeSelection, int layerMask, int causticsTexture,
                                        int colourMapTexture, int firstCausticLayer, int causticLayerCount,
                                        int vertexCount, int indexCount, const m4x4* world,
                                        cRenderPipelineScriptParam* scriptParam)
{
    // The fields are filled by position, and many neighbours are ints, so a swapped pair would
    // still compile; keep this order in step with tBlendTerrainBatch.
    return DrawBatch(
        {caustics,        colourMapOnly,    heightClip,        clipHeight,        cameraFade,     fadeRadius,
         origin,          unitSizes,        blockExtent,       stageLimit,        planeSelection, layerMask,
         causticsTexture, colourMapTexture, firstCausticLayer, causticLayerCount, vertexCount,    indexCount,
         world,           scriptParam});
}
