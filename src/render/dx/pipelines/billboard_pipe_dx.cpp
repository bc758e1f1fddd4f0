// Drawing a billboard batch.
#include "render/dx/pipelines/billboard_pipe_dx.h"

#include "render/dx/dx_state_cache.h"
#include "render/dx/pipelines/billboard_rsd_dx.h"
#include "render/dx/pipelines/pipeline_device.h"
#include "render/dx/render_dx.h"

#include "quorblet/render_pipeline_param.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader_texture.h"

#include <bit>

using namespace platform;

namespace
{
// Draws a batch of billboards with one indexed call. Process checks the device, the batch, the
// parameter block and the image texture before it sets any state of its own; then SetStates,
// SetImageStage and SetSecondStage prepare the device and Draw issues the call. Transforms, the
// mip bias and the colour write mask go straight to the device, past the cached setters, and Draw
// puts back the write mask and the bias of stage 0.
constexpr DWORD kAlphaReference = 96;
constexpr DWORD kColourChannels = 0x7; // red, green and blue, not alpha
// Picks a mip level one finer than the device would, which keeps the images sharper at a distance.
constexpr float kImageLodBias = -1.0f;

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

void SetLodBias(IDirect3DDevice8* device, DWORD stage, float bias)
{
    // The device takes the float's bits in a DWORD: -1.0f goes in as 0xBF800000, where a numeric
    // conversion would lose the value.
    device->SetTextureStageState(stage, D3DTSS_MIPMAPLODBIAS, std::bit_cast<DWORD>(bias));
}

// Addressing and filtering shared by both stages.
void SetSampling(IDirect3DDevice8* device, int stage, DWORD coordinates)
{
    // Turns the coordinate transform off, since another pipeline, such as the sky, may have left
    // it on.
    SetDXTextureStageState(device, stage, DXTSS_TEXTURETRANSFORMFLAGS, 0);
    SetDXTextureStageState(device, stage, DXTSS_TEXCOORDINDEX, coordinates);
    SetDXTextureStageState(device, stage, DXTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    SetDXTextureStageState(device, stage, DXTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    SetDXTextureStageState(device, stage, DXTSS_ADDRESSW, D3DTADDRESS_WRAP);
    SetDXTextureStageState(device, stage, DXTSS_MIPFILTER, D3DTEXF_POINT);
    SetDXTextureStageState(device, stage, DXTSS_MINFILTER, D3DTEXF_LINEAR);
    SetDXTextureStageState(device, stage, DXTSS_MAGFILTER, D3DTEXF_LINEAR);
}

void DisableStage(IDirect3DDevice8* device, int stage)
{
    // On a device with two stages, stage 2 does not exist and is left alone.
    if (stage < g_nDXNumStages) SetDXTextureStageState(device, stage, DXTSS_COLOROP, D3DTOP_DISABLE);
}

// The texture-manager index of the shader texture in the slot; -1 when the slot holds none.
int ImageTexture(cRenderPipelineScriptParam* scriptParam, int slot)
{
    cShaderTexture* texture = scriptParam ? scriptParam->GetTexture(slot) : nullptr;
    return texture ? texture->GetCurrentTexture() : -1;
}
} // namespace

void cPipelineInterfaceBillboardDX::SetDefaultPipelineParam(cRenderPipelineParam* param)
{
    param->SetValue(TEXTURE_SLOT, 0);
    param->SetValue(SECOND_TEXTURE, -1);
}

cBillboardPipeDX::cBillboardPipeDX()
{
    SetPipelineInterface(new cPipelineInterfaceBillboardDX);
}

void cBillboardPipeDX::Process(cRSD* rsd, tShaderState* state, cRenderPipelineScriptParam* scriptParam,
                               cRenderPipelineParam* param)
{
    cRenderPipeline::Process(rsd, state, scriptParam, param);
    if (!cRenderDX::m_d3dd || DeviceStageCount() < 2) return;
    if (!rsd || rsd->GetReplicator() != cBillboardRSDDX::GetClassReplicator()) return;
    const auto& batch = static_cast<const cBillboardRSDDX&>(*rsd);
    if (!batch.GetVertexBuffer() || !batch.GetIndexBuffer() || batch.GetIndexCount() < 3) return;
    // Both integers, at offsets 0 and 4, must lie inside the block before they are read.
    if (!param || param->GetSize() < 8) return;

    const int image =
        ImageTexture(scriptParam, param->GetValueInt(cPipelineInterfaceBillboardDX::TEXTURE_SLOT));
    // Without an image nothing is drawn, and the states are still untouched at this point.
    if (!DeviceTexture(image)) return;
    SetStates();
    SetImageStage(image);
    SetSecondStage(param->GetValueInt(cPipelineInterfaceBillboardDX::SECOND_TEXTURE));
    Draw(batch);
}

void cBillboardPipeDX::SetStates()
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    SetDXRenderState(device, DXRS_STENCILENABLE, 0);
    SetDXRenderState(device, DXRS_VERTEXBLEND, 0);
    SetDXRenderState(device, DXRS_LIGHTING, 0);
    SetDXRenderState(device, DXRS_ZENABLE, D3DZB_TRUE);
    SetDXRenderState(device, DXRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Texels that pass the alpha test are drawn opaque and write depth, so the billboards need no
    // sorting by distance.
    SetDXRenderState(device, DXRS_ZWRITEENABLE, 1);
    SetDXRenderState(device, DXRS_CULLMODE, D3DCULL_NONE);
    SetDXRenderState(device, DXRS_ALPHABLENDENABLE, 0);
    SetDXRenderState(device, DXRS_SRCBLEND, D3DBLEND_ONE);
    SetDXRenderState(device, DXRS_DESTBLEND, D3DBLEND_ZERO);
    ApplyDeviceFog(device);
    SetDXRenderState(device, DXRS_ALPHATESTENABLE, 1);
    SetDXRenderState(device, DXRS_ALPHAREF, kAlphaReference);
    // Strictly greater: an alpha of 96 is dropped and 97 is kept.
    SetDXRenderState(device, DXRS_ALPHAFUNC, D3DCMP_GREATER);

    const D3DMATRIX identity = Identity();
    D3DMATRIX view;
    static_assert(sizeof view == sizeof(m4x4));
    std::memcpy(&view, &render->GetViewMatrix(), sizeof view);
    device->SetTransform(D3DTS_VIEW, &view);
    // With an identity world matrix the batch's vertices are taken as world positions.
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_WORLD1, &identity);
    device->SetTransform(D3DTS_TEXTURE0, &identity);
    SetDXVertexShader(device, int(cBillboardRSDDX::VERTEX_FORMAT));
    SetDXPixelShader(device, 0);
}

void cBillboardPipeDX::SetImageStage(int texture)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    SetSampling(device, 0, 0);
    SetLodBias(device, 0, kImageLodBias);
    // The vertex alpha also scales what the alpha test sees: at a vertex alpha of 128, a texel of
    // 255 gives 128 and stays, while one of 180 gives about 90 and is cut.
    SetStageOperations(
        device, 0,
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE});
    SetDXTexture(device, 0, DeviceTexture(texture));
}

// A second texture that names none leaves stage 1 off.
void cBillboardPipeDX::SetSecondStage(int texture)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    IDirect3DBaseTexture8* second = DeviceTexture(texture);
    if (!second)
    {
        DisableStage(device, 1);
        return;
    }
    SetSampling(device, 1, 1);
    SetLodBias(device, 1, 0.0f);
    // Only the colour is multiplied. The disabled alpha operation passes on the image's alpha, so
    // the second texture cannot change the cut-out shape.
    SetStageOperations(
        device, 1,
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT});
    SetDXTexture(device, 1, second);
    const D3DMATRIX identity = Identity();
    device->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + 1), &identity);
    // Ends the chain after stage 1, in case an earlier draw left stage 2 on.
    DisableStage(device, 2);
}

void cBillboardPipeDX::Draw(const cBillboardRSDDX& batch)
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    // Starts as all four channels, a usable value to put back should the query fail.
    DWORD colourWrite = kColourChannels | 0x8;
    device->GetRenderState(D3DRS_COLORWRITEENABLE, &colourWrite);
    // The target's alpha channel keeps its contents while the billboards are drawn.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, kColourChannels);
    device->SetStreamSource(0, batch.GetVertexBuffer(), cBillboardRSDDX::VERTEX_SIZE);
    device->SetIndices(batch.GetIndexBuffer(), 0);

    const int triangles = batch.GetIndexCount() / 3;
    static_cast<cRenderDX*>(render)->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(batch.GetVertexCount()),
                                                          0, UINT(triangles));

    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, colourWrite);
    // Other pipelines use stage 0 without setting a bias, so they would inherit this one.
    SetLodBias(device, 0, 0.0f);
}
