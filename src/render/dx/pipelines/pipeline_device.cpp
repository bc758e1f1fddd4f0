// Device services of the Direct3D pipelines.
#include "render/dx/pipelines/pipeline_device.h"

#include "render/dx/dx_state_cache.h"
#include "render/dx/texture_dx.h"

#include "quorblet/render.h"
#include "quorblet/texture_manager.h"

#include <bit>

using namespace platform;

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
        SetDXRenderState(device, DXRS_FOGENABLE, 0);
        return;
    }
    SetDXRenderState(device, DXRS_FOGENABLE, 1);
    SetDXRenderState(device, DXRS_FOGCOLOR, render->GetFogColor());
    SetDXRenderState(device, DXRS_FOGSTART, std::bit_cast<DWORD>(render->GetFogStart()));
    SetDXRenderState(device, DXRS_FOGEND, std::bit_cast<DWORD>(render->GetFogEnd()));
    SetDXRenderState(device, DXRS_FOGTABLEMODE, D3DFOG_NONE);
    SetDXRenderState(device, DXRS_FOGVERTEXMODE, D3DFOG_LINEAR);
}

int DeviceStageCount()
{
    return render ? render->GetCapability().word[RENDER_CAP_MAX_STAGES] : 0;
}
