// Drawing the layered sky: the pass recipes over the dome's buffers.
#include "render/dx/pipelines/asky_dx.h"

#include "render/dx/dx_state_cache.h"
#include "render/dx/pipelines/asky_passes.h"
#include "render/dx/pipelines/pipeline_device.h"
#include "render/dx/render_dx.h"
#include "render/dx/stream/rsd_asky_dx.h"

#include "quorblet/render_pipeline_param.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader_texture.h"

#include <algorithm>
#include <cstring>

using namespace platform;

namespace asky_dx
{
// Draws the sky dome in several passes over one pair of vertex and index buffers. cASkyDX::Process
// caps the script's detail by the global sky mode, and DrawSky checks the device and the stream
// data. A temporary cSkyDraw then gets a bit mask from SelectSkyPasses, sets the states shared by
// the passes and draws the selected ones in enum order. Each pass sets its blend and its texture
// factor before DrawStages binds the stages and draws. Colours and matrices come from the script
// inputs, textures from the script parameter, haze and storm phase from the pipeline block.
constexpr DWORD kSkyCount2 = 2; // two transformed texture components
constexpr DWORD kStarsAlphaReference = 0x20;

// Parameter numbers handed to cScriptInputs. The values are positions, so inserting or moving an
// entry shifts the ones after it and redirects their reads.
enum
{
    STARS_COLOUR,
    CLOUDS_COLOUR0,
    CLOUDS_COLOUR1,
    CLOUDS_COLOUR2,
    CLOUDS_COLOUR3,
    STORM_COLOUR,
    STARS_MAT,
    CLOUDS_MAT0,
    CLOUDS_MAT1,
    CLOUDS_MAT2,
    CLOUDS_MASK_MAT1,
    CLOUDS_MASK_MAT2,
    STORM_MAT1,
    STORM_MAT2,
    STORM_MASK_MAT,
    INTERPOLATE,
    CLOUDS_MAKEUP1,
    CLOUDS_MAKEUP2
};

// Offsets in the pipeline parameter block.
constexpr int kHazeOpacity = 0;
// A byte offset: the two floats fill bytes 0 to 7, hence the size test of 8 in cSkyDraw's
// constructor.
constexpr int kStormPhase = 4;

// Set 0 wraps (the cloud plane), set 1 clamps (the dome); the storm mask clamps set 0.
enum eSkyCoordinates
{
    SKY_WRAP_0,
    SKY_CLAMP_1,
    SKY_CLAMP_0
};

// One texture stage of a pass. The matrix must already have the layout made by CoordinateMatrix;
// the stage number is not stored, as it follows from the place in the list given to DrawStages.
struct tSkyStage
{
    int texture;
    eSkyCoordinates coordinates;
    m4x4 matrix;
    tStageOperations operations;
};

constexpr tStageOperations kModulateFactor{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR,
                                           D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR};
// Multiplies by the result of the stage before, so it belongs in stage 1 or later.
constexpr tStageOperations kModulateCurrent{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT,
                                            D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT};

// A plain byte copy: it relies on both matrices keeping their elements in the same order, while
// the assertion checks only the size.
D3DMATRIX ToDevice(const m4x4& m)
{
    D3DMATRIX d;
    static_assert(sizeof d == sizeof m);
    std::memcpy(&d, &m, sizeof d);
    return d;
}

// Two-component coordinates are transformed as (u, v, 1): the translation moves to row 2.
m4x4 CoordinateMatrix(m4x4 m)
{
    // With an otherwise identity matrix and a translation of (0.25, 0.5) in row 3, the point (0.5,
    // 0.5) becomes (0.75, 1.0) once row 2 multiplies the implied 1.
    m.m[2][0] = m.m[3][0];
    m.m[2][1] = m.m[3][1];
    m.m[2][2] = 1.0f;
    return m;
}

// Each byte clamped, so that a colour outside 0 ... 1 cannot spill into its neighbour.
DWORD Factor(float a, float r, float g, float b)
{
    return ColourByte(a) << 24 | ColourByte(r) << 16 | ColourByte(g) << 8 | ColourByte(b);
}

DWORD Factor(const tColor& c)
{
    return Factor(c.a, c.r, c.g, c.b);
}

// One frame of the sky: its states, then the selected passes in order.
class cSkyDraw
{
public:
    // Keeps references to the sky and the inputs, so both must outlive the object; DrawSky uses it
    // up within one statement.
    cSkyDraw(const cRSDASkyDX& sky, const cScriptInputs& inputs, cRenderPipelineScriptParam* scriptParam,
             const cRenderPipelineParam* param, int detail)
        : m_sky(sky), m_inputs(inputs), m_scriptParam(scriptParam), m_device(cRenderDX::m_d3dd),
          m_detail(detail), m_stages(DeviceStageCount())
    {
        // Both floats or neither: with a missing or short block the phase is 0, which selects no
        // storm pass.
        const bool block = param && param->GetSize() >= 8;
        m_haze = block ? param->GetValueFloat(kHazeOpacity) : 0.0f;
        m_phase = block ? param->GetValueFloat(kStormPhase) : 0.0f;
    }

    void Draw()
    {
        const unsigned passes = SelectSkyPasses(m_detail, m_phase, m_inputs.Vector(STARS_COLOUR).a,
                                                m_inputs.Vector(CLOUDS_COLOUR2).a);
        // Details 0 to 2 select at least the haze, so this return serves other details only and
        // leaves the device untouched.
        if (!passes) return;
        SetCommonStates();
        // Bit n is the pass with enum value n, so the rising loop paints from back to front. Depth
        // testing is off, so this order alone decides what covers what.
        for (int pass = 0; pass < SKY_PASS_COUNT; ++pass)
            if (passes & (1u << pass)) DrawPass(eSkyPass(pass));
        // The device holds a reference to bound buffers; unbinding drops it.
        m_device->SetStreamSource(0, nullptr, 0);
        m_device->SetIndices(nullptr, 0);
        SetDXPixelShader(m_device, 0);
    }

private:
    void SetCommonStates();
    void DrawPass(eSkyPass pass);
    void SetBlend(bool enabled, DWORD source, DWORD destination, bool alphaTest = false);
    void SetStage(int stage, const tSkyStage& recipe);
    void DrawStages(std::initializer_list<tSkyStage> stages);
    // A scrolling layer's matrix has to pass through CoordinateMatrix, or its translation would
    // have no effect.
    m4x4 Matrix(int parameter) const { return CoordinateMatrix(m_inputs.Matrix(parameter)); }
    m4x4 StormMaskMatrix() const;
    // Recipe for a following stage: both colour and alpha of the layer before are multiplied by
    // this texture.
    tSkyStage Masked(int texture, int parameter) const
    {
        return {texture, SKY_WRAP_0, Matrix(parameter), kModulateCurrent};
    }
    // Recipe for the first stage: the texture is tinted and faded by the texture factor, which the
    // pass must have set.
    tSkyStage Layer(int texture, int parameter) const
    {
        return {texture, SKY_WRAP_0, Matrix(parameter), kModulateFactor};
    }

    const cRSDASkyDX& m_sky;
    const cScriptInputs& m_inputs;
    cRenderPipelineScriptParam* m_scriptParam;
    IDirect3DDevice8* m_device;
    int m_detail;
    // Tells DrawPass whether a third stage fits and DrawStages whether a stage is left to switch
    // off.
    int m_stages;
    // The phase runs from 0 to 2, with the full storm at 1 and none at either end.
    float m_haze, m_phase;
};

void cSkyDraw::SetCommonStates()
{
    const D3DMATRIX view = ToDevice(render->GetViewMatrix());
    m4x4 world = i4x4;
    world.SetRow(3, render->GetCameraPos()); // the dome moves with the camera
    const D3DMATRIX deviceWorld = ToDevice(world), identity = ToDevice(i4x4);
    m_device->SetTransform(D3DTS_VIEW, &view);
    m_device->SetTransform(D3DTS_WORLD, &deviceWorld);
    m_device->SetTransform(D3DTS_WORLD1, &identity);
    m_device->SetStreamSource(0, m_sky.GetVertexBuffer(), cRSDASkyDX::VERTEX_SIZE);
    m_device->SetIndices(m_sky.GetIndexBuffer(), 0);
    // A vertex format code in place of a shader selects the fixed-function pipeline, so the
    // transforms above apply; without a pixel shader the texture stages make the colour.
    SetDXVertexShader(m_device, int(cRSDASkyDX::VERTEX_FORMAT));
    SetDXPixelShader(m_device, 0);
    // Depth is neither tested nor written, so geometry drawn later is not hidden by the dome, and
    // without culling the dome shows from inside whatever its winding. Device fog is off; the fog
    // colour enters through the haze pass.
    const std::pair<int, DWORD> states[] = {{DXRS_ZENABLE, 0},
                                            {DXRS_ZWRITEENABLE, 0},
                                            {DXRS_ALPHATESTENABLE, 0},
                                            {DXRS_CULLMODE, D3DCULL_NONE},
                                            {DXRS_ZFUNC, D3DCMP_LESSEQUAL},
                                            {DXRS_DITHERENABLE, 0},
                                            {DXRS_FOGENABLE, 0},
                                            {DXRS_SPECULARENABLE, 0},
                                            {DXRS_ZBIAS, 0},
                                            {DXRS_STENCILENABLE, 0},
                                            {DXRS_CLIPPING, 1},
                                            {DXRS_LIGHTING, 0},
                                            {DXRS_AMBIENT, 0xFFFFFFFFu},
                                            {DXRS_COLORVERTEX, 0},
                                            {DXRS_VERTEXBLEND, 0}};
    for (const auto& [state, value] : states)
        SetDXRenderState(m_device, state, value);
}

// Every pass sets its own alpha test, so that none inherits the stars' test.
void cSkyDraw::SetBlend(bool enabled, DWORD source, DWORD destination, bool alphaTest)
{
    SetDXRenderState(m_device, DXRS_ALPHABLENDENABLE, enabled ? 1 : 0);
    SetDXRenderState(m_device, DXRS_SRCBLEND, source);
    SetDXRenderState(m_device, DXRS_DESTBLEND, destination);
    SetDXRenderState(m_device, DXRS_ALPHATESTENABLE, alphaTest ? 1 : 0);
    // Function and reference may keep old values here, since they do nothing while the test is
    // off.
    if (!alphaTest) return;
    // An alpha of 31 is dropped and 32 passes. The stars' alpha is multiplied by the factor's, so
    // once the stars' colour fades below about 0.125 no star is left, although the pass is still
    // drawn.
    SetDXRenderState(m_device, DXRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    SetDXRenderState(m_device, DXRS_ALPHAREF, kStarsAlphaReference);
}

void cSkyDraw::SetStage(int stage, const tSkyStage& recipe)
{
    const DWORD address = recipe.coordinates == SKY_WRAP_0 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    // Without this flag the stage would ignore the matrix set at the end of this method.
    SetDXTextureStageState(m_device, stage, DXTSS_TEXTURETRANSFORMFLAGS, kSkyCount2);
    SetDXTextureStageState(m_device, stage, DXTSS_TEXCOORDINDEX, recipe.coordinates == SKY_CLAMP_1 ? 1 : 0);
    SetDXTextureStageState(m_device, stage, DXTSS_ADDRESSU, address);
    SetDXTextureStageState(m_device, stage, DXTSS_ADDRESSV, address);
    SetDXTextureStageState(m_device, stage, DXTSS_ADDRESSW, D3DTADDRESS_WRAP);
    SetDXTextureStageState(m_device, stage, DXTSS_MIPFILTER, D3DTEXF_POINT);
    SetDXTextureStageState(m_device, stage, DXTSS_MINFILTER, D3DTEXF_LINEAR);
    SetDXTextureStageState(m_device, stage, DXTSS_MAGFILTER, D3DTEXF_LINEAR);
    SetStageOperations(m_device, stage, recipe.operations);
    // An empty slot or a missing script parameter ends as index -1; the pass is drawn all the
    // same.
    cShaderTexture* texture = m_scriptParam ? m_scriptParam->GetTexture(recipe.texture) : nullptr;
    SetDXTexture(m_device, stage, DeviceTexture(texture ? texture->GetCurrentTexture() : -1));
    const D3DMATRIX matrix = ToDevice(recipe.matrix);
    m_device->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage), &matrix);
}

// The list must not be longer than the device's stages: DrawSky secures two, and DrawPass gives
// three only where there are more.
void cSkyDraw::DrawStages(std::initializer_list<tSkyStage> stages)
{
    int stage = 0;
    for (const tSkyStage& recipe : stages)
        SetStage(stage++, recipe);
    // The chain of stages runs on until a disabled one, so the first unused stage is switched off;
    // otherwise a one-stage pass would pick up stage 1 of the pass before. When the list fills the
    // device's stages, there is nothing to disable.
    if (stage < m_stages)
    {
        SetDXTextureStageState(m_device, stage, DXTSS_COLOROP, D3DTOP_DISABLE);
        SetDXTexture(m_device, stage, nullptr);
    }
    // The division drops an incomplete last triangle; DrawSky has made sure of at least three
    // indices.
    const int triangles = m_sky.GetIndexCount() / 3; // counted by the device's draw
    DeviceDX()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(m_sky.GetVertexCount()), 0, UINT(triangles));
}

// "stormmaskmat" with its translation times the storm phase: the mask slides as the storm passes.
m4x4 cSkyDraw::StormMaskMatrix() const
{
    m4x4 m = m_inputs.Matrix(STORM_MASK_MAT);
    // Scaled before CoordinateMatrix copies row 3 into row 2; afterwards it would change nothing.
    // A translation of 0.5 gives no shift at phase 0, 0.5 at phase 1 and 1.0 at phase 2.
    m.m[3][0] *= m_phase;
    m.m[3][1] *= m_phase;
    return CoordinateMatrix(m);
}

void cSkyDraw::DrawPass(eSkyPass pass)
{
    // Clamped, so that beyond its border the mask continues with its edge texels and does not
    // repeat as it slides.
    const tSkyStage stormMask{12, SKY_CLAMP_0, StormMaskMatrix(), kModulateCurrent};
    switch (pass)
    {
    case SKY_PASS_BASE:
        // The first pass of details 0 and 1 overwrites what is in the target, so it needs no
        // blending.
        SetBlend(false, D3DBLEND_ONE, D3DBLEND_ZERO);
        SetDXRenderState(m_device, DXRS_TEXTUREFACTOR, Factor(m_inputs.Vector(CLOUDS_COLOUR0)));
        DrawStages({{5,
                     SKY_WRAP_0,
                     Matrix(CLOUDS_MAT0),
                     {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
                      D3DTA_CURRENT}}});
        break;
    case SKY_PASS_GRADIENT:
        SetBlend(false, D3DBLEND_ONE, D3DBLEND_ZERO);
        // The factor's alpha is the weight of texture 1 in the second stage: at 0.25 the result is
        // a quarter of texture 1 and three quarters of texture 0.
        SetDXRenderState(m_device, DXRS_TEXTUREFACTOR, Factor(m_inputs.Constant(INTERPOLATE), 1, 1, 1));
        DrawStages({{0,
                     SKY_CLAMP_1,
                     i4x4,
                     {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE,
                      D3DTA_CURRENT}},
                    {1,
                     SKY_CLAMP_1,
                     i4x4,
                     {D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE,
                      D3DTA_CURRENT}}});
        break;
    case SKY_PASS_STARS:
        // Additive: the stars brighten the sky behind them by their colour times alpha and cannot
        // darken it.
        SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, true);
        SetDXRenderState(m_device, DXRS_TEXTUREFACTOR, Factor(m_inputs.Vector(STARS_COLOUR)));
        // The mask shares the matrix of a cloud texture, the base's at detail 1 and the first
        // cloud layer's at detail 2, so that it scrolls together with those clouds.
        DrawStages({Layer(2, STARS_MAT), m_detail == 1 ? Masked(4, CLOUDS_MAT0) : Masked(3, CLOUDS_MAT1)});
        break;
    case SKY_PASS_CLOUDS1:
        SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        SetDXRenderState(m_device, DXRS_TEXTUREFACTOR, Factor(m_inputs.Vector(CLOUDS_COLOUR1)));
        DrawStages({Layer(6, CLOUDS_MAT1), Masked(14, CLOUDS_MAKEUP1)});
        break;
    case SKY_PASS_CLOUDS2:
        SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        SetDXRenderState(m_device, DXRS_TEXTUREFACTOR, Factor(m_inputs.Vector(CLOUDS_COLOUR2)));
        DrawStages({Layer(7, CLOUDS_MAT2), Masked(9, CLOUDS_MASK_MAT1)});
        break;
    // This layer scrolls with the second layer's matrix, but its mask has a matrix of its own.
    case SKY_PASS_CLOUDS3:
        SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        SetDXRenderState(m_device, DXRS_TEXTUREFACTOR, Factor(m_inputs.Vector(CLOUDS_COLOUR3)));
        // Two stages leave out the detail texture.
        if (m_stages > 2)
            DrawStages({Layer(8, CLOUDS_MAT2), Masked(15, CLOUDS_MAKEUP2), Masked(9, CLOUDS_MASK_MAT2)});
        else
            DrawStages({Layer(8, CLOUDS_MAT2), Masked(9, CLOUDS_MASK_MAT2)});
        break;
    case SKY_PASS_STORM:
    {
        SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        const tColor storm = m_inputs.Vector(STORM_COLOUR);
        // The folded phase takes the place of the storm colour's alpha: phases 0.5 and 1.5 both
        // draw the layer at half strength.
        SetDXRenderState(m_device, DXRS_TEXTUREFACTOR,
                         Factor(FoldStormPhase(m_phase), storm.r, storm.g, storm.b));
        DrawStages({Layer(10, STORM_MAT1)});
        break;
    }
    // The two passes differ only in texture and matrix. The factor keeps the storm colour's own
    // alpha; the phase acts through the sliding mask.
    case SKY_PASS_STORM1:
    case SKY_PASS_STORM2:
        SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        SetDXRenderState(m_device, DXRS_TEXTUREFACTOR, Factor(m_inputs.Vector(STORM_COLOUR)));
        DrawStages({pass == SKY_PASS_STORM1 ? Layer(10, STORM_MAT1) : Layer(11, STORM_MAT2), stormMask});
        break;
    case SKY_PASS_HAZE:
    {
        SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        const unsigned fog = render->GetFogColor();
        // The fog colour's top byte is cleared first, so that the haze opacity alone forms the
        // factor's alpha.
        SetDXRenderState(m_device, DXRS_TEXTUREFACTOR, (ColourByte(m_haze) << 24) | (fog & 0xFFFFFFu));
        // Alpha is added, not multiplied: a texel of 0.3 with haze 0.5 covers 0.8, and haze 1
        // covers the whole dome with texture times fog colour.
        DrawStages(
            {{13,
              SKY_CLAMP_1,
              i4x4,
              {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR}}});
        break;
    }
    // Not a pass: the loop in Draw stops before it, and the case only completes the switch.
    case SKY_PASS_COUNT:
        break;
    }
}
} // namespace asky_dx

cPipelineInterfaceASkyDX::cPipelineInterfaceASkyDX()
{
    m_pInstance = this;
}

cPipelineInterfaceASkyDX::~cPipelineInterfaceASkyDX()
{
    // If another interface has been made since, the pointer belongs to that one and must stay.
    if (m_pInstance == this) m_pInstance = nullptr;
}

cRSDGeometry* cPipelineInterfaceASkyDX::CreateRSD(tRSDASkySource* source)
{
    if (!source || !rsdManager) return nullptr;
    auto* sky = static_cast<cRSDASkyDX*>(rsdManager->InstanceStreamData(cRSDASkyDX::GetClassNameA()));
    // Stream data that refuses the source goes back to the manager that made it, so the caller
    // gets either filled data or null.
    if (sky && !sky->Fill(*source))
    {
        rsdManager->DeleteStreamData(sky);
        return nullptr;
    }
    return sky;
}

cASkyDX::cASkyDX()
{
    // DrawSky casts the interface to this class without a check, so a replacement must derive from
    // it.
    SetPipelineInterface(new cPipelineInterfaceASkyDX);
    cRenderPipelineReplicator* classes[] = {cRSDASkyDX::GetClassReplicator()};
    SetSupportedStreamDataTypes(classes, 1);
}

void cASkyDX::Process(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                      cRenderPipelineParam* param)
{
    cRenderPipeline::Process(rsd, state, scriptParam, param);
    // Without script states the highest detail is asked for, still subject to the cap below.
    const int skymode = scriptParam && scriptParam->GetNumStates() > 0 ? int(scriptParam->GetState(0)) : 2;
    // The lower of the two wins: script detail 2 under a cap of 1 draws the medium sky. A negative
    // result matches no branch and draws nothing.
    const int detail = std::min(skymode, cPipelineInterfaceASky::m_skymode);
    if (detail == 0)
        DrawSkyLow(rsd, state, scriptParam, param);
    else if (detail == 1)
        DrawSkyMedium(rsd, state, scriptParam, param);
    else if (detail == 2)
        DrawSkyHigh(rsd, state, scriptParam, param);
}

void cASkyDX::DrawSkyLow(cRSD* rsd, tShaderState*, cRenderPipelineScriptParam* scriptParam,
                         cRenderPipelineParam* param)
{
    DrawSky(0, rsd, scriptParam, param);
}

void cASkyDX::DrawSkyMedium(cRSD* rsd, tShaderState*, cRenderPipelineScriptParam* scriptParam,
                            cRenderPipelineParam* param)
{
    DrawSky(1, rsd, scriptParam, param);
}

void cASkyDX::DrawSkyHigh(cRSD* rsd, tShaderState*, cRenderPipelineScriptParam* scriptParam,
                          cRenderPipelineParam* param)
{
    DrawSky(2, rsd, scriptParam, param);
}

// Nothing without a device of two stages, or for stream data of another class or without buffers.
void cASkyDX::DrawSky(int detail, cRSD* rsd, cRenderPipelineScriptParam* scriptParam,
                      cRenderPipelineParam* param)
{
    // Two stages suffice for every pass, because the third cloud layer can do without its third
    // stage.
    if (!cRenderDX::m_d3dd || DeviceStageCount() < 2) return;
    // This test has to come before the static_cast, which checks nothing itself.
    if (!rsd || rsd->GetReplicator() != cRSDASkyDX::GetClassReplicator()) return;
    const auto& sky = static_cast<const cRSDASkyDX&>(*rsd);
    if (!sky.GetVertexBuffer() || !sky.GetIndexBuffer() || sky.GetIndexCount() < 3) return;
    auto& interface = static_cast<cPipelineInterfaceASkyDX&>(*GetPipelineInterface());
    // Built anew for each draw, while m_reports is a member and lasts from frame to frame.
    const cScriptInputs inputs(scriptParam, interface.Defaults(), interface.DefaultCount(), GetName(),
                               m_reports);
    asky_dx::cSkyDraw(sky, inputs, scriptParam, param, detail).Draw();
}
