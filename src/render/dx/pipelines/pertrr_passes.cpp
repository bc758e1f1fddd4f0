// What the five water draws put on the screen: the mask pass, the screen copy, the near/far split,
// and the refraction, environment, reflection and fixed-function passes.
#include "render/dx/pipelines/pertrr_dx.h"

#include "render/dx/dx_state_cache.h"
#include "render/dx/dx_tables.h"
#include "render/dx/pipelines/draw_block.h"
#include "render/dx/pipelines/pipeline_device.h"
#include "render/dx/render_dx.h"
#include "render/dx/stream/rsd_pertrr_dx.h"

#include "d3dx8/d3dx8.h"

#include "quorblet/render_interface.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_texture.h"
#include "quorblet/texture_manager.h"

#include <algorithm>
#include <bit>
#include <cstring>

using namespace platform;

namespace
{
using PertRRI = cPipelineInterfacePertRRDX;

constexpr DWORD kPertRRObjectFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr DWORD kPertRRScreenFormat = D3DFVF_XYZRHW | D3DFVF_TEX1;
constexpr DWORD kPertRRProjected = 0x100;
// These two go into a stage's TEXCOORDINDEX and make Direct3D generate the coordinates from the
// camera-space position or the camera-space reflection vector, so the vertex's own set is not
// read.
constexpr DWORD kPertRRCameraPosition = 0x20000;
constexpr DWORD kPertRRCameraReflection = 0x30000;
constexpr DWORD kPertRRAlphaOnly = 0x8, kPertRRAllChannels = 0xF;
// Rows of the block are indexed by the shader register itself, so it takes 14 of them to reach
// c13. SetConstantBlock fills rows 5 to 9 and 13; the others stay zero.
constexpr int kPertRRBlockRegisters = 14;
constexpr int kPertRRFirstBlockRegister = 5;

D3DMATRIX PertRRDeviceMatrix(const m4x4& m)
{
    // This is a plain byte copy, so m4x4 has to keep its floats in the row order of D3DMATRIX,
    // with the translation in row 3.
    D3DMATRIX d;
    std::memcpy(&d, &m, sizeof d);
    return d;
}

// Vectors are rows here, so a is applied first and b second, as in world times view-projection.
// Swapping the arguments gives a different transform.
m4x4 PertRRProduct(const m4x4& a, const m4x4& b)
{
    m4x4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] =
                a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    return out;
}

// Each pass starts from these states, directly or through SetPertRRPassStates. A pass that wants
// one of them on must set it after this call, as the refraction pass does with the alpha test, and
// the next pass's call turns it off again.
void SetPertRRCommonStates(IDirect3DDevice8* device)
{
    SetDXRenderState(device, DXRS_LIGHTING, 0);
    SetDXRenderState(device, DXRS_CULLMODE, D3DCULL_NONE);
    SetDXRenderState(device, DXRS_ALPHATESTENABLE, 0);
    SetDXRenderState(device, DXRS_STENCILENABLE, 0);
    SetDXRenderState(device, DXRS_VERTEXBLEND, 0);
}

// Depth from a pass's zwrite and ztest: both 0 turn the test off.
void SetPertRRDepth(IDirect3DDevice8* device, unsigned zwrite, unsigned ztest)
{
    // With ZENABLE off Direct3D neither tests nor writes depth, so the function and the write flag
    // can keep their old values.
    if (!zwrite && !ztest)
    {
        SetDXRenderState(device, DXRS_ZENABLE, 0);
        return;
    }
    SetDXRenderState(device, DXRS_ZENABLE, 1);
    // Depth can only be written while ZENABLE is on, so writing without testing is done with
    // ALWAYS: zwrite 1 and ztest 0 give ZENABLE 1, ALWAYS and write 1.
    SetDXRenderState(device, DXRS_ZFUNC, ztest ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
    SetDXRenderState(device, DXRS_ZWRITEENABLE, zwrite ? 1 : 0);
}

// One and zero turn blending off.
void SetPertRRBlend(IDirect3DDevice8* device, unsigned source, unsigned destination)
{
    const bool off = source == SHADER_ONE && destination == SHADER_ZERO;
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, off ? 0 : 1);
    // The old factors stay on the device while blending is off. That does no harm to later passes
    // here, since those that turn blending on set both factors themselves.
    if (off) return;
    SetDXRenderState(device, DXRS_SRCBLEND, g_DXBlend[source]);
    SetDXRenderState(device, DXRS_DESTBLEND, g_DXBlend[destination]);
}

// A pass's depth and blending from its four script states.
struct tPertRRPassStates
{
    int source, destination, zwrite, ztest;
};
constexpr tPertRRPassStates kPertRRPass0{PertRRI::PASS0_SRC_BLEND, PertRRI::PASS0_DST_BLEND,
                                         PertRRI::PASS0_ZWRITE, PertRRI::PASS0_ZTEST};
constexpr tPertRRPassStates kPertRRPass1{PertRRI::PASS1_SRC_BLEND, PertRRI::PASS1_DST_BLEND,
                                         PertRRI::PASS1_ZWRITE, PertRRI::PASS1_ZTEST};

void SetPertRRPassStates(IDirect3DDevice8* device, const cScriptInputs& in, const tPertRRPassStates& pass)
{
    SetPertRRCommonStates(device);
    SetPertRRDepth(device, in.State(pass.zwrite, 0), in.State(pass.ztest, 1));
    // The blend states end up as indices into g_DXBlend, which is why they are read through
    // TableState with the DX_BLENDS table and not as plain states like the depth pair.
    SetPertRRBlend(device, in.TableState(pass.source, DX_BLENDS, SHADER_SRCALPHA),
                   in.TableState(pass.destination, DX_BLENDS, SHADER_INVSRCALPHA));
}

// Stage 1 off, without a texture.
void DisablePertRRStage1(IDirect3DDevice8* device)
{
    // Fixed-function texturing stops at the first disabled stage, so this also silences stage 2
    // and above, whatever an earlier pass left on them.
    SetStageOperations(
        device, 1,
        {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT});
    SetDXTexture(device, 1, nullptr);
}

// A stage sampling a texture: addressing, point mips, linear filtering, its transform and set.
void SetPertRRStage(IDirect3DDevice8* device, int stage, IDirect3DBaseTexture8* texture, DWORD address,
                    DWORD transform, DWORD coordinates)
{
    SetDXTexture(device, stage, texture);
    SetDXTextureStageState(device, stage, DXTSS_ADDRESSU, address);
    SetDXTextureStageState(device, stage, DXTSS_ADDRESSV, address);
    SetDXTextureStageState(device, stage, DXTSS_ADDRESSW, address);
    SetDXTextureStageState(device, stage, DXTSS_MIPFILTER, D3DTEXF_POINT);
    SetDXTextureStageState(device, stage, DXTSS_MINFILTER, D3DTEXF_LINEAR);
    SetDXTextureStageState(device, stage, DXTSS_MAGFILTER, D3DTEXF_LINEAR);
    SetDXTextureStageState(device, stage, DXTSS_TEXTURETRANSFORMFLAGS, transform);
    SetDXTextureStageState(device, stage, DXTSS_TEXCOORDINDEX, coordinates);
}

// Stage 1 without a transform on set 1, and every stage from `first` on its own set.
void SetPertRRPlainStages(IDirect3DDevice8* device, int first)
{
    SetDXTextureStageState(device, 1, DXTSS_TEXTURETRANSFORMFLAGS, 0);
    SetDXTextureStageState(device, 1, DXTSS_TEXCOORDINDEX, 1);
    // The shader passes call this with 3 because they set up stages 0 and 2 themselves. On a
    // device with three stages or fewer the loop does nothing.
    for (int stage = first; stage < DeviceStageCount(); ++stage)
    {
        SetDXTextureStageState(device, stage, DXTSS_TEXTURETRANSFORMFLAGS, 0);
        SetDXTextureStageState(device, stage, DXTSS_TEXCOORDINDEX, DWORD(stage));
    }
}

IDirect3DBaseTexture8* PertRRScriptTexture(const cRenderPipelineScriptParam* scriptParam, int slot)
{
    // A missing parameter block or an empty slot ends as null, which SetPertRRStage then binds as
    // no texture.
    cShaderTexture* texture = scriptParam ? scriptParam->GetTexture(slot) : nullptr;
    return texture ? DeviceTexture(texture->GetCurrentTexture()) : nullptr;
}

DWORD PertRRFactor(float a, float r, float g, float b)
{
    // Alpha is the highest byte, matching the argument order: bytes 0x80, 0xFF, 0x40 and 0 pack to
    // 0x80FF4000.
    return ColourByte(a) << 24 | ColourByte(r) << 16 | ColourByte(g) << 8 | ColourByte(b);
}

// Fog on with a colour when the device's fog is on; pass1_fog 255 means the device's colour.
void SetPertRRPassFog(IDirect3DDevice8* device, unsigned fogState)
{
    // The device's fog is applied first so that the pass's own colour, if it has one, is the value
    // that stays.
    ApplyDeviceFog(device);
    if (render->FogEnabled() && fogState != 255) SetDXRenderState(device, DXRS_FOGCOLOR, fogState);
}
} // namespace

// What one Process call hands to its passes. It holds references and pointers to that call's
// arguments and locals, so it must not outlive the call. The block is mutable because the passes
// take the draw as const while SetConstantBlock still has to fill it.
struct cPertRRDX::tDraw
{
    cRSDPertRRDX& water;
    const cScriptInputs& inputs;
    const cRenderPipelineScriptParam* scriptParam;
    const cRenderPipelineParam* param;
    m4x4** matrices;
    const unsigned* mask;
    m4x4 viewProj;
    // The vertex-shader constants the passes share (c5 .. c9, c13).
    mutable float block[kPertRRBlockRegisters][4];

    bool Visible(const tPertRRMesh& mesh) const
    {
        // Wvp and Eye dereference the bone's matrix without a test, so a mesh has to pass this
        // check before either is called for it.
        return IsBoneVisible(mesh.bone, mask) && matrices[mesh.bone];
    }
    m4x4 Wvp(const tPertRRMesh& mesh) const { return PertRRProduct(*matrices[mesh.bone], viewProj); }
    // The camera in the bone's space.
    void Eye(const tPertRRMesh& mesh, float out[4]) const
    {
        // Dotting with the rows of w multiplies by its transpose, which equals the inverse only
        // while the rows have unit length and stand at right angles. For a bone at (10, 0, 0) with
        // row 0 (0, 1, 0) and row 1 (-1, 0, 0), a camera at (10, 5, 0) gives d = (0, 5, 0) and the
        // result (5, 0, 0).
        const m4x4& w = *matrices[mesh.bone];
        const tVect3 p = render->GetCamera().GetPosition();
        const float d[3] = {p.x - w.m[3][0], p.y - w.m[3][1], p.z - w.m[3][2]};
        for (int r = 0; r < 3; ++r)
            out[r] = d[0] * w.m[r][0] + d[1] * w.m[r][1] + d[2] * w.m[r][2];
        out[3] = 1;
    }
};

void cPertRRDX::Process(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                        cRenderPipelineParam* param)
{
    cRenderPipeline::Process(rsd, state, scriptParam, param);
    // The replicator comparison must come before the cast below, because it is what establishes
    // that rsd really is a cRSDPertRRDX.
    if (!DeviceDX() || !rsd || rsd->GetReplicator() != cRSDPertRRDX::GetClassReplicator()) return;
    auto& water = static_cast<cRSDPertRRDX&>(*rsd);
    m4x4** matrices = GetDrawMatrices(*render);
    const unsigned* mask = GetDrawMask(*render);
    if (!water.GetVertexBuffer() || !water.GetIndexBuffer() || !matrices || !mask) return;
    render->Flush();
    auto& face = static_cast<cPipelineInterfacePertRRDX&>(*GetPipelineInterface());
    const cScriptInputs inputs(scriptParam, face.Defaults(), face.DefaultCount(), GetName(), m_reports);
    // The wave is advanced before any variant runs, since the near meshes are clipped from the
    // animated vertices.
    AnimateWave(water, inputs);
    m_lastVariant = ChooseVariant(inputs.State(PertRRI::REFLECT, 0), inputs.State(PertRRI::REFRACT, 0));
    tDraw draw{water,
               inputs,
               scriptParam,
               param,
               matrices,
               mask,
               static_cast<cRenderDX*>(render)->GetViewProjMatrix(),
               {}};
    switch (m_lastVariant)
    {
    case ePertRRVariant::REFRACTION_REFLECTION:
        ProcessRefractionReflection(draw);
        break;
    case ePertRRVariant::REFRACTION:
        ProcessRefraction(draw);
        break;
    case ePertRRVariant::REFLECTION:
        ProcessReflection(draw);
        break;
    case ePertRRVariant::BASE:
        ProcessBase(draw);
        break;
    case ePertRRVariant::FIXED_REFLECTION:
        ProcessFixed(draw, true);
        break;
    case ePertRRVariant::FIXED:
        ProcessFixed(draw, false);
        break;
    }
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    SetDXPixelShader(device, 0);
    // Stage 0 or 2 may still hold the reflection or refraction texture, and Direct3D does not
    // allow a texture to be sampled while it is the render target, so they are unbound before
    // anyone renders into them again. The minimum keeps the loop within the device's stages.
    for (int stage = 0; stage < std::min(DeviceStageCount(), 3); ++stage)
        SetDXTexture(device, stage, nullptr);
}

// --- the variants ---

void cPertRRDX::ProcessRefraction(const tDraw& draw)
{
    // In the mask pass the water only marks alpha and leaves. Its colour comes from a later
    // Process call with the flag clear.
    if (GetMaskPassFlag(*render)) return DrawAlphaMask(draw);
    CopyScreenToRefraction();
    // The block has to be filled before the pass states are set, because they upload c5 to c9 out
    // of it.
    SetConstantBlock(draw, false);
    SetRefractionPassStates(draw);
    Classify(draw);
    // Far meshes come straight from the buffers and near ones through the software clipper, both
    // as refraction. The environment pass then blends over the two groups and draws every visible
    // mesh whole.
    DrawFar(draw, VS_SCREEN, false);
    DrawNear(draw, VS_SCREEN_CLIPPED, false, false);
    DrawEnvironment(draw);
}

void cPertRRDX::ProcessRefractionReflection(const tDraw& draw)
{
    if (GetMaskPassFlag(*render)) return DrawAlphaMask(draw);
    CopyScreenToRefraction();
    SetConstantBlock(draw, false);
    Classify(draw);
    // For the far meshes the whole group is refracted before the whole group is reflected, so the
    // states change only twice however many meshes there are.
    if (!m_farMeshes.empty())
    {
        SetRefractionPassStates(draw);
        DrawFar(draw, VS_SCREEN, false);
        SetReflectionPassStates(draw);
        DrawFar(draw, VS_SCREEN_FRESNEL, true);
    }
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    for (int m : m_nearMeshes)
    {
        const tPertRRMesh& mesh = draw.water.GetMeshes()[size_t(m)];
        if (!draw.Visible(mesh)) continue;
        const m4x4 wvp = draw.Wvp(mesh);
        // Each near mesh is clipped once and the result drawn twice, so refraction and reflection
        // cover exactly the same triangles. This is why the loop stands here instead of two
        // DrawNear calls.
        const tPertRRClipOutput clip = cPertRRClipWorkspace::ClipNear(
            draw.water.GetAnimatedVertices(), mesh.firstVertex, mesh.vertexCount,
            draw.water.GetClipIndices(mesh), draw.water.GetClipIndexCount(mesh), wvp);
        if (!clip.indexCount) continue;
        // The reflection pass of the previous mesh changed the alpha test, the blending, the pixel
        // shader and the stage 2 texture, so the refraction states must be set again for each
        // mesh.
        SetRefractionPassStates(draw);
        SetDXVertexShader(device, int(m_shaders[VS_SCREEN_CLIPPED]));
        DrawClipped(clip);
        SetReflectionPassStates(draw);
        SetDXVertexShader(device, int(m_shaders[VS_SCREEN_FRESNEL_CLIPPED]));
        // The clipped draw gets the inverse of wvp in c0 to c3, where a far draw gets wvp itself.
        // It leads from clip space back to the mesh's space, in which Eye gives the camera.
        const m4x4 inverse = InvMat(wvp);
        float eye[4];
        draw.Eye(mesh, eye);
        device->SetVertexShaderConstant(0, &inverse, 4);
        device->SetVertexShaderConstant(4, eye, 1);
        DrawClipped(clip);
    }
}

void cPertRRDX::ProcessReflection(const tDraw& draw)
{
    SetBasePassStates(draw);
    DrawMeshes(draw, true);
    // Only c7 to c9 and c13 are uploaded, because this variant has no refraction pass to use c5
    // and c6. The base pass before it runs on fixed function and needs no constants.
    SetConstantBlock(draw, true);
    SetReflectionPassStates(draw);
    Classify(draw);
    DrawFar(draw, VS_SCREEN_FRESNEL, true);
    DrawNear(draw, VS_SCREEN_FRESNEL_CLIPPED, true, true);
}

void cPertRRDX::ProcessBase(const tDraw& draw)
{
    SetBasePassStates(draw);
    DrawMeshes(draw, true);
    // The base pass uses no vertex shader, so the block can wait until here, but it must be filled
    // before DrawEnvironment reads it.
    SetConstantBlock(draw, false);
    DrawEnvironment(draw);
}

void cPertRRDX::ProcessFixed(const tDraw& draw, bool reflect)
{
    SetBasePassStates(draw);
    DrawMeshes(draw, true);
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    const cScriptInputs& in = draw.inputs;
    SetPertRRPassStates(device, in, kPertRRPass1);
    SetPertRRPassFog(device, in.State(PertRRI::PASS1_FOG, 255));
    // The mask drops the alpha that PertRRFactor packs, and the factor's alpha is always 0x7F, 127
    // of 255, whatever colour the script gives.
    SetDXRenderState(
        device, DXRS_TEXTUREFACTOR,
        0x7F000000u | (PertRRFactor(0, in.Constant(PertRRI::P1_COLOR_R), in.Constant(PertRRI::P1_COLOR_R + 1),
                                    in.Constant(PertRRI::P1_COLOR_R + 2)) &
                       0xFFFFFFu));
    IDirect3DBaseTexture8* texture = reflect ? m_pReflection : PertRRScriptTexture(draw.scriptParam, 1);
    const cRenderCamera& camera = render->GetCamera();
    // The bias halves a coordinate and adds a half, which takes the range -1 to 1 onto the
    // texture's 0 to 1.
    m4x4 bias = i4x4;
    bias.m[0][0] = bias.m[1][1] = bias.m[2][2] = 0.5f;
    bias.m[3][0] = bias.m[3][1] = bias.m[3][2] = 0.5f;
    m4x4 source = reflect ? camera.GetProjMatrix() : camera.GetInvViewMatrix();
    // The generated reflection vector is a direction, so only the rotation from camera to world
    // space may act on it. With the camera's position left in, the image would slide as the camera
    // moves.
    if (!reflect) source.m[3][0] = source.m[3][1] = source.m[3][2] = 0;
    // Putting column 3 into column 2 carries w to the third coordinate: after the bias it is 0.5w
    // + 0.5w = w, while u is 0.5x + 0.5w. Dividing gives 0.5x/w + 0.5, so x = 2 and w = 4 land at
    // u = 0.75.
    for (int r = 0; r < 4; ++r)
        source.m[r][2] = source.m[r][3];
    const D3DMATRIX matrix = PertRRDeviceMatrix(PertRRProduct(source, bias));
    device->SetTransform(D3DTS_TEXTURE0, &matrix);
    // The flag 0x103 asks for three coordinates with a divide by the third, as the projected
    // reflection needs. The environment image takes two coordinates and no divide.
    SetPertRRStage(device, 0, texture, D3DTADDRESS_WRAP, reflect ? 0x103 : 2,
                   reflect ? kPertRRCameraPosition : kPertRRCameraReflection);
    SetStageOperations(
        device, 0,
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT});
    DisablePertRRStage1(device);
    // The vertex format set by the first DrawMeshes is still current, so false skips setting it.
    // The bones' world matrices are sent either way.
    DrawMeshes(draw, false);
    // Without this reset a later draw that leaves these states alone would inherit the generated
    // coordinates and the transform.
    SetDXTextureStageState(device, 0, DXTSS_TEXCOORDINDEX, 0);
    SetDXTextureStageState(device, 0, DXTSS_TEXTURETRANSFORMFLAGS, 0);
}

// --- passes ---

void cPertRRDX::DrawAlphaMask(const tDraw& draw)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    SetDXPixelShader(device, 0);
    SetPertRRCommonStates(device);
    // Depth is tested but not written, so water hidden behind nearer scenery leaves no mark, and
    // the later water passes still find the scenery's depth.
    SetDXRenderState(device, DXRS_ZENABLE, 1);
    SetDXRenderState(device, DXRS_ZFUNC, D3DCMP_LESSEQUAL);
    SetDXRenderState(device, DXRS_ZWRITEENABLE, 0);
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 0);
    SetDXRenderState(device, DXRS_FOGENABLE, 0);
    // Only the zero alpha of this factor reaches the frame, since the write mask lets nothing but
    // alpha through. Zero lies below the limit of 16 in the refraction pass's alpha test.
    SetDXRenderState(device, DXRS_TEXTUREFACTOR, 0x00FFFFFFu);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, kPertRRAlphaOnly);
    SetDXTexture(device, 0, nullptr);
    SetStageOperations(
        device, 0,
        {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE});
    DisablePertRRStage1(device);
    DrawMeshes(draw, true);
    // All channels must be writable again before anything else is drawn, or later draws would
    // change alpha only.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, kPertRRAllChannels);
    // The mark has just changed the frame's alpha, so the next refraction draw must copy the
    // screen again even if this frame already has a copy.
    m_bScreenCopyPending = true;
}

// After a mask pass, and once in a frame that had none.
void cPertRRDX::CopyScreenToRefraction()
{
    // Several waters share one copy. If a mask pass runs in frame 7, the first refraction draw
    // copies and stores 7, and the second returns here; another mask pass in frame 7 sets the
    // pending flag and forces a new copy.
    if (!m_bScreenCopyPending && m_nCopiedFrame == render->GetCurrentFrame()) return;
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    const int screenIndex = textureManager->GetTextureIndex(cRenderInterface::GetPostProcessingTextureName());
    auto* screen = static_cast<IDirect3DTexture8*>(DeviceTexture(screenIndex));
    IDirect3DSurface8 *refraction = nullptr, *screenSurface = nullptr, *colour = nullptr, *depth = nullptr;
    m_pRefraction->GetSurfaceLevel(0, &refraction);
    screen->GetSurfaceLevel(0, &screenSurface);
    device->GetRenderTarget(&colour);
    device->GetDepthStencilSurface(&depth);
    if (refraction && screenSurface && colour)
    {
        // The current render target cannot be sampled, so it is first copied into the
        // post-processing texture. The draw below then scales that image to the size of the
        // refraction texture, alpha included.
        render->CopySurface(colour, screenSurface);
        SetDXPixelShader(device, 0);
        SetPertRRCommonStates(device);
        SetDXRenderState(device, DXRS_ZENABLE, 0);
        SetDXRenderState(device, DXRS_ZWRITEENABLE, 0);
        SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 0);
        SetDXRenderState(device, DXRS_FOGENABLE, 0);
        SetPertRRStage(device, 0, screen, D3DTADDRESS_CLAMP, 0, 0);
        // Only level 0 of the screen texture was just written, so the mip filtering that
        // SetPertRRStage turned on is switched off.
        SetDXTextureStageState(device, 0, DXTSS_MIPFILTER, D3DTEXF_NONE);
        SetStageOperations(device, 0,
                           {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
                            D3DTA_CURRENT});
        DisablePertRRStage1(device);
        SetDXTexture(device, 1, nullptr);
        SetDXVertexShader(device, int(kPertRRScreenFormat));
        const float n = float(m_nTextureSize);
        // Each corner holds x, y, depth, the reciprocal of w, u and v, in pixels of the target.
        // The bottom edge y = n takes v = 0, so the copy is stored upside down. Coordinates just
        // past 1 repeat the edge texel because addressing is clamped.
        const float fan[4][6] = {{0, n, 0.5f, 1, 0, 0},
                                 {0, 0, 0.5f, 1, 0, 1.005f},
                                 {n, 0, 0.5f, 1, 1.005f, 1.005f},
                                 {n, n, 0.5f, 1, 1.005f, 0}};
        // The refraction texture is bound without a depth surface, which is why depth was switched
        // off above. The saved colour and depth surfaces come back straight after the draw.
        device->SetRenderTarget(refraction, nullptr);
        static_cast<cRenderDX*>(render)->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof fan[0]);
        device->SetRenderTarget(colour, depth);
        ++m_nScreenCopies;
    }
    // GetSurfaceLevel, GetRenderTarget and GetDepthStencilSurface each add a reference, so each
    // surface obtained must be released once, also when the copy was skipped.
    for (IDirect3DSurface8* surface : {refraction, screenSurface, colour, depth})
        if (surface) surface->Release();
    m_bScreenCopyPending = false;
    m_nCopiedFrame = render->GetCurrentFrame();
}

void cPertRRDX::Classify(const tDraw& draw)
{
    const std::vector<tPertRRMesh>& meshes = draw.water.GetMeshes();
    m_nearMeshes.clear();
    m_farMeshes.clear();
    const cRenderCamera& camera = render->GetCamera();
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        // The bound belongs to the bone, so all meshes of one bone land in the same list. A bone
        // without a matrix or a bound counts as far, and the drawing loops skip it if it has no
        // matrix.
        const m4x4* world = draw.matrices[meshes[m].bone];
        const tAABB* bound = draw.water.GetBoneBound(meshes[m].bone);
        bool near = false;
        if (world && bound)
        {
            m4x4 toView;
            Mul4x4(*world, camera.GetViewMatrix(), toView);
            for (int corner = 0; corner < 8 && !near; ++corner)
            {
                // The three bits of corner pick max or min per axis: corner 5, binary 101, is max
                // x, min y and max z.
                const tVect3 p{corner & 1 ? bound->max.x : bound->min.x,
                               corner & 2 ? bound->max.y : bound->min.y,
                               corner & 4 ? bound->max.z : bound->min.z};
                tVect3 view;
                VectMul4x4(p, toView, view);
                // One corner in front of the near plane is enough to send the mesh to the clipper,
                // and the loop then stops. With the plane at 1, a box reaching from depth 0.5 to
                // 20 is near.
                near = view.z < camera.GetZNear();
            }
        }
        (near ? m_nearMeshes : m_farMeshes).push_back(int(m));
    }
}

void cPertRRDX::SetConstantBlock(const tDraw& draw, bool reflectionOnly)
{
    const cScriptInputs& in = draw.inputs;
    for (int r = 0; r < 4; ++r)
    {
        draw.block[5][r] = in.Constant(PertRRI::P0_SCALE_U + r);
        draw.block[6][r] = in.Constant(PertRRI::P0_BUMP00 + r);
        draw.block[7][r] = in.Constant(PertRRI::P1_SCALE_U + r);
        draw.block[8][r] = in.Constant(PertRRI::P1_BUMP00 + r);
        draw.block[9][r] = 0.5f;
    }
    const float start = render->GetFogStart(), end = render->GetFogEnd();
    // The first two values make fog a straight line in depth, z times the first plus the second.
    // With start 100 and end 300 they are -0.005 and 1.5, giving 1 at depth 100, 0.5 at 200 and 0
    // at 300.
    const float fog[4] = {1.0f / (start - end), end / (end - start), 0, 1};
    std::copy(fog, fog + 4, draw.block[13]);
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    const int first = reflectionOnly ? 7 : kPertRRFirstBlockRegister;
    // The count follows from the first register, so the upload always ends at c9: five registers
    // from c5, or three from c7.
    device->SetVertexShaderConstant(DWORD(first), draw.block[first], DWORD(10 - first));
    device->SetVertexShaderConstant(13, draw.block[13], 1);
}

void cPertRRDX::SetRefractionPassStates(const tDraw& draw)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    SetPertRRCommonStates(device);
    SetDXRenderState(device, DXRS_ZENABLE, 1);
    SetDXRenderState(device, DXRS_ZFUNC, D3DCMP_LESSEQUAL);
    SetDXRenderState(device, DXRS_ZWRITEENABLE, 0);
    // The refraction replaces what is in the frame instead of blending with it, because the
    // sampled copy already holds the scene behind the water.
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 0);
    // This must follow SetPertRRCommonStates, which turns the test off. Pixels with alpha 0 to 15
    // pass, which includes the 0 written by the mask pass.
    SetDXRenderState(device, DXRS_ALPHATESTENABLE, 1);
    SetDXRenderState(device, DXRS_ALPHAFUNC, D3DCMP_LESS);
    SetDXRenderState(device, DXRS_ALPHAREF, 16);
    SetDXRenderState(device, DXRS_FOGENABLE, 0);
    device->SetVertexShaderConstant(kPertRRFirstBlockRegister, draw.block[kPertRRFirstBlockRegister], 5);
    SetDXPixelShader(device, int(m_shaders[PS_PLAIN]));
    SetPertRRStage(device, 0, PertRRScriptTexture(draw.scriptParam, 0), D3DTADDRESS_WRAP, kPertRRProjected,
                   0);
    SetPertRRStage(device, 2, m_pRefraction, D3DTADDRESS_CLAMP, 0, 2);
    SetPertRRPlainStages(device, 3);
}

void cPertRRDX::SetEnvironmentPassStates(const tDraw& draw)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    const cScriptInputs& in = draw.inputs;
    SetDXVertexShader(device, int(m_shaders[VS_ENV]));
    // c9 is uploaded here with the rest, but DrawEnvironment writes its own matrix over c9 to c12
    // before each draw.
    device->SetVertexShaderConstant(kPertRRFirstBlockRegister, draw.block[kPertRRFirstBlockRegister], 5);
    SetPertRRCommonStates(device);
    SetDXRenderState(device, DXRS_ZENABLE, 1);
    SetDXRenderState(device, DXRS_ZFUNC, D3DCMP_LESSEQUAL);
    SetDXRenderState(device, DXRS_ZWRITEENABLE, 0);
    // Blending is always on in this pass, and depth is tested without writing. Of the script's
    // pass 1 states only the two blend factors are used, not zwrite or ztest.
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 1);
    SetDXRenderState(device, DXRS_SRCBLEND,
                     g_DXBlend[in.TableState(PertRRI::PASS1_SRC_BLEND, DX_BLENDS, SHADER_SRCALPHA)]);
    SetDXRenderState(device, DXRS_DESTBLEND,
                     g_DXBlend[in.TableState(PertRRI::PASS1_DST_BLEND, DX_BLENDS, SHADER_INVSRCALPHA)]);
    ApplyDeviceFog(device);
    SetDXPixelShader(device, int(m_shaders[PS_TINT_ALPHA]));
    SetPixelTint(draw);
    SetPertRRStage(device, 0, PertRRScriptTexture(draw.scriptParam, 0), D3DTADDRESS_WRAP, 0, 0);
    SetPertRRStage(device, 2, PertRRScriptTexture(draw.scriptParam, 1), D3DTADDRESS_WRAP, 0, 2);
    SetPertRRPlainStages(device, 3);
}

void cPertRRDX::SetReflectionPassStates(const tDraw& draw)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    const cScriptInputs& in = draw.inputs;
    SetPertRRPassStates(device, in, kPertRRPass1);
    SetPertRRPassFog(device, in.State(PertRRI::PASS1_FOG, 255));
    // The values come from the same block as in the refraction pass, so alternating the two passes
    // leaves c7 to c9 unchanged. The caller chooses the vertex shader, because it differs between
    // far and clipped meshes.
    device->SetVertexShaderConstant(7, draw.block[7], 3);
    device->SetVertexShaderConstant(13, draw.block[13], 1);
    SetDXPixelShader(device, int(m_shaders[PS_TINT]));
    SetPixelTint(draw);
    SetPertRRStage(device, 0, PertRRScriptTexture(draw.scriptParam, 0), D3DTADDRESS_WRAP, kPertRRProjected,
                   0);
    SetPertRRStage(device, 2, m_pReflection, D3DTADDRESS_CLAMP, 0, 2);
    SetPertRRPlainStages(device, 3);
}

void cPertRRDX::SetBasePassStates(const tDraw& draw)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    const cScriptInputs& in = draw.inputs;
    SetPertRRPassStates(device, in, kPertRRPass0);
    ApplyDeviceFog(device);
    SetDXRenderState(device, DXRS_TEXTUREFACTOR,
                     PertRRFactor(in.Constant(PertRRI::P0_COLOR_A), in.Constant(PertRRI::P0_COLOR_A + 1),
                                  in.Constant(PertRRI::P0_COLOR_A + 2),
                                  in.Constant(PertRRI::P0_COLOR_A + 3)));
    SetDXPixelShader(device, 0);
    // The flag 2 turns on a transform of two coordinates, using the matrix set at the end of this
    // method.
    SetPertRRStage(device, 0, PertRRScriptTexture(draw.scriptParam, 0), D3DTADDRESS_WRAP, 2, 0);
    SetStageOperations(
        device, 0,
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR});
    DisablePertRRStage1(device);
    m4x4 texture = i4x4;
    texture.m[0][0] = in.Constant(PertRRI::P0_SCALE_U);
    texture.m[1][1] = in.Constant(PertRRI::P0_SCALE_U + 1);
    // Direct3D extends a two-part coordinate to (u, v, 1), so row 2 of the matrix acts as the
    // offset. With scale 4 and offset 0.25, u = 0.5 becomes 0.5 * 4 + 0.25 = 2.25.
    texture.m[2][0] = in.Constant(PertRRI::P0_SCALE_U + 2);
    texture.m[2][1] = in.Constant(PertRRI::P0_SCALE_U + 3);
    const D3DMATRIX matrix = PertRRDeviceMatrix(texture);
    device->SetTransform(D3DTS_TEXTURE0, &matrix);
}

void cPertRRDX::SetPixelTint(const tDraw& draw)
{
    const cScriptInputs& in = draw.inputs;
    // The tint's fourth component carries the fresnel value, not an opacity from the script.
    // ClampFresnel keeps it within what the device's pixel shaders can represent.
    const float tint[4] = {in.Constant(PertRRI::P1_COLOR_R), in.Constant(PertRRI::P1_COLOR_R + 1),
                           in.Constant(PertRRI::P1_COLOR_R + 2),
                           ClampFresnel(in.Constant(PertRRI::FRESNEL), m_fMaxPixelShaderValue)};
    cRenderDX::m_d3dd->SetPixelShaderConstant(0, tint, 1);
}

// --- drawing meshes ---

void cPertRRDX::BindGeometry(const tDraw& draw)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    // Direct3D empties stream 0 and the index buffer after a draw from user memory, as the screen
    // copy and the clipped meshes use. Each method that draws from the buffers therefore binds
    // them again first.
    device->SetStreamSource(0, draw.water.GetVertexBuffer(), sizeof(tPertRRVertex));
    device->SetIndices(draw.water.GetIndexBuffer(), 0);
}

void cPertRRDX::DrawMeshes(const tDraw& draw, bool worldTransform)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    // The flag decides only whether the vertex format is set. A caller passing false must have
    // left the object format current.
    if (worldTransform) SetDXVertexShader(device, int(kPertRRObjectFormat));
    BindGeometry(draw);
    const D3DMATRIX identity = PertRRDeviceMatrix(i4x4);
    device->SetTransform(D3DTS_WORLD1, &identity);
    for (const tPertRRMesh& mesh : draw.water.GetMeshes())
    {
        if (!draw.Visible(mesh)) continue;
        const D3DMATRIX world = PertRRDeviceMatrix(*draw.matrices[mesh.bone]);
        device->SetTransform(D3DTS_WORLD, &world);
        static_cast<cRenderDX*>(render)->DrawIndexedPrimitive(draw.water.GetPrimitiveType(), mesh.firstVertex,
                                                              mesh.vertexCount, mesh.firstIndex,
                                                              mesh.primitiveCount);
    }
}

void cPertRRDX::DrawEnvironment(const tDraw& draw)
{
    SetEnvironmentPassStates(draw);
    BindGeometry(draw);
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    // Without a pipeline parameter the reflection matrix is the bone's matrix alone, with no
    // translation.
    m4x4 environment = i4x4;
    if (draw.param) environment = draw.param->GetValueM4x4(0);
    for (const tPertRRMesh& mesh : draw.water.GetMeshes())
    {
        if (!draw.Visible(mesh)) continue;
        const m4x4 wvp = draw.Wvp(mesh);
        float eye[4];
        draw.Eye(mesh, eye);
        m4x4 reflection;
        Mul4x4(*draw.matrices[mesh.bone], environment, reflection);
        // The product's last row would include the bone's position. Taking it from the environment
        // matrix keeps the bone's rotation but stops the reflection from shifting with where the
        // water stands.
        for (int c = 0; c < 4; ++c)
            reflection.m[3][c] = environment.m[3][c];
        device->SetVertexShaderConstant(0, &wvp, 4);
        device->SetVertexShaderConstant(4, eye, 1);
        // The matrix fills c9 to c12, directly below the fog values in c13, and overwrites the 0.5
        // row of the block. A pass that needs that row has to upload it again.
        device->SetVertexShaderConstant(9, &reflection, 4);
        device->SetVertexShaderConstant(13, draw.block[13], 1);
        static_cast<cRenderDX*>(render)->DrawIndexedPrimitive(draw.water.GetPrimitiveType(), mesh.firstVertex,
                                                              mesh.vertexCount, mesh.firstIndex,
                                                              mesh.primitiveCount);
    }
}

void cPertRRDX::DrawFar(const tDraw& draw, eShader shader, bool eye)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    SetDXVertexShader(device, int(m_shaders[shader]));
    BindGeometry(draw);
    for (int m : m_farMeshes)
    {
        const tPertRRMesh& mesh = draw.water.GetMeshes()[size_t(m)];
        if (!draw.Visible(mesh)) continue;
        const m4x4 wvp = draw.Wvp(mesh);
        device->SetVertexShaderConstant(0, &wvp, 4);
        // Only the fresnel shader is given the camera position; for the plain refraction draw c4
        // is left as it was.
        if (eye)
        {
            float position[4];
            draw.Eye(mesh, position);
            device->SetVertexShaderConstant(4, position, 1);
        }
        static_cast<cRenderDX*>(render)->DrawIndexedPrimitive(draw.water.GetPrimitiveType(), mesh.firstVertex,
                                                              mesh.vertexCount, mesh.firstIndex,
                                                              mesh.primitiveCount);
    }
}

void cPertRRDX::DrawNear(const tDraw& draw, eShader shader, bool inverse, bool fog)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    SetDXVertexShader(device, int(m_shaders[shader]));
    for (int m : m_nearMeshes)
    {
        const tPertRRMesh& mesh = draw.water.GetMeshes()[size_t(m)];
        if (!draw.Visible(mesh)) continue;
        // The mesh's matrix is needed on the CPU here, because ClipNear takes it to cut the
        // triangles. Without inverse no matrix is sent to the shader at all.
        const m4x4 wvp = draw.Wvp(mesh);
        if (inverse)
        {
            // The fresnel shader for clipped meshes gets the way back from clip space, as in
            // ProcessRefractionReflection, together with the camera in the mesh's space.
            const m4x4 back = InvMat(wvp);
            float position[4];
            draw.Eye(mesh, position);
            device->SetVertexShaderConstant(0, &back, 4);
            device->SetVertexShaderConstant(4, position, 1);
        }
        if (fog) device->SetVertexShaderConstant(13, draw.block[13], 1);
        const tPertRRClipOutput clip = cPertRRClipWorkspace::ClipNear(
            draw.water.GetAnimatedVertices(), mesh.firstVertex, mesh.vertexCount,
            draw.water.GetClipIndices(mesh), draw.water.GetClipIndexCount(mesh), wvp);
        // A mesh can be listed as near and still have nothing left after clipping, and then
        // nothing is drawn for it.
        if (clip.indexCount) DrawClipped(clip);
    }
}

void cPertRRDX::DrawClipped(const tPertRRClipOutput& clip)
{
    // The clipper's indices form a plain triangle list whatever primitive type the mesh has, so 12
    // indices make 4 triangles. The data is passed from memory, with no vertex or index buffer
    // involved.
    static_cast<cRenderDX*>(render)->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(clip.vertexCount),
                                                            UINT(clip.indexCount / 3), clip.indices,
                                                            clip.vertices, sizeof(tPertRRClipVertex));
}
