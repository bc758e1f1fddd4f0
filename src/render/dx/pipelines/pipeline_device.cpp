// Device services of the Direct3D pipelines.
#include "render/dx/pipelines/pipeline_device.h"

#include "render/dx/dx_state_cache.h"
#include "render/dx/render_dx.h"
#include "render/dx/texture_dx.h"

#include "quorblet/render.h"
#include "quorblet/texture_manager.h"

#include <algorithm>
#include <bit>

using namespace platform;

cRenderDX* DeviceDX()
{
    // The static device pointer is the test for existence: `render` is cast only while it is set,
    // so callers need to check just the result for null.
    return cRenderDX::m_d3dd ? static_cast<cRenderDX*>(render) : nullptr;
}

IDirect3DBaseTexture8* DeviceTexture(int textureIndex)
{
    if (!textureManager || textureIndex < 0) return nullptr;
    auto* texture = static_cast<cTextureDX*>(textureManager->GetTexture(textureIndex));
    return texture ? texture->GetDXTexture() : nullptr;
}

void ApplyDeviceFog(IDirect3DDevice8* device)
{
    if (!render || !render->FogEnabled())
    {
        // Colour, range and modes keep their last values here; they are set again when fog comes
        // back on.
        SetDXRenderState(device, DXRS_FOGENABLE, 0);
        return;
    }
    SetDXRenderState(device, DXRS_FOGENABLE, 1);
    SetDXRenderState(device, DXRS_FOGCOLOR, render->GetFogColor());
    // Direct3D takes these two states as the bits of a float: 1.0 must arrive as 0x3F800000, not
    // as the integer 1.
    SetDXRenderState(device, DXRS_FOGSTART, std::bit_cast<DWORD>(render->GetFogStart()));
    SetDXRenderState(device, DXRS_FOGEND, std::bit_cast<DWORD>(render->GetFogEnd()));
    // Table fog has to be off for the linear vertex mode below to take effect.
    SetDXRenderState(device, DXRS_FOGTABLEMODE, D3DFOG_NONE);
    SetDXRenderState(device, DXRS_FOGVERTEXMODE, D3DFOG_LINEAR);
}

int DeviceStageCount()
{
    return render ? render->GetCapability().word[RENDER_CAP_MAX_STAGES] : 0;
}

DWORD ColourByte(float channel)
{
    // NaN fails the comparison and gives 0. The product is truncated, so 0.5 gives 127 and 2.0 is
    // clamped to 255.
    return channel > 0.0f ? DWORD(std::min(channel, 1.0f) * 255.0f) : 0;
}

void SetStageOperations(IDirect3DDevice8* device, int stage, const tStageOperations& operations)
{
    SetDXTextureStageState(device, stage, DXTSS_COLOROP, operations.colourOp);
    SetDXTextureStageState(device, stage, DXTSS_COLORARG1, operations.colourArg1);
    SetDXTextureStageState(device, stage, DXTSS_COLORARG2, operations.colourArg2);
    SetDXTextureStageState(device, stage, DXTSS_ALPHAOP, operations.alphaOp);
    SetDXTextureStageState(device, stage, DXTSS_ALPHAARG1, operations.alphaArg1);
    SetDXTextureStageState(device, stage, DXTSS_ALPHAARG2, operations.alphaArg2);
}

void ReleaseBuffers(IDirect3DVertexBuffer8*& vertices, IDirect3DIndexBuffer8*& indices)
{
    cRenderDX* device = DeviceDX();
    // The void cast drops Release's count so that both arms of the conditional have the same type.
    if (vertices) device ? device->DeleteVertexBuffer(vertices) : void(vertices->Release());
    if (indices) device ? device->DeleteIndexBuffer(indices) : void(indices->Release());
    // The parameters are references, so this clears the owner's pointers and a repeated call finds
    // nothing to release.
    vertices = nullptr;
    indices = nullptr;
}
