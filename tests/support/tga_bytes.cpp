/*
 * Turns pixels into the bytes of a TGA file. They are first put in stored order, then each becomes
 * a short byte string: a colour, a grey byte or a palette index. These strings follow the header,
 * identifier and colour map, either plain or run-length encoded. StoredPixel works out separately
 * what survives the reduced depth, so a test can compare a reader's result with it.
 */
#include "support/tga_bytes.h"

#include <algorithm>
#include <cstdint>

namespace test
{
namespace
{
bool ColorMapped(const TgaMode& mode)
{
    // The low three bits give the kind of image and bit 3 marks run-length encoding, so types 1
    // and 9 both match.
    return (mode.imageType & 7) == 1;
}

bool Grey(const TgaMode& mode)
{
    return (mode.imageType & 7) == 3;
}

void PutWord(std::string& out, int value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

// One colour in depth bits, little-endian.
std::string ColorBytes(unsigned pixel, int depth)
{
    const char b = static_cast<char>(pixel), g = static_cast<char>(pixel >> 8),
               r = static_cast<char>(pixel >> 16), a = static_cast<char>(pixel >> 24);
    if (depth == 32) return {b, g, r, a};
    if (depth == 24) return {b, g, r};
    if (depth == 8) return {b};
    // Keeps the top five bits of each channel, red highest. For 0xFFFF8000 red gives 31, green 16
    // and blue 0, which makes 0x7E00; the set top alpha bit adds 0x8000, and the bytes stored are
    // 00 FE.
    const int five = static_cast<int>((pixel >> 19 & 31) << 10 | (pixel >> 11 & 31) << 5 | (pixel >> 3 & 31));
    const int value = five | ((pixel >> 31) ? 0x8000 : 0);
    return {static_cast<char>(value), static_cast<char>(value >> 8)};
}

unsigned Widen5(unsigned five)
{
    // Repeats the top bits at the bottom so that the full range is reached: 31 becomes 255, 16
    // becomes 132 and 0 stays 0.
    return five << 3 | five >> 2;
}

// Pixels in the order the file stores them.
std::vector<unsigned> FileOrder(const std::vector<unsigned>& pixels, int width, int height, int descriptor)
{
    std::vector<unsigned> order;
    for (int r = 0; r < height; ++r)
    {
        const int row = descriptor & 0x20 ? r : height - 1 - r;
        for (int c = 0; c < width; ++c)
            order.push_back(
                pixels[static_cast<size_t>(row) * width + (descriptor & 0x10 ? width - 1 - c : c)]);
    }
    return order;
}

std::string RunLengthEncode(const std::vector<std::string>& values)
{
    std::string out;
    size_t i = 0;
    while (i < values.size())
    {
        size_t run = 1;
        while (i + run < values.size() && run < 128 && values[i + run] == values[i])
            ++run;
        if (run > 1)
        {
            // A repeat packet holds the count less one under the top bit: five equal values give
            // 0x84 and the value once.
            out += static_cast<char>(0x80 | (run - 1));
            out += values[i];
            i += run;
            continue;
        }
        // The value at i differs from its successor here, so at least one literal is certain. The
        // loop stops before a value that starts a run: A B C C gives the literal packet 01 A B,
        // then the repeat packet 81 C.
        size_t literal = 1;
        while (i + literal < values.size() && literal < 128 &&
               !(i + literal + 1 < values.size() && values[i + literal] == values[i + literal + 1]))
            ++literal;
        out += static_cast<char>(literal - 1);
        for (size_t k = 0; k < literal; ++k)
            out += values[i + k];
        i += literal;
    }
    return out;
}
} // namespace

std::string Describe(const TgaMode& mode)
{
    return "type " + std::to_string(mode.imageType) + ", depth " + std::to_string(mode.depth) +
           ", descriptor " + std::to_string(mode.descriptor);
}

unsigned StoredPixel(unsigned pixel, const TgaMode& mode)
{
    if (Grey(mode)) return 0xFF000000u | (pixel & 0xFF) * 0x010101u;
    switch (mode.depth)
    {
    case 32:
        return pixel;
    case 24:
        return 0xFF000000u | pixel;
    default:
    {
        // Only a 16-bit pixel whose descriptor declares alpha bits can come back transparent, and
        // only when its top alpha bit is clear. 15-bit pixels are always opaque.
        const bool alpha = mode.depth == 16 && (mode.descriptor & 0x0F) && !(pixel >> 31);
        return (alpha ? 0u : 0xFF000000u) | Widen5(pixel >> 19 & 31) << 16 | Widen5(pixel >> 11 & 31) << 8 |
               Widen5(pixel >> 3 & 31);
    }
    }
}

std::string EncodeTga(const std::vector<unsigned>& pixels, int width, int height, const TgaMode& mode,
                      const std::string& idText)
{
    std::vector<unsigned> palette;
    std::vector<std::string> values;
    for (unsigned pixel : FileOrder(pixels, width, height, mode.descriptor))
    {
        if (!ColorMapped(mode))
        {
            values.push_back(ColorBytes(pixel, Grey(mode) ? 8 : mode.depth));
            continue;
        }
        auto at = std::find(palette.begin(), palette.end(), pixel);
        // insert returns the new entry's position, so the index below is right for old and new
        // colours alike. It takes one byte, which limits an image to 256 different colours.
        if (at == palette.end()) at = palette.insert(palette.end(), pixel);
        values.push_back(std::string(1, static_cast<char>(at - palette.begin())));
    }
    std::string out;
    // The fixed header is 18 bytes. The identifier's length takes one byte, so the text may have
    // at most 255 characters. Without a colour map the palette is empty, and its length and entry
    // depth are written as zero.
    out += static_cast<char>(idText.size());
    out += static_cast<char>(ColorMapped(mode) ? 1 : 0);
    out += static_cast<char>(mode.imageType);
    PutWord(out, 0);
    PutWord(out, static_cast<int>(palette.size()));
    out += static_cast<char>(ColorMapped(mode) ? mode.depth : 0);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, width);
    PutWord(out, height);
    out += static_cast<char>(ColorMapped(mode) ? 8 : Grey(mode) ? 8 : mode.depth);
    out += static_cast<char>(mode.descriptor);
    out += idText;
    for (unsigned entry : palette)
        out += ColorBytes(entry, mode.depth);
    if (mode.imageType & 8) return out + RunLengthEncode(values);
    for (const std::string& value : values)
        out += value;
    return out;
}
} // namespace test
