// cShaderPassDX: compiling stages into Direct3D stage records and applying a pass.
#include "render/dx/shader_pass_dx.h"

#include "quorblet/shader_blend.h"
#include "quorblet/shader_color_gen.h"
#include "quorblet/shader_deformation.h"
#include "quorblet/shader_function.h"
#include "quorblet/texture_manager.h"
#include "render/dx/dx_state_cache.h"
#include "render/dx/dx_tables.h"
#include "render/dx/render_dx.h"
#include "render/dx/shader_dx.h"
#include "render/dx/texture_dx.h"

#include <algorithm>
#include <cstring>

using namespace platform;

// Turns the stages of a pass into ready Direct3D records once, then writes those records and the
// pass's other states at draw time. Compile walks the stages in order, carrying an alpha flag and
// a count from one CompileStage call to the next, and fills m_pStages, m_bDiffuseAlpha and
// m_nDepthTest. SetStates needs that result and does nothing before it. It runs ApplyColorGen
// first and ApplyBlend last, because the blend step may read the alpha that the colour step
// stored.
QB_DEFINE_CLASS_POOL(cShaderPassDX, 128, 4);

namespace
{
constexpr int P_SPECULAR = 30;
constexpr DWORD kProjectedThreeCoordinates = 259;
// These sit in the high 16 bits of the texture coordinate index, where Direct3D looks for the
// generation mode; the low bits hold a coordinate set.
constexpr DWORD kCameraNormal = 0x10000, kCameraReflection = 0x30000, kCameraPosition = 0x20000;

bool IsBump(int operation)
{
    return operation == SHADER_ENVBUMP || operation == SHADER_LUMENVBUMP;
}

// An absent function is normal and yields the fallback: 0 for specular, emissive and power, 1 for
// the diffuse channels.
float Value(const cShaderFunction* function, float none = 0.0f)
{
    return function ? function->GetValue() : none;
}

// Truncates rather than rounds, so 0.5 gives 127. The mask keeps a channel from spilling into its
// neighbour when four are packed together.
DWORD Byte(float value)
{
    return DWORD(int(value * 255.0f)) & 0xFF;
}

D3DCOLORVALUE Colour(float r, float g, float b, float a)
{
    return D3DCOLORVALUE{r, g, b, a};
}

void SetState(int index, DWORD value)
{
    SetDXRenderState(cRenderDX::m_d3dd, index, value);
}

void SetStage(int stage, int entry, DWORD value)
{
    SetDXTextureStageState(cRenderDX::m_d3dd, stage, entry, value);
}

DWORD FloatAsDword(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

// Must be called in stage order: generatorAlpha and alphaSources carry what earlier stages
// decided, and a bump stage changes how the next one is compiled.
void cShaderPassDX::CompileStage(int index, tDXStageStates& r, bool& generatorAlpha, int& alphaSources) const
{
    const cShaderStage* stage = GetStage(index);
    const cShaderColorGen* generator = GetColorGen();
    const int operation = stage->GetOperation();
    const bool textured = stage->GetTextures() != 0;
    const bool alphaSource = stage->GetFlags() & STAGE_ALPHA_SOURCE;
    if (textured)
    {
        r.flags |= DX_STAGE_TEXTURED;
        r.address =
            g_DXAddress[std::clamp(stage->GetShaderTexture()->GetAddressMode(0), 0, DX_ADDRESSES - 1)];
    }
    // The first stage has no earlier result to combine with, so it mixes its texture with the
    // diffuse colour. A bump stage goes to the other branch even at index 0, since it needs its
    // own operation from the table.
    if (index == 0 && !IsBump(operation))
    {
        r.colorArg1 = r.alphaArg1 = D3DTA_TEXTURE;
        r.colorArg2 = r.alphaArg2 = D3DTA_DIFFUSE;
        r.colorOp = textured ? D3DTOP_SELECTARG1 : D3DTOP_SELECTARG2;
        r.alphaOp = alphaSource ? D3DTOP_SELECTARG1 : D3DTOP_SELECTARG2;
        if (generator)
        {
            const unsigned type = generator->GetType();
            if (textured) r.colorOp = D3DTOP_MODULATE;
            if (type & SHADER_CUSTOM)
            {
                // A purely custom colour comes from the texture factor. Combined with another type
                // bit, the colour arrives through the diffuse channel instead, but the alpha still
                // comes from the factor.
                r.colorArg2 = type == SHADER_CUSTOM ? D3DTA_TFACTOR : D3DTA_DIFFUSE;
                r.alphaArg2 = D3DTA_TFACTOR;
            }
            if (alphaSource)
                r.alphaOp = D3DTOP_MODULATE;
            else if (type == SHADER_CUSTOM || type == SHADER_VERTEX_LIGHT)
                generatorAlpha = true;
        }
    }
    else
    {
        r.colorArg1 = r.alphaArg1 = D3DTA_TEXTURE;
        r.colorArg2 = r.alphaArg2 = D3DTA_CURRENT;
        r.colorOp = g_DXOperation[std::clamp(operation, 0, DX_OPERATIONS - 1)];
        // Direct3D treats the two arguments of these operations differently: SUBTRACT is the first
        // minus the second. Swapping them gives the current colour minus the texture.
        if (r.colorOp == D3DTOP_SUBTRACT || r.colorOp == D3DTOP_MODULATEALPHA_ADDCOLOR)
            std::swap(r.colorArg1, r.colorArg2);
        r.alphaOp = D3DTOP_SELECTARG2;
        if (alphaSource)
        {
            // From here the texture supplies alpha, so the pass no longer depends on the
            // generator's alpha alone and must not be treated as opaque when that alpha is 1.
            generatorAlpha = false;
            r.alphaOp = generator ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
        }
        // A bump stage only shifts the coordinates of the stage after it. A following stage with
        // operation 0 therefore selects its first argument instead of combining both.
        if (index > 0 && operation == 0 && IsBump(GetStage(index - 1)->GetOperation()))
            r.colorOp = D3DTOP_SELECTARG1;
    }
    // Bit 0x8 is a separate world-space flag, not part of the source, so it is masked off here and
    // tested after the switch.
    switch (stage->GetMappingSource() & ~0x8)
    {
    case SHADER_LIGHTMAP:
        r.texCoordIndex = 1;
        break;
    case SHADER_ENV:
        r.texCoordIndex = kCameraNormal;
        break;
    case SHADER_PLANAR_ENV:
        r.texCoordIndex = kCameraReflection;
        break;
    case SHADER_CAMERA_POS:
        r.texCoordIndex = kCameraPosition | 4;
        r.flags |= DX_STAGE_CAMERA_POSITION;
        break;
    case SHADER_PROJECTIVE:
        r.texCoordIndex = kCameraPosition;
        r.flags |= DX_STAGE_CAMERA_POSITION | DX_STAGE_PROJECTIVE;
        break;
    default:
        r.texCoordIndex = 0;
        break;
    }
    if (stage->GetMappingSource() & 0x8) r.flags |= DX_STAGE_WORLD_SPACE;
    // The record holds the address of the filter, not its value, so a later change of the
    // cShaderDX filters reaches compiled passes without compiling again.
    if (stage->GetFlags() & STAGE_NO_MIPMAP) r.mipFilter = &cShaderDX::m_nTextureNoMipFilter;
    // The first alpha source keeps the operation chosen above. From the second on, alpha is
    // combined by the stage's own operation, as the colour is.
    if (alphaSource && ++alphaSources > 1)
        r.alphaOp = g_DXOperation[std::clamp(operation, 0, DX_OPERATIONS - 1)];
}

void cShaderPassDX::Compile()
{
    const int stages = GetNumStages();
    // At least one record is allocated, because SetStates takes a null m_pStages to mean not
    // compiled. A pass with no stages must still apply its other states.
    m_pStages = std::make_unique<tDXStageStates[]>(size_t(std::max(stages, 1)));
    bool generatorAlpha = false;
    int alphaSources = 0;
    for (int i = 0; i < stages; ++i)
    {
        tDXStageStates& r = m_pStages[i];
        // The values are matched to the members of tDXStageStates by position, so a member added
        // or moved there must be added or moved here. The bump matrix starts as the identity.
        r = tDXStageStates{g_DXOperation[0],
                           D3DTA_TEXTURE,
                           D3DTA_DIFFUSE,
                           g_DXOperation[0],
                           D3DTA_TEXTURE,
                           D3DTA_DIFFUSE,
                           g_DXAddress[0],
                           0,
                           {1.0f, 0.0f, 0.0f, 1.0f},
                           2.0f,
                           0.0f,
                           &cShaderDX::m_nTextureMinFilter,
                           &cShaderDX::m_nTextureMagFilter,
                           &cShaderDX::m_nTextureMipFilter,
                           0};
        CompileStage(i, r, generatorAlpha, alphaSources);
    }
    const cShaderBlend* blend = GetBlend();
    // Marks a pass whose transparency comes from the generator's alpha alone, which lets
    // ApplyBlend drop blending whenever that alpha is exactly 1. The flag is set but not cleared
    // here, which relies on Compile running once.
    if (generatorAlpha && blend && (blend->GetType() & SHADER_BLEND))
    {
        const auto alphaFactor = [](int factor)
        { return factor == SHADER_SRCALPHA || factor == SHADER_INVSRCALPHA; };
        if (alphaFactor(blend->GetSrcBlend()) || alphaFactor(blend->GetDstBlend())) m_bDiffuseAlpha = 1;
    }
    m_nDepthTest = render && render->GetCapability().word[RENDER_CAP_WBUFFER] ? D3DZB_USEW : D3DZB_TRUE;
}

// Handles four cases in turn: no generator, vertex lighting, vertex colour alone, and a constant
// colour that may be combined with something else. Each sets the lighting and specular states
// itself, since the previous pass may have left them otherwise.
void cShaderPassDX::ApplyColorGen() const
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    auto* dx = static_cast<cRenderDX*>(render);
    cShaderColorGen* generator = GetColorGen();
    if (!generator)
    {
        SetState(DXRS_LIGHTING, 0);
        SetState(DXRS_SPECULARENABLE, 0);
        return;
    }
    const unsigned type = generator->GetType();
    const bool user = generator->GetUserDiffuseState();
    // Index 0 is alpha and 1 to 3 are red, green and blue. With the user state on, the stored
    // values are used; otherwise the functions are evaluated, and a missing one counts as 1.
    auto diffuse = [&](int i)
    { return user ? generator->GetDiffuseValue(i) : Value(generator->GetDiffuse(i), 1.0f); };
    if (type & SHADER_VERTEX_LIGHT)
    {
        SetState(DXRS_LIGHTING, 1);
        SetDXLightEnableMask(device, dx->GetLightEnableMask());
        SetState(DXRS_AMBIENT, render->GetAmbient());
        D3DMATERIAL8 material{};
        material.Diffuse = Colour(diffuse(1), diffuse(2), diffuse(3), diffuse(0));
        material.Ambient = material.Diffuse;
        material.Specular = Colour(Value(generator->GetSpecular(0)), Value(generator->GetSpecular(1)),
                                   Value(generator->GetSpecular(2)), 1.0f);
        material.Emissive = Colour(Value(generator->GetEmissive(0)), Value(generator->GetEmissive(1)),
                                   Value(generator->GetEmissive(2)), 1.0f);
        material.Power = Value(generator->GetShininess());
        device->SetMaterial(&material);
        SetState(DXRS_SPECULARENABLE,
                 material.Specular.r != 0.0f ? DWORD(render->GetParams().word[P_SPECULAR]) : 0);
        const bool vertexColour = type & SHADER_VERTEX_COLOR;
        SetState(DXRS_COLORVERTEX, vertexColour);
        SetState(DXRS_AMBIENTMATERIALSOURCE, vertexColour ? D3DMCS_COLOR1 : D3DMCS_MATERIAL);
        SetState(DXRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
        SetState(DXRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
        SetState(DXRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
        return;
    }
    // With lighting off the vertex colour reaches the stages as it is, without a material or
    // lights.
    if (type == SHADER_VERTEX_COLOR)
    {
        SetState(DXRS_SPECULARENABLE, 0);
        SetState(DXRS_LIGHTING, 0);
        SetState(DXRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
        SetState(DXRS_COLORVERTEX, 1);
        return;
    }
    SetState(DXRS_SPECULARENABLE, 0);
    const float a = diffuse(0), red = diffuse(1), green = diffuse(2), blue = diffuse(3);
    // Stores the alpha just evaluated, because ApplyBlend reads it through GetDiffuseValue(0)
    // later in the same SetStates.
    if (!user) generator->SetDiffuseValue(0, a);
    // Packed as alpha, red, green, blue from the top byte down: alpha 1, red 0.5 and no green or
    // blue give 0xFF7F0000.
    const DWORD colour = Byte(a) << 24 | Byte(red) << 16 | Byte(green) << 8 | Byte(blue);
    SetState(DXRS_TEXTUREFACTOR, colour);
    if (type == SHADER_CUSTOM)
    {
        SetState(DXRS_LIGHTING, 0);
        return;
    }
    // Multiplies the vertex colour by the constant colour using the lighting unit: no light is
    // enabled, ambient light is the constant, and the ambient material is the vertex colour. The
    // zero material keeps the emissive term from adding anything.
    SetState(DXRS_LIGHTING, 1);
    SetDXLightEnableMask(device, 0);
    SetState(DXRS_AMBIENT, colour);
    SetState(DXRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    SetState(DXRS_COLORVERTEX, 1);
    D3DMATERIAL8 material{};
    device->SetMaterial(&material);
}

void cShaderPassDX::ApplyStage(int s, const tDXStageStates& r) const
{
    SetStage(s, DXTSS_COLOROP, r.colorOp);
    SetStage(s, DXTSS_COLORARG1, r.colorArg1);
    SetStage(s, DXTSS_COLORARG2, r.colorArg2);
    SetStage(s, DXTSS_ALPHAOP, r.alphaOp);
    SetStage(s, DXTSS_ALPHAARG1, r.alphaArg1);
    SetStage(s, DXTSS_ALPHAARG2, r.alphaArg2);
    if (r.colorOp == D3DTOP_BUMPENVMAP || r.colorOp == D3DTOP_BUMPENVMAPLUMINANCE)
    {
        for (int i = 0; i < 4; ++i)
            SetStage(s, DXTSS_BUMPENVMAT00 + i, FloatAsDword(r.bumpMatrix[i]));
        SetStage(s, DXTSS_BUMPENVLSCALE, FloatAsDword(r.bumpScale));
        SetStage(s, DXTSS_BUMPENVLOFFSET, FloatAsDword(r.bumpOffset));
    }
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    // Without a texture there are no coordinates to transform or filter, so the remaining states
    // are left as they were.
    if (!(r.flags & DX_STAGE_TEXTURED))
    {
        SetDXTexture(device, s, nullptr);
        return;
    }
    cShaderStage* stage = GetStage(s);
    const int index = stage->GetCurrentTexture();
    auto* texture =
        textureManager && index >= 0 ? static_cast<cTextureDX*>(textureManager->GetTexture(index)) : nullptr;
    SetDXTexture(device, s, texture ? texture->GetDXTexture() : nullptr);
    m4x4 matrix = i4x4;
    // Generated coordinates arrive in camera space. The camera axes as rows turn them back into
    // world space; the position row is added only for positions, because normals and reflections
    // are directions and must not be shifted.
    if (r.flags & DX_STAGE_WORLD_SPACE)
    {
        matrix.SetRow(0, render->GetCameraXAxis());
        matrix.SetRow(1, render->GetCameraYAxis());
        matrix.SetRow(2, render->GetCameraZAxis());
        if (r.flags & DX_STAGE_CAMERA_POSITION) matrix.SetRow(3, render->GetCameraPos());
    }
    // The deformations work on the matrix one after another, so their order matters, and they act
    // after the change to world space.
    for (int i = 0; i < stage->GetNumTextureDeformation(); ++i)
        stage->GetTextureDeformation(i)->Apply(matrix);
    SetStage(s, DXTSS_TEXTURETRANSFORMFLAGS,
             r.flags & DX_STAGE_PROJECTIVE ? kProjectedThreeCoordinates
                                           : DWORD(texture ? texture->GetTexCoords() : 2));
    // The cast relies on m4x4 having the row layout of D3DMATRIX. The transform goes straight to
    // the device, not through the state cache.
    device->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + s),
                         reinterpret_cast<const D3DMATRIX*>(&matrix));
    SetStage(s, DXTSS_ADDRESSU, r.address);
    SetStage(s, DXTSS_ADDRESSV, r.address);
    SetStage(s, DXTSS_ADDRESSW, r.address);
    SetStage(s, DXTSS_MIPFILTER, DWORD(*r.mipFilter));
    SetStage(s, DXTSS_MINFILTER, DWORD(*r.minFilter));
    SetStage(s, DXTSS_MAGFILTER, DWORD(*r.magFilter));
    SetStage(s, DXTSS_TEXCOORDINDEX, r.texCoordIndex);
}

void cShaderPassDX::ApplyBlend() const
{
    const cShaderBlend* blend = GetBlend();
    const cShaderColorGen* generator = GetColorGen();
    // At an alpha of exactly 1 a pass marked by Compile is drawn opaque, with both blending and
    // alpha testing off.
    if (!blend || (m_bDiffuseAlpha && generator && generator->GetDiffuseValue(0) == 1.0f))
    {
        SetState(DXRS_ALPHABLENDENABLE, 0);
        SetState(DXRS_ALPHATESTENABLE, 0);
        return;
    }
    if (blend->GetType() & SHADER_BLEND)
    {
        SetState(DXRS_ALPHABLENDENABLE, 1);
        SetState(DXRS_SRCBLEND, g_DXBlend[std::clamp(blend->GetSrcBlend(), 0, DX_BLENDS - 1)]);
        SetState(DXRS_DESTBLEND, g_DXBlend[std::clamp(blend->GetDstBlend(), 0, DX_BLENDS - 1)]);
        // Replaces the fog colour that cShaderDX::SetStates wrote for the whole draw, when the
        // blend has decided on one.
        if (!m_bDiffuseAlpha && blend->GetFogColor() != cShaderBlend::FOG_UNDECIDED)
            SetState(DXRS_FOGCOLOR, blend->GetFogColor());
    }
    else
        SetState(DXRS_ALPHABLENDENABLE, 0);
    if (blend->GetType() & SHADER_ALPHATEST)
    {
        SetState(DXRS_ALPHATESTENABLE, 1);
        SetState(DXRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        // The compare value is passed on without scaling, so it is on the 0 to 255 scale of the
        // state. A missing function gives 0, which any pixel passes under GREATEREQUAL.
        SetState(DXRS_ALPHAREF, DWORD(int(Value(blend->GetAlphaCompare()))));
    }
    else
        SetState(DXRS_ALPHATESTENABLE, 0);
}

void cShaderPassDX::SetStates()
{
    if (!cRenderDX::m_d3dd || !render || !m_pStages) return;
    // Fog is switched back on as well as off, because an earlier pass of the same draw may have
    // disabled it. When the renderer has no fog, the shader-wide states have already turned it
    // off.
    if (GetFlags() & PASS_NO_FOG)
        SetState(DXRS_FOGENABLE, 0);
    else if (render->FogEnabled())
        SetState(DXRS_FOGENABLE, 1);
    SetState(DXRS_CULLMODE,
             g_DXCull[cShader::m_bReverseCulling ? 1 : 0][std::clamp(GetCulling(), 0, DX_CULLINGS - 1)]);
    SetState(DXRS_ZFUNC, g_DXDepthFunction[std::clamp(GetDepthFunction(), 0, DX_DEPTH_FUNCTIONS - 1)]);
    SetState(DXRS_ZWRITEENABLE, GetFlags() & PASS_NO_ZWRITE ? 0 : 1);
    // A target without a depth surface has nothing to test against, so the compiled depth mode is
    // used only when there is one.
    SetState(DXRS_ZENABLE, render->GetTarget().depthSurface ? DWORD(m_nDepthTest) : 0);
    ApplyColorGen();
    const int stages = std::min(GetNumStages(), g_nDXNumStages);
    for (int s = 0; s < stages; ++s)
        ApplyStage(s, m_pStages[s]);
    const int maxStages = std::min(render->GetCapability().word[RENDER_CAP_MAX_STAGES], g_nDXNumStages);
    if (stages < maxStages)
    {
        // Direct3D stops at the first disabled stage, so disabling one is enough. The textures are
        // unbound from there on: with 2 stages out of 8, stages 2 to 7 lose theirs.
        SetStage(stages, DXTSS_COLOROP, D3DTOP_DISABLE);
        SetStage(stages, DXTSS_ALPHAOP, D3DTOP_DISABLE);
        for (int s = stages; s < maxStages; ++s)
            SetDXTexture(cRenderDX::m_d3dd, s, nullptr);
    }
    ApplyBlend();
}
