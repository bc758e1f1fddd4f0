// Resizing by a box filter: each destination texel is the area-weighted mean of the source
// texels its footprint covers, so halving a side averages exact pairs and odd sides share the
// middle texel between neighbours.
#pragma once

#include "d3dx8/pixel_codec.h"

namespace platform::d3dx8
{
// The image resampled to width x height (both at least 1); channels are filtered separately.
tArgbImage BoxFilter(const tArgbImage& source, UINT width, UINT height);
} // namespace platform::d3dx8
