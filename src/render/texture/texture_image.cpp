// The pixel helpers of cTexture: packing into device formats, resizing, the average colour of a
// rectangle and the luminance perturbation map. Pixels are A8R8G8B8 words, rows top first.
#include "quorblet/texture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
int Channel(unsigned pixel, int shift)
{
    return static_cast<int>(pixel >> shift & 0xFF);
}

// a moved toward b by the 16.16 weight w, channel by channel.
unsigned Blend(unsigned a, unsigned b, int w)
{
    unsigned out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int from = Channel(a, shift);
        const int value = from + ((Channel(b, shift) - from) * w >> 16);
        out |= static_cast<unsigned>(value & 0xFF) << shift;
    }
    return out;
}

// Where one destination column (or row) samples the source: a span that is averaged, or two
// neighbours blended by a 16.16 weight (weight 0: the first one alone).
struct tAxisSample
{
    int first, end; // span of the first sample, end excluded
    int second;     // the neighbour of a growing axis
    int weight;
};

// Shrinking: spans of 16.16 steps. Growing: positions spread so the last lands on the last pixel.
std::vector<tAxisSample> SampleAxis(int source, int destination)
{
    std::vector<tAxisSample> samples(static_cast<size_t>(destination));
    if (destination <= source)
    {
        const int64_t step = (static_cast<int64_t>(source) << 16) / destination;
        for (int k = 0; k < destination; ++k)
        {
            const int first = static_cast<int>(k * step >> 16);
            const int end = static_cast<int>((k * step + step) >> 16);
            samples[k] = {first, std::max(end, first + 1), first, 0};
        }
        return samples;
    }
    const int64_t step = ((static_cast<int64_t>(source) << 16) - 65536) / (destination - 1);
    for (int k = 0; k < destination; ++k)
    {
        const int64_t position = k * step;
        const int first = static_cast<int>(position >> 16);
        samples[k] = {first, first + 1, std::min(first + 1, source - 1), static_cast<int>(position & 0xFFFF)};
    }
    return samples;
}

// Channel averages over the columns [x0, x1) of the rows [y0, y1), truncated.
unsigned Average(const unsigned* pixels, int pitch, int x0, int x1, int y0, int y1)
{
    if (x1 <= x0 || y1 <= y0) return 0;
    unsigned sum[4] = {};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 4; ++c)
                sum[c] += static_cast<unsigned>(Channel(pixels[static_cast<size_t>(y) * pitch + x], c * 8));
    const unsigned count = static_cast<unsigned>((x1 - x0) * (y1 - y0));
    unsigned out = 0;
    for (int c = 0; c < 4; ++c)
        out |= (sum[c] / count & 0xFF) << (c * 8);
    return out;
}
} // namespace

void cTexture::Convert(const unsigned* source, unsigned char* destination, int pitch, int width, int height,
                       int xBits, int aBits, int rBits, int gBits, int bBits)
{
    int bytes = (xBits + aBits + rBits + gBits + bBits) / 8;
    if (bytes == 3) bytes = 4;
    auto pack = [](unsigned pixel, int shift, int bits)
    { return static_cast<uint64_t>(Channel(pixel, shift) >> (8 - bits)); };
    for (int y = 0; y < height; ++y, source += width, destination += pitch)
    {
        unsigned char* out = destination;
        for (int x = 0; x < width; ++x)
        {
            const unsigned pixel = source[x];
            const uint64_t value = pack(pixel, 0, bBits) | pack(pixel, 8, gBits) << bBits |
                                   pack(pixel, 16, rBits) << (bBits + gBits) |
                                   pack(pixel, 24, aBits) << (bBits + gBits + rBits);
            for (int b = 0; b < bytes; ++b)
                *out++ = static_cast<unsigned char>(value >> (8 * b));
        }
    }
}

void cTexture::Resize(const unsigned* source, unsigned* destination, int sourceWidth, int sourceHeight,
                      int destinationWidth, int destinationHeight)
{
    if (destinationWidth <= 0 || destinationHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
    if (sourceWidth == destinationWidth && sourceHeight == destinationHeight) return;
    const std::vector<tAxisSample> columns = SampleAxis(sourceWidth, destinationWidth);
    const std::vector<tAxisSample> rows = SampleAxis(sourceHeight, destinationHeight);
    for (const tAxisSample& row : rows)
    {
        for (const tAxisSample& column : columns)
        {
            // A column of the sample blended downward first, then the two columns across.
            auto down = [&](int x0, int x1)
            {
                const unsigned top = Average(source, sourceWidth, x0, x1, row.first, row.end);
                if (!row.weight) return top;
                return Blend(top, Average(source, sourceWidth, x0, x1, row.second, row.second + 1),
                             row.weight);
            };
            const unsigned left = down(column.first, column.end);
            *destination++ =
                column.weight ? Blend(left, down(column.second, column.second + 1), column.weight) : left;
        }
    }
}

unsigned cTexture::GetRectColor(const tRenderRect<int>& rect, const unsigned* pixels, int pitch, int unused)
{
    return Average(pixels, pitch, rect.left, rect.right, rect.top, rect.bottom);
}

void cTexture::GenLumPerturbanceMap(const unsigned* source, unsigned* destination, int width, int height)
{
    for (int y = 0; y < height; ++y)
    {
        const unsigned* row = source + static_cast<size_t>(y) * width;
        const unsigned* below = source + static_cast<size_t>((y + 1) % height) * width;
        for (int x = 0; x < width; ++x)
        {
            const int c = Channel(row[x], 16);
            const int du = c - Channel(row[(x + 1) % width], 16);
            const int dv = Channel(below[x], 16) - c;
            *destination++ =
                static_cast<unsigned>(du & 0xFF) << 16 | static_cast<unsigned>(dv & 0xFF) << 8 | row[x] >> 24;
        }
    }
}
