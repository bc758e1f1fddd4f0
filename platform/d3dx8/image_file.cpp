// Chooses the reader by the file's signature: "DDS ", "BM" and the JPEG start-of-image marker;
// TGA has none, so anything else is tried as TGA.
#include "d3dx8/image_file.h"

#include "d3d8/pixel_format.h"
#include "d3dx8/bmp_reader.h"
#include "d3dx8/dds_reader.h"
#include "d3dx8/jpeg_reader.h"
#include "d3dx8/tga_reader.h"
#include "quorblet/debug_system.h"

#include <algorithm>
#include <cstring>

namespace platform::d3dx8
{
namespace
{
// Sends an in-memory file to one reader and brings the result into a tImageFile. The DDS path
// copies every stored surface; the BMP, JPEG and TGA paths meet in SetDecoded with one level. Each
// path fills info and pixelFormat before it copies any surface. Surfaces are appended and never
// cleared, so image must start empty, and Find indexes them in the order ReadDdsFile adds them.
// The data comes without a name, so the readers are given kName for their log lines.
const char* const kName = "(memory)";

bool IsDds(const BYTE* data, size_t size)
{
    return size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
}

bool ReadDdsFile(const BYTE* data, size_t size, bool wantPixels, tImageFile* image)
{
    tDdsImage dds;
    if (!ReadDds(data, size, kName, &dds)) return false;
    image->info = {dds.width,  dds.height, 1,
                   dds.levels, dds.format, dds.cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE,
                   D3DXIFF_DDS};
    image->pixelFormat = dds.format;
    if (!wantPixels) return true;
    // Cannot be null: ReadDds succeeds only for a format FindFormat knows.
    const d3d8::tFormatInfo& format = *d3d8::FindFormat(dds.format);
    // Faces() reads the resource type, so info has to be set before this loop.
    for (UINT face = 0; face < image->Faces(); ++face)
        for (UINT level = 0; level < dds.levels; ++level)
        {
            const BYTE* first = DdsLevel(dds, face, level);
            const UINT bytes =
                d3d8::LevelBytes(format, std::max(dds.width >> level, 1u), std::max(dds.height >> level, 1u));
            // DdsLevel points into the caller's data; copying lets the image outlive it.
            image->surfaces.emplace_back(first, first + bytes);
        }
    return true;
}

// One decoded level; the texels are little-endian A8R8G8B8 bytes.
void SetDecoded(const tArgbImage& decoded, D3DFORMAT fileFormat, D3DXIMAGE_FILEFORMAT fileType,
                bool wantPixels, tImageFile* image)
{
    image->info = {decoded.width, decoded.height, 1, 1, fileFormat, D3DRTYPE_TEXTURE, fileType};
    image->pixelFormat = D3DFMT_A8R8G8B8;
    if (!wantPixels) return;
    const auto* bytes = reinterpret_cast<const BYTE*>(decoded.texels.data());
    image->surfaces.emplace_back(bytes, bytes + decoded.texels.size() * 4);
}

bool ReadBmpFile(const BYTE* data, size_t size, bool wantPixels, tImageFile* image)
{
    tBmpImage bmp;
    if (!ReadBmp(data, size, kName, &bmp)) return false;
    SetDecoded(bmp.image, bmp.format, D3DXIFF_BMP, wantPixels, image);
    return true;
}

bool ReadJpegFile(const BYTE* data, size_t size, bool wantPixels, tImageFile* image)
{
    tArgbImage decoded;
    // The size alone needs no decoding.
    const bool read = wantPixels ? ReadJpeg(data, size, kName, &decoded)
                                 : ReadJpegSize(data, size, kName, &decoded.width, &decoded.height);
    if (!read) return false;
    // Without wantPixels the texels are still empty, which is fine because SetDecoded then uses
    // only the size.
    SetDecoded(decoded, D3DFMT_X8R8G8B8, D3DXIFF_JPG, wantPixels, image);
    return true;
}

bool ReadTgaFile(const BYTE* data, size_t size, bool wantPixels, tImageFile* image)
{
    int width = 0, height = 0;
    // TGA is decoded in full even when only the information is wanted. The block is freed here
    // once the texels are copied.
    unsigned* pixels = DecodeTga(data, size, kName, &width, &height);
    if (!pixels) return false;
    tArgbImage decoded{UINT(width), UINT(height), {pixels, pixels + size_t(width) * size_t(height)}};
    cDebugSystem::SafeFree(pixels);
    // The texels are 32-bit either way; the format tells whether the file gave them alpha.
    SetDecoded(decoded, TgaHasAlpha(data, size) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, D3DXIFF_TGA, wantPixels,
               image);
    return true;
}
} // namespace

// Matches by clamped size, not by level number: in a 256 x 64 image with 9 levels, 64 x 16 is
// level 2, and for face 1 that is surface 1 * 9 + 2 = 11. Call it only on an image read with
// wantPixels, since surfaces is otherwise empty, and with a face below Faces().
const std::vector<BYTE>* tImageFile::Find(UINT face, UINT width, UINT height) const
{
    for (UINT level = 0; level < info.MipLevels; ++level)
        if (std::max(info.Width >> level, 1u) == width && std::max(info.Height >> level, 1u) == height)
            return &surfaces[size_t(face) * info.MipLevels + level];
    return nullptr;
}

bool ReadImageFile(const BYTE* data, size_t size, bool wantPixels, tImageFile* image)
{
    if (IsDds(data, size)) return ReadDdsFile(data, size, wantPixels, image);
    if (IsBmp(data, size)) return ReadBmpFile(data, size, wantPixels, image);
    if (IsJpeg(data, size)) return ReadJpegFile(data, size, wantPixels, image);
    return ReadTgaFile(data, size, wantPixels, image);
}
} // namespace platform::d3dx8
