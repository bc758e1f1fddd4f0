// Chooses the reader by the file's signature: DDS files start with "DDS "; TGA has none, so
// anything else is tried as TGA.
#include "d3dx8/image_file.h"

#include "d3d8/pixel_format.h"
#include "d3dx8/dds_reader.h"
#include "quorblet/debug_system.h"
#include "quorblet/tga.h"

#include <cstring>

namespace platform::d3dx8
{
namespace
{
bool IsDds(const BYTE* data, size_t size)
{
    return size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
}

bool ReadDdsFile(const BYTE* data, size_t size, bool wantPixels, tImageFile* image)
{
    tDdsImage dds;
    if (!ReadDds(data, size, "(memory)", &dds)) return false;
    image->info = {dds.width,  dds.height, 1,
                   dds.levels, dds.format, dds.cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE,
                   D3DXIFF_DDS};
    if (!wantPixels || dds.cube) return true;
    const d3d8::tFormatInfo& format = *d3d8::FindFormat(dds.format);
    for (UINT level = 0; level < dds.levels; ++level)
    {
        const BYTE* first = DdsLevel(dds, 0, level);
        const UINT bytes =
            d3d8::LevelBytes(format, std::max(dds.width >> level, 1u), std::max(dds.height >> level, 1u));
        image->levels.emplace_back(first, first + bytes);
    }
    return true;
}

bool ReadTgaFile(const BYTE* data, size_t size, bool wantPixels, tImageFile* image)
{
    int width = 0, height = 0;
    unsigned* pixels = DecodeTga(data, size, "(memory)", &width, &height);
    if (!pixels) return false;
    image->info = {UINT(width), UINT(height), 1, 1, D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_TGA};
    if (wantPixels)
    {
        const auto* bytes = reinterpret_cast<const BYTE*>(pixels);
        image->levels.emplace_back(bytes, bytes + size_t(width) * size_t(height) * 4);
    }
    cDebugSystem::SafeFree(pixels);
    return true;
}
} // namespace

bool ReadImageFile(const BYTE* data, size_t size, bool wantPixels, tImageFile* image)
{
    if (IsDds(data, size)) return ReadDdsFile(data, size, wantPixels, image);
    return ReadTgaFile(data, size, wantPixels, image);
}
} // namespace platform::d3dx8
