// Drawing toon geometry and its decals: shading with a light ramp, and the black outline.
#include "render/dx/pipelines/toon_dx.h"

#include "render/dx/dx_state_cache.h"
#include "render/dx/dx_tables.h"
#include "render/dx/pipelines/draw_block.h"
#include "render/dx/pipelines/pipeline_device.h"
#include "render/dx/pipelines/shader_programs.h"
#include "render/dx/render_dx.h"
#include "render/dx/stream/rsd_decal_blended_dx.h"
#include "render/dx/stream/rsd_decal_rigid_dx.h"
#include "render/dx/stream/rsd_toon_dx.h"

#include "d3dx8/d3dx8.h"

#include "quorblet/debug_system.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/shader_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace platform;

namespace
{
// Draws toon models and their decals with vertex programs, one pair for rigid and one for skinned
// geometry. Process and ProcessDecal identify the stream by its class and gather script, light,
// fog and textures into tToonInputs. DrawModel and DrawDecal set device states between BeginDraw
// and EndDraw, then build a tToonPass with the program and its fixed constants. DrawMeshes
// completes those registers for each mesh and draws it. A model gets a shading pass and, with a
// positive outline, a second pass for it; a decal gets shading alone.
constexpr DWORD kFailedShader = DWORD(-1);
constexpr int kPaletteRegisters = 3 * cRSDToonBlendedDX::MAX_PALETTE_BONES;
// The longest layout is skinned shading: three registers per bone, four for the matrix, and one
// each for light, fog and constants. With 24 bones that is 72 + 7 = 79.
constexpr int kMaxRegisters = kPaletteRegisters + 7;
// Turns a bone byte read as byte / 255 back into 3 x byte, the bone's first register.
constexpr float kBoneByteToRegister = 765.005859375f;
// Keeps the pushed-out outline from touching the silhouette it surrounds.
constexpr float kOutlineShrink = 1e-8f;
// How far the outline is pushed back in depth, in units of its push through the projection.
constexpr float kOutlineDepthScale = 8.0f;
// A fog range narrower than this is a step: its constants stay finite.
constexpr double kMinFogRange = 1e-6;
// Keeps the constants well inside the range of a float when they are converted from double.
constexpr double kMaxFogConstant = 1e30;
constexpr DWORD kDecalDepthBias = 2;
constexpr unsigned kDefaultAlphaRef = 128;
constexpr unsigned kAlphaRefs = 256;
constexpr unsigned kRigidStride = 36;
constexpr unsigned kSkinnedStride = 40;

// Without a mask every bone counts as visible.
bool ToonMeshVisible(const unsigned* mask, int bone)
{
    return !mask || cRenderGeometryPipeline::IsBoneVisible(bone, mask);
}

D3DMATRIX ToonDeviceMatrix(const m4x4& m)
{
    D3DMATRIX d;
    static_assert(sizeof d == sizeof m);
    std::memcpy(&d, &m, sizeof d);
    return d;
}

// Null when there is no script or the slot is empty; both process methods then draw nothing.
IDirect3DBaseTexture8* ScriptTexture(const cRenderPipelineScriptParam* scriptParam, int slot)
{
    cShaderTexture* texture = scriptParam ? scriptParam->GetTexture(slot) : nullptr;
    return texture ? DeviceTexture(texture->GetCurrentTexture()) : nullptr;
}

// The light's direction as a unit vector; (0, 0, 1) when it has none.
tVect3 UnitLight(const tVect3& direction)
{
    const float length =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // The negated comparison also catches NaN, and the second test a length that overflowed to
    // infinity. A direction of (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
    if (!(length > 0.0f) || !std::isfinite(length)) return zAxis;
    return {direction.x / length, direction.y / length, direction.z / length};
}

// Alpha goes into the top byte, then red, green and blue, the order of a D3DCOLOR.
DWORD PackColour(const tColor& c)
{
    return ColourByte(c.a) << 24 | ColourByte(c.r) << 16 | ColourByte(c.g) << 8 | ColourByte(c.b);
}
} // namespace

// What one toon draw reads from the shader, the device and the scene.
struct tToonInputs
{
    tColor colour{1, 1, 1, 1}; // the script colour x the shader's colour, lit by light 0's colour
    tVect3 light = zAxis;      // unit direction of light 0
    float outline = 0.0f;
    bool fog = false;
    float fogScale = 0.0f, fogOffset = 1.0f; // fog factor = w x scale + offset
    // A row of the cull table, not a device value; BeginDraw translates it.
    unsigned cull = SHADER_CCW;
    bool alphaTest = false;
    DWORD alphaRef = kDefaultAlphaRef;
    // ProcessDecal replaces it with the decal's own texture.
    IDirect3DBaseTexture8* texture = nullptr; // the model's
    IDirect3DBaseTexture8* ramp = nullptr;
};

// One pass's program and its constant registers: the fixed ones are written before the mesh loop,
// the mesh's own by the loop, and each mesh uploads the whole range in one call.
struct tToonPass
{
    DWORD shader = 0;
    D3DMATRIX transform{};   // view-projection, pushed back in depth for the outline
    bool normalRows = false; // rigid shading: the bone's rows turn the normal (c4 to c6)
    // Registers uploaded from c0 on. It has to cover the last one the program reads.
    int count = 0;
    float registers[kMaxRegisters][4] = {};

    void Set(int r, float x, float y, float z, float w)
    {
        registers[r][0] = x;
        registers[r][1] = y;
        registers[r][2] = z;
        registers[r][3] = w;
    }
    // Fills four registers, r to r + 3, one matrix row in each.
    void SetMatrix(int r, const D3DMATRIX& m) { std::memcpy(registers[r], &m, sizeof m); }
};

namespace
{
// w x scale + offset = (end - w) / (end - start), finite however close start and end are.
void ToonFogConstants(float start, float end, float& scale, float& offset)
{
    // Worked in double, so the difference of two large floats does not overflow. With start 100
    // and end 500 the scale is -0.0025 and the offset 1.25: w = 100 gives 1, 300 gives 0.5 and 500
    // gives 0.
    double range = double(end) - double(start);
    if (!std::isfinite(range))
    {
        // A factor of 1 at every distance means no fog.
        scale = 0.0f;
        offset = 1.0f;
        return;
    }
    // The sign is kept, so a reversed range stays reversed. For start = end = 100 the range
    // becomes 1e-6, and the factor falls from 1 to 0 within a millionth of a unit.
    if (std::abs(range) < kMinFogRange) range = std::copysign(kMinFogRange, range);
    scale = float(std::clamp(-1.0 / range, -kMaxFogConstant, kMaxFogConstant));
    offset = float(std::clamp(double(end) / range, -kMaxFogConstant, kMaxFogConstant));
}

// c0 to c3: the bone x the pass's transform; for shading also c4 to c6, the bone's rows that turn
// the normal. False for a hidden or missing bone.
bool PlaceRigidMesh(const cRSDRigidDX& geometry, int mesh, m4x4** matrices, const unsigned* mask,
                    tToonPass& pass)
{
    const int bone = geometry.GetMeshBone(mesh);
    if (bone < 0 || !ToonMeshVisible(mask, bone) || !matrices[bone]) return false;
    const m4x4& instance = *matrices[bone];
    const D3DMATRIX device = ToonDeviceMatrix(instance);
    D3DMATRIX transform;
    // Vectors are rows, so the bone comes first and the view-projection second. pass.transform
    // itself stays unchanged for the next mesh.
    D3DXMatrixMultiply(&transform, &device, &pass.transform);
    pass.SetMatrix(0, transform);
    // The outline pass keeps its own constants in c4 and c5, which these rows would overwrite, so
    // it must leave normalRows false.
    if (pass.normalRows)
        for (int row = 0; row < 3; ++row)
            pass.Set(4 + row, instance.m[row][0], instance.m[row][1], instance.m[row][2], 0.0f);
    return true;
}

// c(3j) to c(3j + 2): columns 0 to 2 of palette bone j's offset x instance matrix. False when the
// palette passes the programs' 24 bones, none of its bones is visible or one has no matrices.
bool PlaceSkinnedMesh(const cRSDBlendedDX& geometry, int mesh, m4x4** matrices, m4x4** offsets,
                      const unsigned* mask, tToonPass& pass)
{
    const cRSDBlendedDX::tPalette* palette = geometry.GetPalette(mesh);
    // A larger palette would run over the fixed constants that start right behind the bone
    // registers.
    if (!palette || palette->size > cRSDToonBlendedDX::MAX_PALETTE_BONES) return false;
    bool visible = false;
    // All bones are checked before a register is written. One visible bone is enough to draw the
    // mesh, but a missing matrix refuses it even when that bone is hidden.
    for (int slot = 0; slot < palette->size; ++slot)
    {
        const int bone = palette->bones[slot];
        if (!matrices[bone] || !offsets[bone]) return false;
        visible = visible || ToonMeshVisible(mask, bone);
    }
    if (!visible) return false;
    for (int slot = 0; slot < palette->size; ++slot)
    {
        const int bone = palette->bones[slot];
        m4x4 skin;
        // The offset is applied before the instance matrix; swapping them would give a different
        // transform.
        Mul4x4(*offsets[bone], *matrices[bone], skin);
        // Each register holds one column with the translation last, so a four-component dot
        // product with the position gives one coordinate. Slot 5 fills c15 to c17.
        for (int column = 0; column < 3; ++column)
            pass.Set(3 * slot + column, skin.m[0][column], skin.m[1][column], skin.m[2][column],
                     skin.m[3][column]);
    }
    return true;
}

// Every stage the state cache holds: off, untransformed, its own coordinates, no texture.
void ResetToonStages(IDirect3DDevice8* device)
{
    // Other drawing leaves its settings behind, such as the terrain's generated coordinates and
    // texture transforms, and these must not reach the toon stages.
    for (int stage = 0; stage < g_nDXNumStages; ++stage)
    {
        SetDXTextureStageState(device, stage, DXTSS_COLOROP, D3DTOP_DISABLE);
        SetDXTextureStageState(device, stage, DXTSS_ALPHAOP, D3DTOP_DISABLE);
        SetDXTextureStageState(device, stage, DXTSS_TEXTURETRANSFORMFLAGS, 0);
        SetDXTextureStageState(device, stage, DXTSS_TEXCOORDINDEX, DWORD(stage));
        SetDXTexture(device, stage, nullptr);
    }
}

// Sets the base that both models and decals start from; DrawDecal overrides the depth, alpha and
// blend states afterwards, so it has to run after this.
void SetToonStates(IDirect3DDevice8* device, const tToonInputs& inputs)
{
    if (inputs.fog)
        ApplyDeviceFog(device);
    else
        SetDXRenderState(device, DXRS_FOGENABLE, 0);
    SetDXRenderState(device, DXRS_VERTEXBLEND, 0);
    SetDXRenderState(device, DXRS_COLORVERTEX, 1);
    SetDXRenderState(device, DXRS_STENCILENABLE, 0);
    SetDXRenderState(device, DXRS_LIGHTING, 0);
    SetDXRenderState(device, DXRS_SPECULARENABLE, 0);
    SetDXRenderState(device, DXRS_ZENABLE, D3DZB_TRUE);
    // Strictly less: a surface at a depth already drawn is rejected. Decals switch to
    // less-or-equal for that reason.
    SetDXRenderState(device, DXRS_ZFUNC, D3DCMP_LESS);
    SetDXRenderState(device, DXRS_ZWRITEENABLE, 1);
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 0);
    SetDXRenderState(device, DXRS_ALPHATESTENABLE, inputs.alphaTest ? 1 : 0);
    SetDXRenderState(device, DXRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    SetDXRenderState(device, DXRS_ALPHAREF, inputs.alphaRef);
    SetDXRenderState(device, DXRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    SetDXRenderState(device, DXRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    SetDXPixelShader(device, 0);
}

void SetToonAddressing(IDirect3DDevice8* device, int stage, DWORD addressing)
{
    SetDXTextureStageState(device, stage, DXTSS_ADDRESSU, addressing);
    SetDXTextureStageState(device, stage, DXTSS_ADDRESSV, addressing);
}

// Stage 0: the texture x C; stage 1: x the ramp band (the alpha passes through).
void SetShadingStages(IDirect3DDevice8* device, const tToonInputs& inputs, IDirect3DBaseTexture8* texture,
                      DWORD addressing)
{
    // The colour is the same for the whole model, so it goes in the texture factor and not in the
    // vertices.
    SetDXRenderState(device, DXRS_TEXTUREFACTOR, PackColour(inputs.colour));
    SetDXTexture(device, 0, texture);
    SetStageOperations(
        device, 0,
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR});
    SetToonAddressing(device, 0, addressing);
    SetDXTexture(device, 1, inputs.ramp);
    SetStageOperations(
        device, 1,
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT});
    // Clamping keeps a ramp coordinate at one end from being filtered with the texel at the other
    // end.
    SetToonAddressing(device, 1, D3DTADDRESS_CLAMP);
}

// Black with the texture's alpha x C's alpha.
void SetOutlineStages(IDirect3DDevice8* device, const tToonInputs& inputs)
{
    // Only the alpha byte is filled; the zero colour bytes make the outline black.
    SetDXRenderState(device, DXRS_TEXTUREFACTOR, ColourByte(inputs.colour.a) << 24);
    SetDXTexture(device, 0, inputs.texture);
    SetStageOperations(
        device, 0,
        {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR});
    SetToonAddressing(device, 0, D3DTADDRESS_WRAP);
    // The shading pass left the ramp on stage 1, which would otherwise still modulate the outline.
    SetDXTextureStageState(device, 1, DXTSS_COLOROP, D3DTOP_DISABLE);
    SetDXTextureStageState(device, 1, DXTSS_ALPHAOP, D3DTOP_DISABLE);
    SetDXTexture(device, 1, nullptr);
}

// The geometry the programs can read: its class's vertex size and both buffers.
bool Drawable(const cRSDMeshDX& geometry, unsigned stride)
{
    return geometry.GetVertexStride() == stride && geometry.GetVertexBuffer() && geometry.GetIndexBuffer();
}
} // namespace

cToonDX::cToonDX()
{
    SetPipelineInterface(new cPipelineInterfaceToonDX);
    cRenderPipelineReplicator* classes[] = {cRSDToonRigidDX::GetClassReplicator(),
                                            cRSDToonBlendedDX::GetClassReplicator()};
    SetSupportedStreamDataTypes(classes, 2);
    // Must be set before CreateShaders, which picks the programs' usage from it. Without a device
    // it stays false.
    m_bSoftware = DeviceDX() && !cRSDMeshDX::IsHardwareVS();
    CreateShaders();
}

cToonDX::~cToonDX()
{
    DestroyPlatformData();
}

// The cast holds because the constructor installed an interface of this type.
cPipelineInterfaceToonDX& cToonDX::Interface() const
{
    return static_cast<cPipelineInterfaceToonDX&>(*GetPipelineInterface());
}

// Replaces all programs at once. Without a device, or when a creation fails, the entry is marked
// failed and logged, and Usable then keeps that kind of geometry from being drawn.
void cToonDX::CreateShaders()
{
    // The row number is also the index into m_shaders, so the rows must stay in the order of
    // eProgram.
    static const struct
    {
        const DWORD* declaration;
        const DWORD* tokens;
        const char* number;
    } programs[PROGRAMS] = {{declToonRigid, toon00dx_vs, "00"},
                            {declToonRigid, toon01dx_vs, "01"},
                            {declToonBlended, toon10dx_vs, "10"},
                            {declToonBlended, toon11dx_vs, "11"}};
    // Deletes the old handles first, since the loop below overwrites them.
    DestroyPlatformData();
    cRenderDX* device = DeviceDX();
    const DWORD usage = m_bSoftware ? DWORD(D3DUSAGE_SOFTWAREPROCESSING) : 0u;
    for (int p = 0; p < PROGRAMS; ++p)
        if (!device || Failed(device->CreateVertexShader(programs[p].declaration, programs[p].tokens,
                                                         &m_shaders[p], usage)))
        {
            m_shaders[p] = kFailedShader;
            cDebugSystem::SendToLog(0, "Failed creating vertex shader %s for the Toon pipeline!\n",
                                    programs[p].number);
        }
}

void cToonDX::DestroyPlatformData()
{
    cRenderDX* device = DeviceDX();
    for (DWORD& shader : m_shaders)
    {
        // Zero means never created or already deleted, and the failed mark is no handle at all, so
        // neither is passed to the device. Zeroing each entry lets the destructor call this after
        // an earlier call.
        if (device && shader != 0 && shader != kFailedShader) device->DeleteVertexShader(shader);
        shader = 0;
    }
}

void cToonDX::Restore(unsigned char*)
{
    CreateShaders();
}

bool cToonDX::Usable(eProgram program) const
{
    return m_shaders[program] != 0 && m_shaders[program] != kFailedShader;
}

// Used for models with their own script and for decals with the script of the shader they lie on.
// Values are read through cScriptInputs with this interface's defaults.
tToonInputs cToonDX::ReadInputs(cRenderPipelineScriptParam* scriptParam, const tShaderState* state)
{
    using I = cPipelineInterfaceToonDX;
    const cScriptInputs script(scriptParam, Interface().Defaults(), Interface().DefaultCount(), GetName(),
                               m_reports);
    tToonInputs inputs;
    const tColor colour = script.Vector(I::COLOR);
    const tColor shader = state ? state->matColor : tColor{1, 1, 1, 1};
    inputs.colour = {colour.r * shader.r, colour.g * shader.g, colour.b * shader.b, colour.a * shader.a};
    // Light 0 tints the red, green and blue but leaves alpha alone, so lighting cannot change
    // alpha testing. Without lights the colour stays as it is and the direction remains the z
    // axis.
    if (render->GetLightsCount() > 0)
    {
        const tRenderLight& light = render->GetLight(0);
        inputs.colour.r *= light.diffuse.r;
        inputs.colour.g *= light.diffuse.g;
        inputs.colour.b *= light.diffuse.b;
        inputs.light = UnitLight(light.direction);
    }
    inputs.outline = script.Constant(I::OUTLINE);
    inputs.fog = render->FogEnabled() && !script.State(I::FOG_DISABLE, 0);
    // Computed even with fog off, since the programs' fog register is uploaded in either case.
    ToonFogConstants(render->GetFogStart(), render->GetFogEnd(), inputs.fogScale, inputs.fogOffset);
    inputs.cull = script.TableState(I::CULL, DX_CULLINGS, SHADER_CCW);
    inputs.alphaTest = script.State(I::ALPHA_TEST, 0) != 0;
    inputs.alphaRef = script.TableState(I::ALPHA_REF, kAlphaRefs, kDefaultAlphaRef);
    inputs.texture = ScriptTexture(scriptParam, 0);
    inputs.ramp = ScriptTexture(scriptParam, 1);
    return inputs;
}

void cToonDX::Process(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                      cRenderPipelineParam* param)
{
    cRenderPipeline::Process(rsd, state, scriptParam, param);
    // The drawing code below relies on these tests: it uses the device and the matrix array
    // without checking them again, and shading takes two stages.
    if (!rsd || !DeviceDX() || DeviceStageCount() < 2 || !GetDrawMatrices(*render)) return;
    const cRenderPipelineReplicator* kind = rsd->GetReplicator();
    // Comparing the replicator proves the exact class, which makes the static casts valid. At most
    // one of the two pointers is set, and the later methods choose their path by that.
    const auto* rigid = kind == cRSDToonRigidDX::GetClassReplicator()
                            ? static_cast<const cRSDRigidDX*>(static_cast<cRSDToonRigidDX*>(rsd))
                            : nullptr;
    const auto* skinned = kind == cRSDToonBlendedDX::GetClassReplicator()
                              ? static_cast<const cRSDBlendedDX*>(static_cast<cRSDToonBlendedDX*>(rsd))
                              : nullptr;
    if (!rigid && !skinned) return;
    const tToonInputs inputs = ReadInputs(scriptParam, state);
    // Shading needs both textures: the model's on stage 0 and the ramp on stage 1.
    if (!inputs.texture || !inputs.ramp) return;
    DrawModel(rigid, skinned, inputs);
}

void cToonDX::ProcessDecal(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                           cRenderPipelineParam* param)
{
    cRenderGeometryPipeline::ProcessDecal(rsd, state, scriptParam, param);
    if (!rsd || !DeviceDX() || DeviceStageCount() < 2 || !GetDrawMatrices(*render) || !shaderManager) return;
    const cRenderPipelineReplicator* kind = rsd->GetReplicator();
    auto* rigid =
        kind == cRSDDecalRigidDX::GetClassReplicator() ? static_cast<cRSDDecalRigidDX*>(rsd) : nullptr;
    auto* skinned =
        kind == cRSDDecalBlendedDX::GetClassReplicator() ? static_cast<cRSDDecalBlendedDX*>(rsd) : nullptr;
    if (!rigid && !skinned) return;
    // The shader the decal records is the toon model's: it must be one of this pipeline's.
    cShader* host = shaderManager->GetShader(rigid ? rigid->GetDecalShader() : skinned->GetDecalShader());
    // Ensures that the host's script parameters are laid out as this pipeline's interface numbers
    // them, as ReadInputs assumes.
    if (!host || host->GetRenderPipeline() != this) return;
    tToonInputs inputs = ReadInputs(host->GetRenderPipelineScriptParam(), &host->GetState());
    // Ramp, colour, light and fog remain those of the host, so the decal is shaded like the
    // surface under it; just the texture is its own.
    inputs.texture = ScriptTexture(scriptParam, 0);
    if (!inputs.texture || !inputs.ramp) return;
    DrawDecal(rigid, skinned, inputs, scriptParam);
}

// Both refusals come before the first state change, so after a false result the caller returns
// without EndDraw. After true it must call EndDraw.
bool cToonDX::BeginDraw(const cRSDRigidDX* rigid, const cRSDBlendedDX* skinned, const tToonInputs& inputs)
{
    const bool isSkinned = skinned != nullptr;
    if (!Usable(isSkinned ? SKINNED_SHADING : RIGID_SHADING)) return false;
    if (!Drawable(isSkinned ? static_cast<const cRSDMeshDX&>(*skinned) : *rigid,
                  isSkinned ? kSkinnedStride : kRigidStride))
        return false;
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    render->Flush();
    if (m_bSoftware) SetDXRenderState(device, DXRS_SOFTWAREVERTEXPROCESSING, 1);
    ResetToonStages(device);
    SetToonStates(device, inputs);
    // The table has one row for normal and one for reversed culling, indexed by the script's cull
    // setting.
    SetDXRenderState(device, DXRS_CULLMODE, g_DXCull[cShader::m_bReverseCulling ? 1 : 0][inputs.cull]);
    return true;
}

void cToonDX::EndDraw()
{
    if (!m_bSoftware) return;
    SetDXRenderState(cRenderDX::m_d3dd, DXRS_SOFTWAREVERTEXPROCESSING, 0);
    // Forgets the remembered program, so that the next draw sets one again now that the processing
    // mode has changed.
    g_nDXVertexShader = -1;
}

void cToonDX::DrawModel(const cRSDRigidDX* rigid, const cRSDBlendedDX* skinned, const tToonInputs& inputs)
{
    const bool isSkinned = skinned != nullptr;
    // Both programs must exist, even for a model with no outline. The outline's is tested first
    // because BeginDraw already changes states.
    if (!Usable(isSkinned ? SKINNED_OUTLINE : RIGID_OUTLINE) || !BeginDraw(rigid, skinned, inputs)) return;
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    SetShadingStages(device, inputs, inputs.texture, D3DTADDRESS_WRAP);
    tToonPass shading = ShadingPass(isSkinned, inputs);
    DrawMeshes(rigid, skinned, shading);
    // A zero, negative, infinite or NaN width draws no outline.
    if (std::isfinite(inputs.outline) && inputs.outline > 0.0f)
    {
        // The outline is drawn from both sides. Depth testing, with the bias from OutlinePass,
        // leaves it visible around the model that was drawn first.
        SetDXRenderState(device, DXRS_CULLMODE, D3DCULL_NONE);
        SetOutlineStages(device, inputs);
        tToonPass outline = OutlinePass(isSkinned, inputs);
        DrawMeshes(rigid, skinned, outline);
    }
    EndDraw();
}

// Shades the decal's geometry once, with the depth, alpha and blend settings of the decal's own
// script in place of the model's.
void cToonDX::DrawDecal(const cRSDRigidDX* rigid, const cRSDBlendedDX* skinned, const tToonInputs& inputs,
                        cRenderPipelineScriptParam* decalScript)
{
    // The decal shader's states, numbered as the Decal interface numbers them.
    const cScriptInputs decal(decalScript, nullptr, 0, GetName(), m_reports);
    // The script's values are table indices; the tables turn them into device constants. The third
    // argument is the default.
    const D3DCMPFUNC alphaFunction =
        g_DXDepthFunction[decal.TableState(0, DX_DEPTH_FUNCTIONS, SHADER_ALWAYS)];
    const DWORD alphaRef = decal.TableState(1, kAlphaRefs, kDefaultAlphaRef);
    const D3DBLEND source = g_DXBlend[decal.TableState(2, DX_BLENDS, SHADER_SRCALPHA)];
    const D3DBLEND destination = g_DXBlend[decal.TableState(3, DX_BLENDS, SHADER_INVSRCALPHA)];

    if (!BeginDraw(rigid, skinned, inputs)) return;
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    // The decal lies on a surface already in the depth buffer, so equal depth has to pass; the
    // bias below helps where rounding differs.
    SetDXRenderState(device, DXRS_ZFUNC, D3DCMP_LESSEQUAL);
    SetDXRenderState(device, DXRS_ZBIAS, kDecalDepthBias);
    // An always-passing comparison needs no test, and ONE with ZERO a few lines below simply
    // replaces the picture, so blending is off for it.
    SetDXRenderState(device, DXRS_ALPHATESTENABLE, alphaFunction != D3DCMP_ALWAYS ? 1 : 0);
    SetDXRenderState(device, DXRS_ALPHAFUNC, alphaFunction);
    SetDXRenderState(device, DXRS_ALPHAREF, alphaRef);
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, source != D3DBLEND_ONE || destination != D3DBLEND_ZERO);
    SetDXRenderState(device, DXRS_SRCBLEND, source);
    SetDXRenderState(device, DXRS_DESTBLEND, destination);
    // Clamped, so that the decal does not repeat past its edges; the model's texture wraps.
    SetShadingStages(device, inputs, inputs.texture, D3DTADDRESS_CLAMP);
    tToonPass shading = ShadingPass(skinned != nullptr, inputs);
    DrawMeshes(rigid, skinned, shading);
    // Later geometry is drawn without the decal's bias.
    SetDXRenderState(device, DXRS_ZBIAS, 0);
    EndDraw();
}

// Writes the registers that are the same for all meshes of the draw and leaves the low ones to
// PlaceRigidMesh or PlaceSkinnedMesh.
tToonPass cToonDX::ShadingPass(bool skinned, const tToonInputs& inputs) const
{
    tToonPass pass;
    pass.transform = ToonDeviceMatrix(static_cast<cRenderDX*>(render)->GetViewProjMatrix());
    const tVect3& l = inputs.light;
    if (skinned)
    {
        pass.shader = m_shaders[SKINNED_SHADING];
        pass.count = kPaletteRegisters + 7;
        // Skinned vertices are moved by their bones first, so the view-projection has registers of
        // its own; a rigid mesh has it multiplied into c0 to c3.
        pass.SetMatrix(kPaletteRegisters, pass.transform);
        pass.Set(kPaletteRegisters + 4, l.x, l.y, l.z, 0.0f);
        pass.Set(kPaletteRegisters + 5, inputs.fogScale, inputs.fogOffset, 0.0f, 0.0f);
        // Byte 5 arrives as 5 / 255 and gives about 15.0001; being slightly above 15, it still
        // names c15 when rounded down.
        pass.Set(kPaletteRegisters + 6, kBoneByteToRegister, 1.0f, 0.5f, 0.0f);
        return pass;
    }
    pass.shader = m_shaders[RIGID_SHADING];
    // c0 to c3 hold the transform, c4 to c6 the normal's rows, and c7 to c9 the light, the fog and
    // the constants written here.
    pass.count = 10;
    pass.normalRows = true;
    pass.Set(7, l.x, l.y, l.z, 0.0f);
    pass.Set(8, inputs.fogScale, inputs.fogOffset, 0.0f, 0.0f);
    pass.Set(9, 1.0f, 0.5f, 0.0f, 0.0f);
    return pass;
}

tToonPass cToonDX::OutlinePass(bool skinned, const tToonInputs& inputs) const
{
    // Pushed back by 8 x how far the push along the view axis moves the depth of the model's origin.
    const m4x4& view = render->GetViewMatrix();
    const m4x4& projection = render->GetProjMatrix();
    // Takes the first draw matrix as the model's origin; if that entry is null, the view-space
    // zero point is used.
    const m4x4* origin = GetDrawMatrices(*render)[0];
    const tVect3 centre =
        origin ? tVect3{origin->m[3][0], origin->m[3][1], origin->m[3][2]} * view : tVect3{};
    const tVect3 pushed = centre + zAxis * inputs.outline;
    // Measured once at the origin, so the whole model shares one bias instead of having one per
    // vertex.
    const float bias = kOutlineDepthScale * ((pushed * projection).z - (centre * projection).z);

    tToonPass pass;
    pass.transform = ToonDeviceMatrix(static_cast<cRenderDX*>(render)->GetViewProjMatrix());
    // Element [3][2] adds to the clip-space z of each vertex and leaves x, y and w alone, so the
    // outline moves in depth but not on the screen.
    pass.transform.m[3][2] += bias;
    const float push = inputs.outline - kOutlineShrink;
    if (skinned)
    {
        pass.shader = m_shaders[SKINNED_OUTLINE];
        // The matrix, the fog and the constants follow the bones; there is no light, so the layout
        // is one register shorter than for shading.
        pass.count = kPaletteRegisters + 6;
        pass.SetMatrix(kPaletteRegisters, pass.transform);
        pass.Set(kPaletteRegisters + 4, inputs.fogScale, inputs.fogOffset, 0.0f, 0.0f);
        pass.Set(kPaletteRegisters + 5, kBoneByteToRegister, 1.0f, 0.0f, push);
        return pass;
    }
    pass.shader = m_shaders[RIGID_OUTLINE];
    // c4 and c5 take the places the normal's rows have in shading, which is why normalRows stays
    // false here.
    pass.count = 6;
    pass.Set(4, inputs.fogScale, inputs.fogOffset, 0.0f, 0.0f);
    pass.Set(5, push, 0.0f, 1.0f, 0.0f);
    return pass;
}

// Binds program and buffers once, then places, uploads and draws mesh by mesh. The pass is not
// const because its low registers are rewritten for each mesh.
void cToonDX::DrawMeshes(const cRSDRigidDX* rigid, const cRSDBlendedDX* skinned, tToonPass& pass)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    const cRSDMeshDX& geometry = rigid ? static_cast<const cRSDMeshDX&>(*rigid) : *skinned;
    m4x4** matrices = GetDrawMatrices(*render);
    m4x4** offsets = GetDrawOffsets(*render);
    const unsigned* mask = GetDrawMask(*render);
    // Skinning cannot work without offset matrices; rigid geometry does not use them.
    if (skinned && !offsets) return;
    SetDXVertexShader(device, int(pass.shader));
    device->SetStreamSource(0, geometry.GetVertexBuffer(), geometry.GetVertexStride());
    device->SetIndices(geometry.GetIndexBuffer(), 0);
    for (int m = 0; m < geometry.GetNumMeshes(); ++m)
    {
        const tRSDMeshRange& range = *geometry.GetMesh(m);
        // Skips empty ranges and primitives that are neither lists nor strips.
        if (!range.primitiveCount || (range.primitiveType != tRSDMeshRange::LIST && !range.IsStrip()))
            continue;
        const bool placed = rigid ? PlaceRigidMesh(*rigid, m, matrices, mask, pass)
                                  : PlaceSkinnedMesh(*skinned, m, matrices, offsets, mask, pass);
        if (!placed) continue;
        // Uploads from c0 through the last fixed constant. Bone registers left over from a longer
        // palette go along too, but this mesh's slots have all been rewritten.
        device->SetVertexShaderConstant(0, pass.registers, DWORD(pass.count));
        static_cast<cRenderDX*>(render)->DrawIndexedPrimitive(D3DPRIMITIVETYPE(range.primitiveType),
                                                              range.firstVertex, range.vertexCount,
                                                              range.firstIndex, range.primitiveCount);
    }
    // Unbinds the buffers so that the device does not keep references to this geometry.
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
}
