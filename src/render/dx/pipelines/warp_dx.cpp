// Drawing warp surfaces over a copy of the frame.
#include "render/dx/pipelines/warp_dx.h"

#include "render/dx/dx_state_cache.h"
#include "render/dx/dx_tables.h"
#include "render/dx/pipelines/draw_block.h"
#include "render/dx/pipelines/pipeline_device.h"
#include "render/dx/pipelines/rsd_warp_dx.h"
#include "render/dx/pipelines/shader_programs.h"
#include "render/dx/render_dx.h"

#include "d3dx8/d3dx8.h"

#include "quorblet/debug_system.h"
#include "quorblet/render_interface.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_texture.h"
#include "quorblet/texture_manager.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

using namespace platform;

namespace
{
constexpr DWORD kProjected = 256;               // texture transform flags: divide by the last component
constexpr DWORD kCount3 = 3;                    // ... of three components
constexpr DWORD kCameraSpacePosition = 0x20000; // coordinates from the camera-space position
// The bone transform fills four registers from here, c0 to c3, so kScreenConstant cannot start
// below 4; its two rows then take c4 and c5.
constexpr int kFirstBoneConstant = 0;
constexpr int kScreenConstant = 4;

// The script colour times the shader's colour, each channel clamped.
DWORD TextureFactor(const tColor& script, const tShaderState* state)
{
    // Without a shader state the factor is the script colour alone. The result is packed with
    // alpha in the top byte: script alpha 0.5 and shader alpha 0.5 store 0.25 there.
    const tColor shader = state ? state->matColor : tColor{1, 1, 1, 1};
    return ColourByte(script.a * shader.a) << 24 | ColourByte(script.r * shader.r) << 16 |
           ColourByte(script.g * shader.g) << 8 | ColourByte(script.b * shader.b);
}

D3DMATRIX ToDevice(const m4x4& m)
{
    // Both types hold sixteen floats in the same row order, so a plain copy is enough and nothing
    // is transposed. The assert stops the build if the sizes ever differ.
    D3DMATRIX d;
    static_assert(sizeof d == sizeof m);
    std::memcpy(&d, &m, sizeof d);
    return d;
}

bool Visible(const unsigned* mask, int bone)
{
    // A null mask means that no bone is hidden.
    return !mask || cRenderGeometryPipeline::IsBoneVisible(bone, mask);
}

float ViewportWidth()
{
    const tRenderRect<float>& viewport = render->GetViewPort();
    // The lower bound of 1 keeps the 0.5 / width of the half-texel offset finite when the viewport
    // is empty.
    return std::max(viewport.right - viewport.left, 1.0f);
}

float ViewportHeight()
{
    const tRenderRect<float>& viewport = render->GetViewPort();
    return std::max(viewport.bottom - viewport.top, 1.0f);
}
} // namespace

unsigned cPipelineInterfaceWarpDX::GetTexturesLoadMask(cRenderPipelineScriptParam* scriptParam)
{
    // The script's textures are wanted just for the bump path, so the mask is all or nothing:
    // DrawWarped samples the frame copy alone.
    return m_bBump && scriptParam && scriptParam->GetState(USE_DSDT) ? 0xFFFFFFFFu : 0u;
}

cWarpDX::cWarpDX()
{
    const tRenderCapability* caps = render ? &render->GetCapability() : nullptr;
    m_bBump = caps && caps->word[RENDER_CAP_ENV_BUMP] && caps->word[29]; // bump mapping, also projected
    m_bSoftware = cRSDWarpDX::SoftwareVertexShaders();
    cRenderPipelineReplicator* classes[] = {cRSDWarpDX::GetClassReplicator()};
    SetSupportedStreamDataTypes(classes, 1);
    SetPipelineInterface(new cPipelineInterfaceWarpDX(m_bBump));
    // Has to come after m_bSoftware is set, because Restore creates the vertex program for that
    // processing mode.
    Restore(nullptr);
}

cWarpDX::~cWarpDX()
{
    DestroyPlatformData();
}

cPipelineInterfaceWarpDX& cWarpDX::Interface() const
{
    // The cast holds because the constructor installs an interface of exactly this type.
    return static_cast<cPipelineInterfaceWarpDX&>(*GetPipelineInterface());
}

// Takes hold of the post-processing texture, its top surface and the vertex program. It overwrites
// the members without releasing them, so DestroyPlatformData must run before it is called again.
// Without the texture or the device it returns early and Process draws nothing.
void cWarpDX::Restore(unsigned char*)
{
    auto* device = static_cast<cRenderDX*>(render);
    const int target = textureManager
                           ? textureManager->GetTextureIndex(cRenderInterface::GetPostProcessingTextureName())
                           : -1;
    IDirect3DBaseTexture8* screen = DeviceTexture(target);
    if (!screen || !cRenderDX::m_d3dd) return;
    m_pScreen = static_cast<IDirect3DTexture8*>(screen);
    // This reference is the pipeline's own, given back in DestroyPlatformData; it keeps the
    // texture alive while m_pScreen points to it.
    m_pScreen->AddRef();
    if (Failed(m_pScreen->GetSurfaceLevel(0, &m_pScreenSurface))) m_pScreenSurface = nullptr;
    if (Failed(device->CreateVertexShader(declWarp, vsWarp, &m_vertexShader,
                                          m_bSoftware ? DWORD(D3DUSAGE_SOFTWAREPROCESSING) : 0u)))
    {
        m_vertexShader = FAILED_SHADER;
        cDebugSystem::SendToLog(0, "Failed creating vertex shader for the Warp pipeline!\n");
    }
}

// Deletes the program only when the handle is a real one and the device still exists, then resets
// all the members, so a second call finds nothing to release and Restore can start afresh.
void cWarpDX::DestroyPlatformData()
{
    if (m_vertexShader != NO_SHADER && m_vertexShader != FAILED_SHADER && cRenderDX::m_d3dd)
        static_cast<cRenderDX*>(render)->DeleteVertexShader(m_vertexShader);
    m_vertexShader = NO_SHADER;
    if (m_pScreenSurface) m_pScreenSurface->Release();
    if (m_pScreen) m_pScreen->Release();
    m_pScreenSurface = nullptr;
    m_pScreen = nullptr;
}

// The first warp surface of a frame makes the copy and the later ones reuse it, so they don't see
// what was drawn in between. A failed GetBackBuffer leaves the frame number unrecorded, and the
// next surface tries again.
void cWarpDX::CopyScreenOncePerFrame()
{
    if (m_nCopiedFrame == render->GetCurrentFrame()) return;
    IDirect3DSurface8* frame = nullptr;
    if (Failed(cRenderDX::m_d3dd->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &frame)) || !frame) return;
    // Null rectangles copy the whole surface. CopyRects neither scales nor converts, so the
    // texture must have the back buffer's format and be large enough to take it.
    cRenderDX::m_d3dd->CopyRects(frame, nullptr, 0, m_pScreenSurface, nullptr);
    frame->Release();
    m_nCopiedFrame = render->GetCurrentFrame();
    ++m_nCopies;
}

void cWarpDX::Process(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                      cRenderPipelineParam* param)
{
    cRenderPipeline::Process(rsd, state, scriptParam, param);
    // No test for NO_SHADER is needed: Restore sets m_pScreen just before it tries to create the
    // program. A failed program stops both paths, as the test comes before the choice between
    // them.
    if (!m_pScreen || !m_pScreenSurface || m_vertexShader == FAILED_SHADER || !cRenderDX::m_d3dd) return;
    // The replicator comparison is what makes the static_cast below valid.
    if (!rsd || rsd->GetReplicator() != cRSDWarpDX::GetClassReplicator()) return;
    const auto& warp = static_cast<const cRSDWarpDX&>(*rsd);
    if (!warp.GetVertexBuffer() || !warp.GetIndexBuffer() || !GetDrawMatrices(*render)) return;

    // Must come before the copy and the state changes: batched geometry has to reach the back
    // buffer to be seen through the warp, and must not be drawn with the states set below.
    render->Flush();
    CopyScreenOncePerFrame();
    const cScriptInputs inputs(scriptParam, Interface().Defaults(), Interface().DefaultCount(), GetName(),
                               m_reports);
    SetStates(inputs, state);
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    // Set before the buffers and the vertex shader are bound, since changing the processing mode
    // disturbs those bindings. It is switched off again at the end.
    if (m_bSoftware) SetDXRenderState(device, DXRS_SOFTWAREVERTEXPROCESSING, 1);
    // The bump path needs the script's du/dv texture; without it the vertex program draws.
    cShaderTexture* dudv = scriptParam ? scriptParam->GetTexture(0) : nullptr;
    IDirect3DBaseTexture8* dudvTexture = dudv ? DeviceTexture(dudv->GetCurrentTexture()) : nullptr;
    if (m_bBump && inputs.State(cPipelineInterfaceWarpDX::USE_DSDT, 1) && dudvTexture)
        DrawBumped(warp, inputs, dudvTexture);
    else
        DrawWarped(warp, inputs);
    // The device holds references to bound buffers; unbinding them lets the geometry be freed
    // after the draw.
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    if (m_bSoftware)
    {
        SetDXRenderState(device, DXRS_SOFTWAREVERTEXPROCESSING, 0);
        // The mode change leaves the cached handle out of step with the device. The value -1
        // stands for no known shader, so the next SetDXVertexShader is not skipped as redundant.
        g_nDXVertexShader = -1;
    }
}

// Sets what both paths share. The frame copy already contains lighting and fog, so both are off
// here and are not applied twice.
void cWarpDX::SetStates(const cScriptInputs& inputs, const tShaderState* state)
{
    using I = cPipelineInterfaceWarpDX;
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    SetDXRenderState(device, DXRS_VERTEXBLEND, 0);
    SetDXRenderState(device, DXRS_COLORVERTEX, 1);
    SetDXRenderState(device, DXRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    SetDXRenderState(device, DXRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    SetDXRenderState(device, DXRS_STENCILENABLE, 0);
    SetDXRenderState(device, DXRS_FILLMODE, D3DFILL_SOLID);
    SetDXRenderState(device, DXRS_FOGENABLE, 0);
    SetDXRenderState(device, DXRS_LIGHTING, 0);
    const unsigned cull = inputs.TableState(I::CULL, DX_CULLINGS, SHADER_CCW);
    SetDXRenderState(device, DXRS_CULLMODE, g_DXCull[cShader::m_bReverseCulling ? 1 : 0][cull]);
    // An unwanted depth test becomes ALWAYS rather than a disabled depth buffer, because disabling
    // it would stop depth writes too. Z_TEST and Z_WRITE thus stay independent.
    SetDXRenderState(device, DXRS_ZFUNC, inputs.State(I::Z_TEST, 0) ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
    SetDXRenderState(device, DXRS_ZWRITEENABLE, inputs.State(I::Z_WRITE, 0) ? 1 : 0);
    SetDXRenderState(device, DXRS_ALPHATESTENABLE, 0);
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 1);
    // With the fallback blends, a final alpha of 0.25 shows a quarter of the warped picture over
    // three quarters of the frame.
    SetDXRenderState(device, DXRS_SRCBLEND,
                     g_DXBlend[inputs.TableState(I::SRC_BLEND, DX_BLENDS, SHADER_SRCALPHA)]);
    SetDXRenderState(device, DXRS_DESTBLEND,
                     g_DXBlend[inputs.TableState(I::DST_BLEND, DX_BLENDS, SHADER_INVSRCALPHA)]);
    SetDXRenderState(device, DXRS_TEXTUREFACTOR, TextureFactor(inputs.Vector(I::COLOR), state));
    // The stage operations set by the two draw methods take effect only while no pixel shader is
    // bound.
    SetDXPixelShader(device, 0);
}

// Stage 0 bends the coordinates by the du/dv map; stage 1 samples the frame copy at the
// camera-space position projected to the screen.
void cWarpDX::DrawBumped(const cRSDWarpDX& warp, const cScriptInputs& inputs, IDirect3DBaseTexture8* dudv)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    // The matrix carries two things: its upper left 2x2 part scales and turns the du/dv offsets,
    // and the first two values of row 3 shift the whole picture on the screen.
    const m4x4 dsdt = inputs.Matrix(cPipelineInterfaceWarpDX::DSDT_MAT);
    SetDXTexture(device, 0, dudv);
    // The alpha half passes the vertex alpha on to stage 1, which multiplies it by the texture
    // factor; DrawWarped gets the same alpha in one stage.
    SetStageOperations(
        device, 0,
        {D3DTOP_BUMPENVMAP, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT});
    const float bump[4] = {dsdt.m[0][0], dsdt.m[0][1], dsdt.m[1][0], dsdt.m[1][1]};
    // Relies on the four BUMPENVMAT states being numbered in a row. The state takes a DWORD
    // holding the float's bits; a numeric conversion would turn 0.5 into 0.
    for (int i = 0; i < 4; ++i)
        SetDXTextureStageState(device, 0, DXTSS_BUMPENVMAT00 + i, std::bit_cast<DWORD>(bump[i]));
    SetDXTextureStageState(device, 0, DXTSS_TEXTURETRANSFORMFLAGS, 0);
    SetDXTextureStageState(device, 0, DXTSS_TEXCOORDINDEX, 0);
    SetDXTextureStageState(device, 0, DXTSS_ADDRESSU, D3DTADDRESS_WRAP);
    SetDXTextureStageState(device, 0, DXTSS_ADDRESSV, D3DTADDRESS_WRAP);

    const m4x4& projection = render->GetProjMatrix();
    m4x4 screen = i4x4;
    // Row vectors and a divide by z give u = 0.5 * m[0][0] * x / z + 0.5 plus the offsets. With
    // m[0][0] = 1, x = 1 and z = 2 that is 0.25 + 0.5 = 0.75. The constants sit in the z row so
    // that the divide cancels z. The minus sign for y is there because v runs downwards. The extra
    // 0.5 / width is half a texel.
    screen.m[0][0] = 0.5f * projection.m[0][0];
    screen.m[1][1] = -0.5f * projection.m[1][1];
    screen.m[2][0] = 0.5f / ViewportWidth() + dsdt.m[3][0] + 0.5f;
    screen.m[2][1] = 0.5f / ViewportHeight() + dsdt.m[3][1] + 0.5f;
    const D3DMATRIX screenMatrix = ToDevice(screen);
    device->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + 1), &screenMatrix);
    SetDXTexture(device, 1, m_pScreen);
    SetStageOperations(
        device, 1,
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TFACTOR});
    // The flag replaces the mesh's own coordinates with the camera-space position, which is what
    // the stage 1 matrix expects as input.
    SetDXTextureStageState(device, 1, DXTSS_TEXCOORDINDEX, kCameraSpacePosition | 1);
    SetDXTextureStageState(device, 1, DXTSS_TEXTURETRANSFORMFLAGS, kProjected | kCount3);
    // Bent coordinates can leave the picture; clamping repeats its edge there instead of bringing
    // in the opposite side.
    SetDXTextureStageState(device, 1, DXTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    SetDXTextureStageState(device, 1, DXTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    if (g_nDXNumStages > 2) SetDXTextureStageState(device, 2, DXTSS_COLOROP, D3DTOP_DISABLE);

    // A vertex format instead of a program selects fixed-function processing, which the generated
    // coordinates and the texture matrix need.
    SetDXVertexShader(device, int(cRSDWarpDX::VERTEX_FORMAT));
    DrawMeshes(warp, [device](const D3DMATRIX& bone) { device->SetTransform(D3DTS_WORLD, &bone); });
    SetDXTexture(device, 1, nullptr);
}

// The warp program places the frame copy's coordinates; stage 0 samples it projected.
void cWarpDX::DrawWarped(const cRSDWarpDX& warp, const cScriptInputs& inputs)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    const m4x4 dudv = inputs.Matrix(cPipelineInterfaceWarpDX::DUDV_MAT);
    SetDXTexture(device, 0, m_pScreen);
    SetStageOperations(
        device, 0,
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR});
    SetDXTextureStageState(device, 0, DXTSS_TEXCOORDINDEX, 0);
    // No count goes with the flag, because a vertex program writes finished coordinates and only
    // the divide is left to the stage.
    SetDXTextureStageState(device, 0, DXTSS_TEXTURETRANSFORMFLAGS, kProjected);
    SetDXTextureStageState(device, 0, DXTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    SetDXTextureStageState(device, 0, DXTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    if (g_nDXNumStages > 1)
    {
        SetDXTextureStageState(device, 1, DXTSS_COLOROP, D3DTOP_DISABLE);
        SetDXTexture(device, 1, nullptr);
        // Puts stage 1 back on plain coordinate set 1, since DrawBumped leaves it on the
        // camera-space position.
        SetDXTextureStageState(device, 1, DXTSS_TEXCOORDINDEX, 1);
    }
    SetDXVertexShader(device, int(m_vertexShader));

    // The first row is the scale and offset from -1..1 to 0..1, with y flipped: x = 0.5 gives 0.25
    // + 0.5 = 0.75 before the half texel and the script's shift. The second row is the script's
    // 2x2 part for the du/dv offsets.
    const float constants[2][4] = {{0.5f, -0.5f, 0.5f / ViewportWidth() + dudv.m[3][0] + 0.5f,
                                    0.5f / ViewportHeight() + dudv.m[3][1] + 0.5f},
                                   {dudv.m[0][0], dudv.m[0][1], dudv.m[1][0], dudv.m[1][1]}};
    device->SetVertexShaderConstant(kScreenConstant, constants, 2);
    const D3DMATRIX viewProj = ToDevice(static_cast<cRenderDX*>(render)->GetViewProjMatrix());
    // The program combines rows: c0..c3 are the rows of bone x view-projection.
    DrawMeshes(warp,
               [device, &viewProj](const D3DMATRIX& bone)
               {
                   D3DMATRIX transform;
                   // The bone is the left factor, so with row vectors it is applied first, then
                   // view and projection.
                   D3DXMatrixMultiply(&transform, &bone, &viewProj);
                   device->SetVertexShaderConstant(kFirstBoneConstant, &transform, 4);
               });
}

// Each mesh hangs on a single bone, so useBone runs once before each draw to load that bone's
// matrix in the way the caller's path needs. States, textures and vertex shader must be set
// beforehand; Process unbinds the buffers.
void cWarpDX::DrawMeshes(const cRSDWarpDX& warp, const std::function<void(const D3DMATRIX&)>& useBone)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    device->SetStreamSource(0, warp.GetVertexBuffer(), sizeof(cRSDWarpDX::tVertex));
    // The base vertex is 0, so the indices count from the start of the shared vertex buffer;
    // firstVertex and vertexCount only tell the draw which range they use.
    device->SetIndices(warp.GetIndexBuffer(), 0);
    m4x4** matrices = GetDrawMatrices(*render);
    const unsigned* mask = GetDrawMask(*render);
    for (const cRSDWarpDX::tMesh& mesh : warp.GetMeshes())
    {
        // Hidden bones and bones without a matrix are skipped. The bone number itself is not
        // checked, so it must lie within the current matrix array.
        if (!Visible(mask, mesh.bone) || !matrices[mesh.bone]) continue;
        useBone(ToDevice(*matrices[mesh.bone]));
        static_cast<cRenderDX*>(render)->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, UINT(mesh.firstVertex),
                                                              UINT(mesh.vertexCount), UINT(mesh.firstIndex),
                                                              UINT(mesh.triangleCount));
    }
}
