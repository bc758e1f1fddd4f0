// cPertRRDX: construction of its shaders and targets, the wave and the choice of a draw.
#include "render/dx/pipelines/pertrr_dx.h"

#include "render/dx/pipelines/draw_block.h"
#include "render/dx/pipelines/pertrr_wave.h"
#include "render/dx/pipelines/pipeline_device.h"
#include "render/dx/pipelines/shader_programs.h"
#include "render/dx/render_dx.h"
#include "render/dx/stream/rsd_pertrr_dx.h"

#include "quorblet/debug_system.h"
#include "quorblet/render_interface.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"

#include <algorithm>
#include <cmath>

using namespace platform;

namespace
{
// Prepares and steers the drawing of a waving surface with reflection and refraction. The
// constructor reads the device's abilities and from them creates shaders and square render
// targets. For a draw, ChooseVariant weighs what was created against the script's wishes and the
// global switches, and AnimateWave moves the vertices at most once per frame while the wave moves.
// Whatever could not be created stays at a null pointer or this marker value, which the destructor
// and the choice both take into account.
constexpr DWORD kNoPertRRShader = DWORD(-1);
constexpr DWORD kPertRRProjectedCaps = 0x400;
// Opaque magenta, the colour the reflection target is filled with when it is created.
constexpr unsigned kPertRRMagenta = 0xFFFF00FFu;

// One shader to create. Whether declaration is null decides between the vertex and pixel shader
// calls, both at creation and at deletion.
struct tPertRRProgram
{
    const DWORD* tokens;
    const DWORD* declaration; // null for a pixel shader
    const char* failure;
};

// Row s creates the handle in m_shaders[s], so rows must stay in the order of the shader slots and
// there must be one for each.
const tPertRRProgram kPertRRPrograms[] = {
    {psPertPlain, nullptr, "Pipeline: '%s' failed to create pixel shader\n"},
    {vsPertScreen, declPertObject, "Pipeline: '%s' failed to create vertex shaider\n"},
    {vsPertScreenClipped, declPertClip, "Pipeline: '%s' failed to create vertex shaider\n"},
    {vsPertEnv, declPertObject, "Pipeline: '%s' failed to create  vertex shader\n"},
    {psPertTintAlpha, nullptr, "Pipeline: '%s' failed to create pixel shaider\n"},
    {psPertTint, nullptr, "Pipeline: '%s' failed to create pixel shader\n"},
    {vsPertScreenFresnel, declPertObject, "Pipeline: '%s' failed to create vertex shaider\n"},
    {vsPertScreenFresnelClipped, declPertClip, "Pipeline: '%s' failed to create vertex shaider\n"},
};

// Returns a texture whose reference belongs to the caller, or null after logging the failure.
IDirect3DTexture8* CreatePertRRTarget(cRenderDX& device, int size)
{
    IDirect3DTexture8* texture = nullptr;
    if (Failed(device.CreateTexture(UINT(size), UINT(size), 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &texture)))
    {
        cDebugSystem::SendToLog(
            0, "CreateTexture Failed ! Width %d Height %d Levels: %d Usage: %d Format: %d Pool: %d\n", size,
            size, 1, 1, 21, 0);
        return nullptr;
    }
    return texture;
}

bool PertRRAlphaBackBuffer()
{
    IDirect3DSurface8* back = nullptr;
    if (Failed(cRenderDX::m_d3dd->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return false;
    // Starts zeroed, so a failed GetDesc compares as a format without alpha.
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    back->Release();
    // Only this one format counts; a back buffer with alpha in another layout is treated as having
    // none.
    return desc.Format == D3DFMT_A8R8G8B8;
}

template <class T> void ReleasePertRR(T*& object)
{
    if (object) object->Release();
    object = nullptr;
}
} // namespace

cPertRRDX::cPertRRDX()
{
    SetPipelineInterface(new cPipelineInterfacePertRRDX(this));
    // Must come before the early return below, because the destructor takes any other value for a
    // handle to delete.
    std::fill(std::begin(m_shaders), std::end(m_shaders), kNoPertRRShader);
    cRenderPipelineReplicator* classes[] = {cRSDPertRRDX::GetClassReplicator()};
    SetSupportedStreamDataTypes(classes, 1);
    // Clears the flag so that the first draw is not taken for a mask pass; the call also enlarges
    // the parameter block to hold it.
    if (render) SetMaskPassFlag(*render, 0);
    if (!DeviceDX()) return;
    D3DCAPS8 caps{};
    cRenderDX::m_d3dd->GetDeviceCaps(&caps);
    // The low bits hold the shader version: 1.1 gives 0x101, or 257, and passes, while a device
    // without shaders gives 0. Caps that could not be read stay zero and fail as well.
    m_bShadersUsable = (caps.VertexShaderVersion & 0xFFF) >= 16 && (caps.PixelShaderVersion & 0xFFF) >= 16;
    m_bProjected = (caps.TextureCaps & kPertRRProjectedCaps) != 0;
    // At least 1, so that the lower bound in ClampFresnel never exceeds the upper one.
    m_fMaxPixelShaderValue = std::max(caps.MaxPixelShaderValue, 1.0f);
    // Runs before CreateTargets because a failed shader clears m_bShadersUsable, and the
    // refraction target is then not needed.
    if (m_bShadersUsable) CreateShaders();
    m_bAlphaBackBuffer = PertRRAlphaBackBuffer();
    if (m_bProjected) CreateTargets();
}

cPertRRDX::~cPertRRDX()
{
    cRenderDX* device = DeviceDX();
    for (int s = 0; s < SHADER_COUNT; ++s)
    {
        // Shader handles can be deleted only through the device, so without one they are passed
        // over; the surfaces and textures below are released either way.
        if (m_shaders[s] == kNoPertRRShader || !device) continue;
        if (kPertRRPrograms[s].declaration)
            device->DeleteVertexShader(m_shaders[s]);
        else
            device->DeletePixelShader(m_shaders[s]);
    }
    ReleasePertRR(m_pRefraction);
    ReleasePertRR(m_pReflection);
    ReleasePertRR(m_pDepth);
    // GetSurfaceLevel gave this surface a reference of its own. The target's depthSurface is the
    // same pointer as m_pDepth with a single reference, so it is not released again here.
    if (m_reflectionTarget.colorSurface)
        static_cast<IDirect3DSurface8*>(m_reflectionTarget.colorSurface)->Release();
}

void cPertRRDX::CreateShaders()
{
    auto& device = *DeviceDX();
    for (int s = 0; s < SHADER_COUNT; ++s)
    {
        const tPertRRProgram& program = kPertRRPrograms[s];
        const HRESULT result =
            program.declaration
                ? device.CreateVertexShader(program.declaration, program.tokens, &m_shaders[s], 0)
                : device.CreatePixelShader(program.tokens, &m_shaders[s]);
        // A failure does not end the loop, so each failing shader is logged. One failure is enough
        // to rule out shaders, while the handles already made are kept for the destructor.
        if (Succeeded(result)) continue;
        m_shaders[s] = kNoPertRRShader;
        m_bShadersUsable = false;
        cDebugSystem::SendToLog(0, program.failure, GetName());
    }
}

// The largest power of two not above the height, up to 65536: 480 gives 256 and 600 gives 512.
// Heights below 2 come back unchanged, and CreateTargets turns away those below 1.
int cPertRRDX::TextureSizeFor(int height)
{
    if (height < 2) return height;
    int size = 2;
    while (size < (1 << 16) && size * 2 <= height)
        size *= 2;
    return size;
}

void cPertRRDX::CreateTargets()
{
    auto& device = *DeviceDX();
    const tRenderRect<float>& viewport = render->GetTarget().viewport;
    m_nTextureSize = TextureSizeFor(int(viewport.bottom - viewport.top));
    if (m_nTextureSize < 1) return;
    if (m_bShadersUsable) m_pRefraction = CreatePertRRTarget(device, m_nTextureSize);
    m_pReflection = CreatePertRRTarget(device, m_nTextureSize);
    // A missing refraction texture does not stop the reflection from being set up, but without a
    // reflection texture there is nothing for the rest to describe.
    if (!m_pReflection) return;
    const bool antialiased = device.GetParams().word[RPARAM_ANTIALIAS] != 0;
    if (antialiased)
    {
        // With antialiasing the device's depth surface is multisampled and cannot be paired with a
        // plain texture, so the reflection gets one of its own. Otherwise it shares the device's
        // surface.
        if (Failed(cRenderDX::m_d3dd->CreateDepthStencilSurface(UINT(m_nTextureSize), UINT(m_nTextureSize),
                                                                D3DFMT_D16, D3DMULTISAMPLE_NONE, &m_pDepth)))
            m_pDepth = nullptr;
    }
    else if (Failed(cRenderDX::m_d3dd->GetDepthStencilSurface(&m_pDepth)))
        m_pDepth = nullptr;
    IDirect3DSurface8* colour = nullptr;
    // The depth test comes first, so without a depth surface no colour surface is fetched and
    // m_reflectionTarget keeps its initial state.
    if (!m_pDepth || Failed(m_pReflection->GetSurfaceLevel(0, &colour)) || !colour) return;
    const float size = float(m_nTextureSize);
    m_reflectionTarget = cRenderTarget{};
    m_reflectionTarget.viewport = {0, 0, size, size};
    m_reflectionTarget.width = m_reflectionTarget.height = m_nTextureSize;
    m_reflectionTarget.kind = RENDER_TARGET_TEXTURE;
    m_reflectionTarget.depthSurface = m_pDepth;
    m_reflectionTarget.colorSurface = colour;
    ClearReflectionTarget();
}

void cPertRRDX::ClearReflectionTarget()
{
    IDirect3DDevice8* d3dd = cRenderDX::m_d3dd;
    IDirect3DSurface8 *savedColour = nullptr, *savedDepth = nullptr;
    // Both getters add a reference, which is released after the surfaces have been put back.
    d3dd->GetRenderTarget(&savedColour);
    d3dd->GetDepthStencilSurface(&savedDepth);
    d3dd->SetRenderTarget(static_cast<IDirect3DSurface8*>(m_reflectionTarget.colorSurface), m_pDepth);
    // Clears colour only, since m_pDepth may be the depth surface the frame itself uses.
    d3dd->Clear(0, nullptr, D3DCLEAR_TARGET, kPertRRMagenta, 1.0f, 0);
    d3dd->SetRenderTarget(savedColour, savedDepth);
    ReleasePertRR(savedColour);
    ReleasePertRR(savedDepth);
}

bool cPertRRDX::HasRefractionTargets() const
{
    // The texture is looked up by name on every call, so the answer follows its being created or
    // removed later.
    const int screen = textureManager
                           ? textureManager->GetTextureIndex(cRenderInterface::GetPostProcessingTextureName())
                           : -1;
    return m_pRefraction && m_bAlphaBackBuffer && DeviceTexture(screen);
}

float cPertRRDX::ClampFresnel(float fresnel, float maxValue)
{
    // A maximum of 1 gives the range 0 to 1, and a maximum of 8 gives -7 to 8.
    return std::clamp(fresnel, 1.0f - maxValue, maxValue);
}

ePertRRVariant cPertRRDX::ChooseVariant(unsigned reflect, unsigned refract) const
{
    tPertRRChoice choice;
    choice.shadersUsable = m_bShadersUsable;
    choice.projectedTextures = m_bProjected;
    choice.refractionTargets = HasRefractionTargets();
    choice.reflectionTarget = HasReflectionTarget();
    choice.reflect = reflect;
    choice.refract = refract;
    // Without a render interface post-processing counts as off.
    choice.postProcess = renderInterface ? renderInterface->GetConfig().word[RCFG_POSTPROCESS] : 0;
    choice.useReflection = cPipelineInterfacePertRR::m_bUseReflection;
    choice.useRefraction = cPipelineInterfacePertRR::m_bUseRefraction;
    return ChoosePertRRVariant(choice);
}

void cPertRRDX::AnimateWave(cRSDPertRRDX& water, const cScriptInputs& inputs)
{
    const unsigned frame = render->GetCurrentFrame();
    // A surface drawn several times in a frame, as in a mask pass and then the real draw, is
    // deformed and uploaded only once.
    if (water.GetAnimationStamp() == frame) return;
    using PertRRI = cPipelineInterfacePertRRDX;
    // Filled by position, so the order must match the fields of tPertRRWave.
    const tPertRRWave wave{inputs.Constant(PertRRI::PERIOD), inputs.Constant(PertRRI::OOSU),
                           inputs.Constant(PertRRI::OOSV), inputs.Constant(PertRRI::POS_AMP),
                           inputs.Constant(PertRRI::NOR_AMP)};
    if (!PertRRWaveMoves(wave))
    {
        water.DropDeformation(); // a still wave draws the animated copy, not a fixed draw's deformation
        return;
    }
    // Computes from the rest vertices into the animated copy, so the displacement does not build
    // up from frame to frame. Without a shader manager the time stays 0 and the wave stands still.
    AnimatePertRRWave(water.GetRestVertices(), water.GetAnimatedVertices(), water.GetNumVertices(), wave,
                      shaderManager ? shaderManager->GetAnimateTime() : 0.0f);
    water.UploadAnimated(frame);
}
