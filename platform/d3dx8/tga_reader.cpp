// The TGA decoder. A TGA file is outside data: the header is checked field by field against the
// bytes that follow before the pixel buffer is allocated, and every read of pixel data, colour
// map or run-length packet stays within the file.
#include "d3dx8/tga_reader.h"

#include "quorblet/debug_system.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace platform::d3dx8
{
namespace
{
// The 18-byte header: ID length, colour-map type, image type, colour-map first entry, length and
// entry size, x and y origin, width, height, pixel depth, descriptor.
constexpr size_t kHeaderBytes = 18;

enum
{
    TGA_COLOR_MAPPED = 1,
    TGA_TRUE_COLOR = 2,
    TGA_GREY = 3,
    TGA_RLE_FLAG = 8,
};

enum
{
    TGA_ORIGIN_RIGHT = 0x10,
    TGA_ORIGIN_TOP = 0x20,
    TGA_ALPHA_BITS = 0x0F,
};

// Longest run a packet can describe, and the fewest bytes it takes: a count byte and one value.
constexpr int64_t kMaxRun = 128;

struct tTgaHeader
{
    int idLength;
    int colorMapType;
    int imageType;
    int mapFirst;
    int mapLength;
    int mapEntryBits;
    int width;
    int height;
    int depth;
    int descriptor;
};

int Word(const unsigned char* at)
{
    return at[0] | at[1] << 8;
}

tTgaHeader ParseHeader(const unsigned char* data)
{
    return {data[0], data[1],         data[2],         Word(data + 3), Word(data + 5),
            data[7], Word(data + 12), Word(data + 14), data[16],       data[17]};
}

// A 15- or 16-bit X1R5G5B5 value widened to 8 bits per channel.
unsigned From16(int value, bool withAlpha)
{
    auto widen = [](int five) { return static_cast<unsigned>(five << 3 | five >> 2); };
    const unsigned alpha = withAlpha && !(value & 0x8000) ? 0u : 0xFFu;
    return alpha << 24 | widen(value >> 10 & 31) << 16 | widen(value >> 5 & 31) << 8 | widen(value & 31);
}

// One stored value (a colour, a grey level or a colour-map entry) of the given bit depth.
unsigned ColorOf(const unsigned char* at, int bits, bool alpha16)
{
    switch (bits)
    {
    case 8:
        return 0xFF000000u | at[0] * 0x010101u;
    case 15:
        return From16(Word(at), false);
    case 16:
        return From16(Word(at), alpha16);
    case 24:
        return 0xFF000000u | at[2] << 16 | at[1] << 8 | at[0];
    default:
        return static_cast<unsigned>(at[3]) << 24 | at[2] << 16 | at[1] << 8 | at[0];
    }
}

int BytesOf(int bits)
{
    return (bits + 7) / 8;
}

// Turns one stored value into a pixel: a colour of its own, or an entry of the colour map.
class cPixelSource
{
public:
    cPixelSource(const tTgaHeader& header, const unsigned char* map) : m_header(header), m_pMap(map) {}

    // False for an index outside the colour map.
    bool Pixel(const unsigned char* at, unsigned& out) const
    {
        const bool alpha16 = (m_header.descriptor & TGA_ALPHA_BITS) != 0;
        if (!m_pMap)
        {
            out = ColorOf(at, m_header.depth, alpha16);
            return true;
        }
        const int entry = (m_header.depth == 8 ? at[0] : Word(at)) - m_header.mapFirst;
        if (entry < 0 || entry >= m_header.mapLength) return false;
        out = ColorOf(m_pMap + static_cast<size_t>(entry) * BytesOf(m_header.mapEntryBits),
                      m_header.mapEntryBits, alpha16);
        return true;
    }

private:
    const tTgaHeader& m_header;
    const unsigned char* m_pMap;
};

const char* CheckDepth(const tTgaHeader& header, int kind)
{
    if (kind == TGA_COLOR_MAPPED)
    {
        if (header.colorMapType != 1) return "colour-mapped image without a colour map";
        if (header.depth != 8 && header.depth != 16) return "colour-map index of unsupported depth";
        const int entry = header.mapEntryBits;
        if (entry != 15 && entry != 16 && entry != 24 && entry != 32)
            return "colour map of unsupported depth";
        if (header.mapLength == 0) return "empty colour map";
        return nullptr;
    }
    if (kind == TGA_GREY) return header.depth == 8 ? nullptr : "grey image of unsupported depth";
    const int depth = header.depth;
    return depth == 15 || depth == 16 || depth == 24 || depth == 32 ? nullptr : "";
}

// Size of the colour map in bytes (0 when there is none or it is not used).
size_t MapBytes(const tTgaHeader& header)
{
    if (header.colorMapType != 1) return 0;
    return static_cast<size_t>(header.mapLength) * BytesOf(header.mapEntryBits);
}

bool DecodePlain(const unsigned char* at, const unsigned char* end, const cPixelSource& source, int bytes,
                 unsigned* pixels, int64_t count)
{
    if (end - at < count * bytes) return false;
    for (int64_t i = 0; i < count; ++i, at += bytes)
        if (!source.Pixel(at, pixels[i])) return false;
    return true;
}

// Packets: a count byte (bit 7 a run of one value, else literal values), then the values. A
// packet that reaches past the image or the data fails the image.
bool DecodeRle(const unsigned char* at, const unsigned char* end, const cPixelSource& source, int bytes,
               unsigned* pixels, int64_t count)
{
    int64_t done = 0;
    while (done < count)
    {
        if (at >= end) return false;
        const int packet = *at++;
        const int64_t length = (packet & 0x7F) + 1;
        if (length > count - done) return false;
        if (packet & 0x80)
        {
            unsigned value;
            if (end - at < bytes || !source.Pixel(at, value)) return false;
            at += bytes;
            std::fill_n(pixels + done, length, value);
        }
        else
        {
            if (!DecodePlain(at, end, source, bytes, pixels + done, length)) return false;
            at += length * bytes;
        }
        done += length;
    }
    return true;
}

// From file order to rows top first, left to right.
void Reorient(unsigned* pixels, int width, int height, int descriptor)
{
    if (!(descriptor & TGA_ORIGIN_TOP))
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(pixels + static_cast<size_t>(top) * width,
                             pixels + static_cast<size_t>(top + 1) * width,
                             pixels + static_cast<size_t>(bottom) * width);
    if (descriptor & TGA_ORIGIN_RIGHT)
        for (int row = 0; row < height; ++row)
            std::reverse(pixels + static_cast<size_t>(row) * width,
                         pixels + static_cast<size_t>(row + 1) * width);
}

bool Fail(const char* name, const char* why)
{
    cDebugSystem::SendToLog(0, "%s - %s\n", name, why);
    return false;
}

// Everything that can be known before allocating: kind, depths, sizes against the data.
bool CheckHeader(const tTgaHeader& header, size_t size, const char* name)
{
    const int kind = header.imageType & ~TGA_RLE_FLAG;
    if (kind != TGA_COLOR_MAPPED && kind != TGA_TRUE_COLOR && kind != TGA_GREY)
        return Fail(name, "unsupported image type");
    if (header.colorMapType > 1) return Fail(name, "unknown colour-map type");
    if (const char* why = CheckDepth(header, kind))
    {
        if (*why) return Fail(name, why);
        cDebugSystem::SendToLog(0, "%s - invalid format use 24bit or 32bit targa instead of %dbit\n", name,
                                static_cast<signed char>(header.depth));
        return false;
    }
    if (header.width == 0 || header.height == 0) return Fail(name, "empty image");
    const int64_t count = static_cast<int64_t>(header.width) * header.height;
    if (count > INT_MAX / 4) return Fail(name, "image too large");
    const size_t prefix = kHeaderBytes + header.idLength + MapBytes(header);
    if (size < prefix) return Fail(name, "truncated header, image ID or colour map");
    const int64_t available = static_cast<int64_t>(size - prefix);
    const int64_t bytes = BytesOf(header.depth);
    // A run packet yields at most kMaxRun pixels from 1 + bytes bytes.
    const int64_t needed =
        header.imageType & TGA_RLE_FLAG ? (count + kMaxRun - 1) / kMaxRun * (1 + bytes) : count * bytes;
    if (available < needed) return Fail(name, "truncated pixel data");
    return true;
}
} // namespace

bool TgaHasAlpha(const unsigned char* data, size_t size)
{
    if (size < kHeaderBytes) return false;
    const tTgaHeader header = ParseHeader(data);
    const int bits =
        (header.imageType & ~TGA_RLE_FLAG) == TGA_COLOR_MAPPED ? header.mapEntryBits : header.depth;
    return bits == 32 || (bits == 16 && (header.descriptor & TGA_ALPHA_BITS) != 0);
}

unsigned* DecodeTga(const unsigned char* data, size_t size, const char* name, int* width, int* height)
{
    if (!name) name = "";
    if (size < kHeaderBytes)
    {
        Fail(name, "truncated header");
        return nullptr;
    }
    const tTgaHeader header = ParseHeader(data);
    if (!CheckHeader(header, size, name)) return nullptr;

    const unsigned char* map = data + kHeaderBytes + header.idLength;
    const int kind = header.imageType & ~TGA_RLE_FLAG;
    const cPixelSource source(header, kind == TGA_COLOR_MAPPED ? map : nullptr);
    const unsigned char* at = map + MapBytes(header);
    const unsigned char* end = data + size;
    const int64_t count = static_cast<int64_t>(header.width) * header.height;
    auto* pixels = static_cast<unsigned*>(cDebugSystem::SafeMalloc(static_cast<int>(count * 4)));
    const int bytes = BytesOf(header.depth);
    const bool decoded = header.imageType & TGA_RLE_FLAG ? DecodeRle(at, end, source, bytes, pixels, count)
                                                         : DecodePlain(at, end, source, bytes, pixels, count);
    if (!decoded)
    {
        cDebugSystem::SafeFree(pixels);
        Fail(name, "truncated or damaged pixel data");
        return nullptr;
    }
    Reorient(pixels, header.width, header.height, header.descriptor);
    *width = header.width;
    *height = header.height;
    return pixels;
}
} // namespace platform::d3dx8
