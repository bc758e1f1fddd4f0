// Reading and writing the fields of the joint records: little-endian 32-bit words. A read that
// finds the stream short, or a float that is not finite, fails and leaves the field alone.
#pragma once

#include "quorblet/byte_stream.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace phys_record
{
inline void Put(cByteStream& s, float v)
{
    s.WriteFloat(v);
}
inline void Put(cByteStream& s, int32_t v)
{
    s.WriteInt32(v);
}
inline void Put(cByteStream& s, const tVect3& v)
{
    for (float c : {v.x, v.y, v.z})
        s.WriteFloat(c);
}

inline bool Get(cByteStream& s, int32_t& v)
{
    return s.InternalRead(sizeof(v), &v) != 0;
}
inline bool Get(cByteStream& s, float& v)
{
    float read;
    if (!s.InternalRead(sizeof(read), &read) || !std::isfinite(read)) return false;
    v = read;
    return true;
}
inline bool Get(cByteStream& s, tVect3& v)
{
    tVect3 read;
    if (!Get(s, read.x) || !Get(s, read.y) || !Get(s, read.z)) return false;
    v = read;
    return true;
}
} // namespace phys_record
