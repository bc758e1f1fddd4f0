// Image information, textures and cube textures from image files held in memory.
#include "d3dx8/d3dx8.h"

#include "d3d8/ref_counted.h"
#include "d3dx8/chain_filler.h"
#include "d3dx8/image_file.h"
#include "d3dx8/pixel_codec.h"
#include "quorblet/debug_system.h"

#include <algorithm>

namespace platform
{
namespace
{
// Builds 2-D and cube textures from image files in memory. Prepare parses the file, checks that it
// holds the wanted kind and settles a layout the device accepts; the create functions then make
// the texture and fill it face by face, level by level. The short create functions forward to the
// Ex versions with defaults. A texture reaches the caller only once all its levels are filled, and
// a failure on the way releases it.
constexpr int kLogChannel = LOG_CHANNEL_GENERAL;

// Goes in holding what the caller asked for and comes out of ChooseLayout holding what the device
// is asked to create.
struct tLayout
{
    UINT width;
    UINT height;
    UINT levels;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
};

UINT OrDefault(UINT asked, UINT fallback)
{
    // Both 0 and D3DX_DEFAULT mean that the caller left the value open.
    return asked == 0 || asked == D3DX_DEFAULT ? fallback : asked;
}

// Levels of the file's chain from the one of that size down; 0 when it holds no such level.
UINT StoredLevelsFrom(const D3DXIMAGE_INFO& info, UINT width, UINT height)
{
    // For a 256x64 file with 9 levels, asking for 64x16 matches level 2 and returns 7. The clamp
    // to 1 matters near the end of the chain: level 7 is 2x1, although 64 >> 7 is 0.
    for (UINT level = 0; level < info.MipLevels; ++level)
        if (std::max(info.Width >> level, 1u) == width && std::max(info.Height >> level, 1u) == height)
            return info.MipLevels - level;
    return 0;
}

// The file's size and format where the caller left them open, then what the device can make
// of them. Compressed images keep to the levels their file holds.
HRESULT ChooseLayout(IDirect3DDevice8* device, const D3DXIMAGE_INFO& info, tLayout* layout)
{
    // Size and format are filled in before the requirements check, whose own fallbacks are an edge
    // of 256 and A8R8G8B8 rather than the file's values. An open level count is left for that
    // check, which turns it into a full chain.
    layout->width = OrDefault(layout->width, info.Width);
    layout->height = OrDefault(layout->height, info.Height);
    if (layout->format == D3DFMT_UNKNOWN) layout->format = info.Format;
    const HRESULT result =
        D3DXCheckTextureRequirements(device, &layout->width, &layout->height, &layout->levels, layout->usage,
                                     &layout->format, layout->pool);
    if (Failed(result) || d3dx8::IsConvertible(info.Format)) return result;
    // A 256x256 file with 5 levels, reduced to 128x128, has 4 stored levels from there down, so a
    // full chain of 8 is cut to 4. If the chosen size matches no stored level the count becomes 0
    // and the load fails.
    layout->levels = std::min(layout->levels, StoredLevelsFrom(info, layout->width, layout->height));
    if (layout->levels > 0) return D3D_OK;
    cDebugSystem::SendToLog(kLogChannel, "Compressed image of %ux%u has no level of %ux%u\n", info.Width,
                            info.Height, layout->width, layout->height);
    return D3DERR_INVALIDCALL;
}

// Reads the file, checks its kind and chooses the layout of the texture made from it.
HRESULT Prepare(IDirect3DDevice8* device, const void* data, UINT size, D3DRESOURCETYPE type,
                d3dx8::tImageFile* image, tLayout* layout, D3DXIMAGE_INFO* sourceInfo)
{
    if (!device || !data || !d3dx8::ReadImageFile(static_cast<const BYTE*>(data), size, true, image))
        return D3DERR_INVALIDCALL;
    // Checked before sourceInfo is written, so a file of the wrong kind leaves the caller's
    // structure untouched.
    if (image->info.ResourceType != type)
    {
        cDebugSystem::SendToLog(kLogChannel, type == D3DRTYPE_TEXTURE
                                                 ? "Image file holds a cube map, not a 2-D texture\n"
                                                 : "Image file holds a 2-D image, not a cube map\n");
        return D3DERR_INVALIDCALL;
    }
    // Reports the file's own size and format, not the chosen layout, and is filled in even if
    // choosing the layout then fails.
    if (sourceInfo) *sourceInfo = image->info;
    return ChooseLayout(device, image->info, layout);
}

// Fills every level of one face, fetching each level's surface with surfaceOf(level).
template <typename tSurfaceOf>
HRESULT FillFace(const d3dx8::tImageFile& image, UINT face, UINT levels, D3DCOLOR colourKey,
                 tSurfaceOf surfaceOf)
{
    // One filler serves the whole face and is called for the levels in order, from level 0 down.
    d3dx8::cChainFiller filler(image, face, colourKey);
    for (UINT level = 0; level < levels; ++level)
    {
        IDirect3DSurface8* surface = nullptr;
        const HRESULT result = surfaceOf(level, &surface);
        if (Failed(result)) return result;
        // Drops the level's reference at the end of each pass, including the early return when
        // Fill fails.
        const auto held = d3d8::cRef<IDirect3DSurface8>::Adopt(surface);
        if (!filler.Fill(surface)) return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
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
    // Takes size and format from the file, with a full mip chain as far as the layout rules allow,
    // in the managed pool and with no colour key.
    return D3DXCreateTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                               0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                                               0, nullptr, nullptr, texture);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colourKey,
                                            D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette,
                                            IDirect3DTexture8** texture)
{
    // Tested before any work, since the pointer is not written until the very end.
    if (!texture) return D3DERR_INVALIDCALL;
    d3dx8::tImageFile image;
    tLayout layout{width, height, levels, usage, format, pool};
    HRESULT result = Prepare(device, data, size, D3DRTYPE_TEXTURE, &image, &layout, sourceInfo);
    if (Failed(result)) return result;
    IDirect3DTexture8* created = nullptr;
    result = device->CreateTexture(layout.width, layout.height, layout.levels, layout.usage, layout.format,
                                   layout.pool, &created);
    if (Failed(result)) return result;
    // Owns the new texture from here on, so a failed fill releases it on return. The caller's
    // pointer is set only after success, with a reference of its own from Share.
    auto held = d3d8::cRef<IDirect3DTexture8>::Adopt(created);
    result = FillFace(image, 0, layout.levels, colourKey,
                      [&](UINT level, IDirect3DSurface8** surface)
                      { return created->GetSurfaceLevel(level, surface); });
    if (Failed(result)) return result;
    *texture = held.Share();
    return D3D_OK;
}

HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                              IDirect3DCubeTexture8** texture)
{
    return D3DXCreateCubeTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                   D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                   D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, UINT size,
                                                UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                                D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                D3DCOLOR colourKey, D3DXIMAGE_INFO* sourceInfo,
                                                PALETTEENTRY* palette, IDirect3DCubeTexture8** texture)
{
    if (!texture) return D3DERR_INVALIDCALL;
    d3dx8::tImageFile image;
    // The one edge stands for both width and height, which lets cube maps share the 2-D layout
    // code.
    tLayout layout{edge, edge, levels, usage, format, pool};
    HRESULT result = Prepare(device, data, size, D3DRTYPE_CUBETEXTURE, &image, &layout, sourceInfo);
    if (Failed(result)) return result;
    IDirect3DCubeTexture8* created = nullptr;
    result = device->CreateCubeTexture(layout.width, layout.levels, layout.usage, layout.format, layout.pool,
                                       &created);
    if (Failed(result)) return result;
    auto held = d3d8::cRef<IDirect3DCubeTexture8>::Adopt(created);
    // Faces run 0 to 5 in D3DCUBEMAP_FACES order, +X, -X, +Y, -Y, +Z, -Z. The loop condition stops
    // at the first face that fails, keeping its error for the check below.
    for (UINT face = 0; face < 6 && Succeeded(result); ++face)
        result = FillFace(image, face, layout.levels, colourKey,
                          [&](UINT level, IDirect3DSurface8** surface)
                          { return created->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, surface); });
    if (Failed(result)) return result;
    *texture = held.Share();
    return D3D_OK;
}
} // namespace platform
