// BMP layout: a 14-byte file header ("BM", file size, two reserved words, offset of the pixels),
// then an info header that starts with its own size (40 bytes, or 52/56/108/124 in the later
// versions, which hold the colour masks at the same place as the masks that follow a 40-byte
// header), then for 8-bit images a palette of 4-byte blue, green, red, unused entries, then the
// rows, each padded to a multiple of four bytes, bottom row first unless the height is negative.
#include "d3dx8/bmp_reader.h"

#include "quorblet/debug_system.h"

#include <cstdint>
#include <cstring>

namespace platform::d3dx8
{
namespace
{
constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kMasksEnd = 66; // three colour masks after a 40-byte info header
constexpr int64_t kMaxEdge = 8192;

// Info-header fields, from the start of the file.
constexpr size_t kPixelOffsetField = 10;
constexpr size_t kInfoSizeField = 14;
constexpr size_t kWidthField = 18;
constexpr size_t kHeightField = 22;
constexpr size_t kPlanesField = 26;
constexpr size_t kBitCountField = 28;
constexpr size_t kCompressionField = 30;
constexpr size_t kColoursUsedField = 46;
constexpr size_t kRedMaskField = 54;
constexpr size_t kGreenMaskField = 58;
constexpr size_t kBlueMaskField = 62;
constexpr size_t kAlphaMaskField = 66;

constexpr DWORD kUncompressed = 0;
constexpr DWORD kBitFields = 3;
constexpr size_t kAlphaMaskInfoSize = 56; // the smallest info header holding an alpha mask

DWORD Word(const BYTE* at)
{
    return DWORD(at[0]) | DWORD(at[1]) << 8 | DWORD(at[2]) << 16 | DWORD(at[3]) << 24;
}

uint16_t Half(const BYTE* at)
{
    return uint16_t(at[0] | at[1] << 8);
}

bool Fail(const char* name, const char* reason)
{
    cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "BMP file %s: %s\n", name, reason);
    return false;
}

struct tLayout
{
    UINT width, height;
    bool topDown;
    UINT bits;
    bool alpha; // 32-bit with an alpha mask
    size_t pixelOffset;
    size_t stride;
    size_t paletteOffset; // 8-bit only
    UINT paletteEntries;
};

bool ReadLayout(const BYTE* data, size_t size, const char* name, tLayout* layout)
{
    if (size < kFileHeaderBytes + 40) return Fail(name, "shorter than its header");
    const size_t infoSize = Word(data + kInfoSizeField);
    if (infoSize != 40 && infoSize != 52 && infoSize != kAlphaMaskInfoSize && infoSize != 108 &&
        infoSize != 124)
        return Fail(name, "unknown info header size");
    if (size < kFileHeaderBytes + infoSize) return Fail(name, "shorter than its header");

    const int64_t width = int32_t(Word(data + kWidthField));
    const int64_t height = int32_t(Word(data + kHeightField));
    if (width < 1 || width > kMaxEdge || height == 0 || height > kMaxEdge || height < -kMaxEdge)
        return Fail(name, "image size out of range");
    if (Half(data + kPlanesField) != 1) return Fail(name, "plane count is not 1");
    layout->width = UINT(width);
    layout->height = UINT(height < 0 ? -height : height);
    layout->topDown = height < 0;

    layout->bits = Half(data + kBitCountField);
    const DWORD compression = Word(data + kCompressionField);
    if (layout->bits != 8 && layout->bits != 24 && layout->bits != 32)
        return Fail(name, "bit count not supported");
    layout->alpha = false;
    if (compression == kBitFields && layout->bits == 32)
    {
        if (size < kMasksEnd) return Fail(name, "shorter than its colour masks");
        if (Word(data + kRedMaskField) != 0xFF0000 || Word(data + kGreenMaskField) != 0xFF00 ||
            Word(data + kBlueMaskField) != 0xFF)
            return Fail(name, "colour masks not supported");
        layout->alpha = infoSize >= kAlphaMaskInfoSize && Word(data + kAlphaMaskField) == 0xFF000000;
    }
    else if (compression != kUncompressed)
    {
        return Fail(name, "compression not supported");
    }

    // The palette follows the info header (and the masks a 40-byte header is followed by).
    layout->paletteOffset =
        kFileHeaderBytes + infoSize + (compression == kBitFields && infoSize == 40 ? 12 : 0);
    layout->paletteEntries = 0;
    if (layout->bits == 8)
    {
        const DWORD used = Word(data + kColoursUsedField);
        if (used > 256) return Fail(name, "palette larger than 256 colours");
        layout->paletteEntries = used == 0 ? 256 : used;
    }
    layout->pixelOffset = Word(data + kPixelOffsetField);
    if (layout->pixelOffset < layout->paletteOffset + size_t(layout->paletteEntries) * 4)
        return Fail(name, "pixels overlap the headers");

    // Sides are at most 8192, so these products fit in size_t; the last row may lack its padding.
    const size_t rowBytes = size_t(layout->width) * layout->bits / 8;
    layout->stride = (rowBytes + 3) / 4 * 4;
    if (layout->pixelOffset > size ||
        size - layout->pixelOffset < layout->stride * (layout->height - 1) + rowBytes)
        return Fail(name, "pixel data is truncated");
    return true;
}

bool DecodeRow(const BYTE* row, const BYTE* palette, const tLayout& layout, uint32_t* out)
{
    for (UINT x = 0; x < layout.width; ++x)
    {
        const BYTE* pixel = row + size_t(x) * layout.bits / 8;
        if (layout.bits == 8)
        {
            if (row[x] >= layout.paletteEntries) return false;
            pixel = palette + size_t(row[x]) * 4;
        }
        const uint32_t alpha = layout.alpha ? pixel[3] : 0xFF;
        out[x] = alpha << 24 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0];
    }
    return true;
}
} // namespace

bool IsBmp(const BYTE* data, size_t size)
{
    return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

bool ReadBmp(const BYTE* data, size_t size, const char* name, tBmpImage* bmp)
{
    if (!IsBmp(data, size)) return Fail(name, "not a BMP file");
    tLayout layout;
    if (!ReadLayout(data, size, name, &layout)) return false;
    tArgbImage image{layout.width, layout.height,
                     std::vector<uint32_t>(size_t(layout.width) * layout.height)};
    for (UINT y = 0; y < layout.height; ++y)
    {
        const UINT fileRow = layout.topDown ? y : layout.height - 1 - y;
        const BYTE* row = data + layout.pixelOffset + fileRow * layout.stride;
        if (!DecodeRow(row, data + layout.paletteOffset, layout, &image.texels[size_t(y) * layout.width]))
            return Fail(name, "palette index out of range");
    }
    bmp->format = layout.bits == 24 ? D3DFMT_R8G8B8 : layout.alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    bmp->image = std::move(image);
    return true;
}
} // namespace platform::d3dx8
