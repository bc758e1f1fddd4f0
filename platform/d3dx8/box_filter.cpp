// Separable: each destination row is first the weighted sum of the source rows under it, then
// each destination texel the weighted sum of that row's texels, so memory stays one source row.
#include "d3dx8/box_filter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform::d3dx8
{
namespace
{
struct tTap
{
    UINT index;
    float weight;
};

// For each destination index along one axis, the source indices its footprint overlaps and the
// share of the footprint each covers (the shares sum to 1).
std::vector<std::vector<tTap>> Footprints(UINT sourceSize, UINT destinationSize)
{
    std::vector<std::vector<tTap>> footprints(destinationSize);
    const double scale = double(sourceSize) / destinationSize;
    for (UINT i = 0; i < destinationSize; ++i)
    {
        const double start = i * scale, end = (i + 1) * scale;
        const UINT last = std::min(UINT(std::ceil(end)), sourceSize);
        for (UINT s = UINT(start); s < last; ++s)
        {
            const double overlap = std::min(end, s + 1.0) - std::max(start, double(s));
            if (overlap > 0.0) footprints[i].push_back({s, float(overlap / scale)});
        }
    }
    return footprints;
}

uint32_t Channel(uint32_t texel, int channel)
{
    return texel >> (8 * channel) & 0xFF;
}
} // namespace

tArgbImage BoxFilter(const tArgbImage& source, UINT width, UINT height)
{
    const auto columns = Footprints(source.width, width);
    const auto rows = Footprints(source.height, height);
    tArgbImage result{width, height, std::vector<uint32_t>(size_t(width) * height)};
    std::vector<std::array<float, 4>> blended(source.width);
    uint32_t* out = result.texels.data();
    for (const std::vector<tTap>& rowTaps : rows)
    {
        std::fill(blended.begin(), blended.end(), std::array<float, 4>{});
        for (const tTap& row : rowTaps)
        {
            const uint32_t* in = &source.texels[size_t(row.index) * source.width];
            for (UINT x = 0; x < source.width; ++x)
                for (int channel = 0; channel < 4; ++channel)
                    blended[x][channel] += row.weight * float(Channel(in[x], channel));
        }
        for (const std::vector<tTap>& columnTaps : columns)
        {
            uint32_t texel = 0;
            for (int channel = 0; channel < 4; ++channel)
            {
                float sum = 0.0f;
                for (const tTap& column : columnTaps)
                    sum += column.weight * blended[column.index][channel];
                texel |= uint32_t(std::clamp(std::lround(sum), 0l, 255l)) << (8 * channel);
            }
            *out++ = texel;
        }
    }
    return result;
}
} // namespace platform::d3dx8
