// Image information and textures from image files held in memory.
#include "d3dx8/d3dx8.h"

#include "d3d8/pixel_format.h"
#include "d3dx8/image_file.h"
#include "quorblet/debug_system.h"

#include <algorithm>
#include <cstring>

namespace platform
{
namespace
{
constexpr int kLogChannel = 0;

// Copies tightly packed level bytes into a locked level whose pitch may be wider.
HRESULT FillLevel(IDirect3DTexture8* texture, UINT level, const d3dx8::tImageFile& image)
{
    const d3d8::tFormatInfo& format = *d3d8::FindFormat(image.info.Format);
    const UINT width = std::max(image.info.Width >> level, 1u);
    const UINT height = std::max(image.info.Height >> level, 1u);
    const UINT rowBytes = d3d8::RowBytes(format, width);
    D3DLOCKED_RECT locked;
    const HRESULT result = texture->LockRect(level, &locked, nullptr, 0);
    if (!Succeeded(result)) return result;
    for (UINT row = 0; row < d3d8::BlockRows(format, height); ++row)
        std::memcpy(static_cast<BYTE*>(locked.pBits) + size_t(row) * locked.Pitch,
                    image.levels[level].data() + size_t(row) * rowBytes, rowBytes);
    return texture->UnlockRect(level);
}
} // namespace

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info)
{
    d3dx8::tImageFile image;
    if (!data || !info || !d3dx8::ReadImageFile(static_cast<const BYTE*>(data), size, false, &image))
        return D3DERR_INVALIDCALL;
    *info = image.info;
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                          IDirect3DTexture8** texture)
{
    d3dx8::tImageFile image;
    if (!device || !data || !texture ||
        !d3dx8::ReadImageFile(static_cast<const BYTE*>(data), size, true, &image))
        return D3DERR_INVALIDCALL;
    if (image.info.ResourceType != D3DRTYPE_TEXTURE)
    {
        cDebugSystem::SendToLog(kLogChannel, "Image file holds a cube map, not a 2-D texture\n");
        return D3DERR_INVALIDCALL;
    }
    IDirect3DTexture8* created = nullptr;
    HRESULT result = device->CreateTexture(image.info.Width, image.info.Height, image.info.MipLevels, 0,
                                           image.info.Format, D3DPOOL_MANAGED, &created);
    for (UINT level = 0; Succeeded(result) && level < image.info.MipLevels; ++level)
        result = FillLevel(created, level, image);
    if (!Succeeded(result))
    {
        if (created) created->Release();
        return result;
    }
    *texture = created;
    return D3D_OK;
}
} // namespace platform
