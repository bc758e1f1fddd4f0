// DDS layout: "DDS " then a 124-byte header holding a 32-byte pixel format, then the surfaces,
// each face's mip chain in turn, every level tightly packed.
#include "d3dx8/dds_reader.h"

#include "d3d8/pixel_format.h"
#include "quorblet/debug_system.h"

#include <algorithm>
#include <cstdint>

namespace platform::d3dx8
{
namespace
{
// Checks a DDS file in memory and describes it in a tDdsImage without copying texels. ReadDds
// tests in dependency order: the length before any field is read, the edges before the mip count,
// the format before the byte totals. It writes its output only when all have passed. ChainBytes
// measures both the face size used in the truncation test and the offsets DdsLevel adds, so the
// two agree on the layout. DdsLevel relies on those tests and repeats none of them.
constexpr size_t kMagicBytes = 4;
constexpr size_t kHeaderBytes = 124;
constexpr size_t kPixelFormatBytes = 32;
constexpr UINT kMaxDdsEdge = 8192;

// Header field offsets from the start of the 124-byte header.
constexpr size_t kSizeField = 0;
constexpr size_t kFlagsField = 4;
constexpr size_t kDdsHeightField = 8;
constexpr size_t kDdsWidthField = 12;
constexpr size_t kMipCountField = 24;
constexpr size_t kPixelFormatField = 72; // size, flags, four-cc, bit count, R, G, B, A masks
constexpr size_t kCaps2Field = 108;

constexpr DWORD kFlagMipCount = 0x20000;
constexpr DWORD kPixelAlpha = 0x1;
constexpr DWORD kPixelFourCC = 0x4;
constexpr DWORD kPixelRgb = 0x40;
constexpr DWORD kCaps2Cube = 0x200;
constexpr DWORD kCaps2AllFaces = 0xFC00;
constexpr DWORD kCaps2Volume = 0x200000;

// Builds the value byte by byte, so it works at unaligned addresses and on hosts of either byte
// order: 7C 00 00 00 gives 124. It has no length check; the caller must know four bytes are there.
DWORD ReadWord(const BYTE* at)
{
    return DWORD(at[0]) | DWORD(at[1]) << 8 | DWORD(at[2]) << 16 | DWORD(at[3]) << 24;
}

struct tMaskFormat
{
    DWORD bits, red, green, blue, alpha;
    D3DFORMAT format;
};

constexpr tMaskFormat kMaskFormats[] = {
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, D3DFMT_A8R8G8B8},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8},
    {24, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_R8G8B8},
    {16, 0xF800, 0x7E0, 0x1F, 0, D3DFMT_R5G6B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0, D3DFMT_X1R5G5B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0x8000, D3DFMT_A1R5G5B5},
    {16, 0xF00, 0xF0, 0xF, 0xF000, D3DFMT_A4R4G4B4},
};

// The Direct3D format a DDS pixel format describes, or D3DFMT_UNKNOWN.
D3DFORMAT FormatOf(const BYTE* pixelFormat)
{
    const DWORD flags = ReadWord(pixelFormat + 4);
    if (flags & kPixelFourCC)
    {
        // Direct3D uses the four-cc codes themselves as the values of the DXT formats, so the cast
        // needs no table.
        const auto fourCC = D3DFORMAT(ReadWord(pixelFormat + 8));
        return fourCC == D3DFMT_DXT1 || fourCC == D3DFMT_DXT3 || fourCC == D3DFMT_DXT5 ? fourCC
                                                                                       : D3DFMT_UNKNOWN;
    }
    if (!(flags & kPixelRgb)) return D3DFMT_UNKNOWN;
    // An alpha mask counts only when the flag is set: 32 bits with FF000000 in the mask but no
    // flag is X8R8G8B8.
    const DWORD alpha = flags & kPixelAlpha ? ReadWord(pixelFormat + 28) : 0;
    for (const tMaskFormat& mask : kMaskFormats)
        if (mask.bits == ReadWord(pixelFormat + 12) && mask.red == ReadWord(pixelFormat + 16) &&
            mask.green == ReadWord(pixelFormat + 20) && mask.blue == ReadWord(pixelFormat + 24) &&
            mask.alpha == alpha)
            return mask.format;
    return D3DFMT_UNKNOWN;
}

bool FailDds(const char* name, const char* reason)
{
    cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "DDS file %s: %s\n", name, reason);
    return false;
}

// Sums levels 0 to levels - 1, so passing a level number gives the offset of that level. An edge
// that reaches zero is held at 1: 8 x 2 goes 8 x 2, 4 x 1, 2 x 1, 1 x 1.
size_t ChainBytes(const d3d8::tFormatInfo& format, UINT width, UINT height, UINT levels)
{
    size_t bytes = 0;
    for (UINT level = 0; level < levels; ++level)
        bytes += d3d8::LevelBytes(format, std::max(width >> level, 1u), std::max(height >> level, 1u));
    return bytes;
}
} // namespace

bool ReadDds(const BYTE* data, size_t size, const char* name, tDdsImage* image)
{
    // This makes the fixed header offsets below readable and keeps the later subtraction of the
    // same 128 bytes from wrapping.
    if (size < kMagicBytes + kHeaderBytes) return FailDds(name, "shorter than its header");
    if (ReadWord(data) != DWORD(MakeFourCC('D', 'D', 'S', ' '))) return FailDds(name, "not a DDS file");
    const BYTE* header = data + kMagicBytes;
    if (ReadWord(header + kSizeField) != kHeaderBytes ||
        ReadWord(header + kPixelFormatField) != kPixelFormatBytes)
        return FailDds(name, "header sizes are wrong");

    tDdsImage parsed;
    parsed.width = ReadWord(header + kDdsWidthField);
    parsed.height = ReadWord(header + kDdsHeightField);
    if (parsed.width == 0 || parsed.height == 0 || parsed.width > kMaxDdsEdge || parsed.height > kMaxDdsEdge)
        return FailDds(name, "image size out of range");

    const DWORD caps2 = ReadWord(header + kCaps2Field);
    if (caps2 & kCaps2Volume) return FailDds(name, "volume textures are not supported");
    parsed.cube = (caps2 & kCaps2Cube) != 0;
    // DdsLevel finds a face by multiplying, which needs all six stored; a partial cube map would
    // shift the later ones.
    if (parsed.cube && ((caps2 & kCaps2AllFaces) != kCaps2AllFaces || parsed.width != parsed.height))
        return FailDds(name, "cube map without six square faces");

    const DWORD mipCount =
        ReadWord(header + kFlagsField) & kFlagMipCount ? ReadWord(header + kMipCountField) : 0;
    parsed.levels = mipCount == 0 ? 1 : mipCount;
    // Also keeps the shifts in ChainBytes short: an 8192 edge has 14 levels, while a count above
    // 32 would shift a UINT by its full width.
    if (parsed.levels > d3d8::FullChainLevels(parsed.width, parsed.height))
        return FailDds(name, "more mip levels than the image size allows");

    parsed.format = FormatOf(header + kPixelFormatField);
    const d3d8::tFormatInfo* format = d3d8::FindFormat(parsed.format);
    if (!format) return FailDds(name, "pixel format not supported");

    // Sizes are at most 8192 squared, so these products fit comfortably in size_t.
    parsed.faceBytes = ChainBytes(*format, parsed.width, parsed.height, parsed.levels);
    const size_t faces = parsed.cube ? 6 : 1;
    if (size - kMagicBytes - kHeaderBytes < parsed.faceBytes * faces)
        return FailDds(name, "pixel data is truncated");
    parsed.pixels = header + kHeaderBytes;
    *image = parsed;
    return true;
}

// Skips whole faces, then the levels before this one: face 2, level 1 lies at 2 * faceBytes plus
// the size of level 0. Neither number is checked, and the format must be one FindFormat knows, as
// after a successful ReadDds.
const BYTE* DdsLevel(const tDdsImage& image, UINT face, UINT level)
{
    const d3d8::tFormatInfo& format = *d3d8::FindFormat(image.format);
    return image.pixels + face * image.faceBytes + ChainBytes(format, image.width, image.height, level);
}
} // namespace platform::d3dx8
