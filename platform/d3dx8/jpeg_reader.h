// JPEG files held in memory, decoded by libjpeg-turbo: baseline and progressive, grey or colour.
// The frame size is checked before any pixel memory is taken, and any warning the decoder
// raises (truncated or corrupt data) fails the file rather than yielding a partly grey image.
#pragma once

#include "d3dx8/pixel_codec.h"

#include <cstddef>

namespace platform::d3dx8
{
// True when the data starts with the JPEG start-of-image marker.
bool IsJpeg(const BYTE* data, size_t size);

// The image with opaque texels; false after a line on channel 0 naming the file when the data
// is no JPEG this reader decodes.
bool ReadJpeg(const BYTE* data, size_t size, const char* name, tArgbImage* image);
// The size from the headers alone (no pixels decoded, none taken), refused as ReadJpeg would.
bool ReadJpegSize(const BYTE* data, size_t size, const char* name, UINT* width, UINT* height);
} // namespace platform::d3dx8
