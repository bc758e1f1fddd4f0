// Raw little-endian words of the geometry records, and the checks a loaded size must pass.
#pragma once

#include "quorblet/byte_stream.h"

#include <cmath>
#include <cstdint>

namespace COLLISION_BRUTE
{
inline int WriteFloats(cByteStream& stream, const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        stream.WriteFloat(values[i]);
    return 4 * count;
}

// Reads `count` floats; false when the stream ends first.
inline bool ReadFloats(cByteStream& stream, float* values, int count)
{
    if (stream.GetReadByteSize() < 4 * count) return false;
    for (int i = 0; i < count; ++i)
        values[i] = stream.ReadFloat();
    return stream.IsValid();
}

inline bool ReadWord(cByteStream& stream, uint32_t& value)
{
    if (stream.GetReadByteSize() < 4) return false;
    value = stream.ReadDWord();
    return stream.IsValid();
}

// A size a geometry may take: finite and not negative.
inline bool SoundSize(float value)
{
    return std::isfinite(value) && value >= 0.0f;
}
} // namespace COLLISION_BRUTE
