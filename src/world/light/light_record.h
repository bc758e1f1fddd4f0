// Little-endian fields of the light block at fixed offsets. Callers check the record's size
// before they read or write, so these never see a short buffer.
#pragma once

#include "quorblet/render_color.h"
#include "quorblet/vector.h"

#include <cstring>

namespace light_record
{
template <class T> T Get(const unsigned char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T> void Put(unsigned char* at, const T& value)
{
    std::memcpy(at, &value, sizeof value);
}

inline tVect3 GetVect(const unsigned char* at)
{
    return {Get<float>(at), Get<float>(at + 4), Get<float>(at + 8)};
}

inline void PutVect(unsigned char* at, const tVect3& v)
{
    Put(at, v.x);
    Put(at + 4, v.y);
    Put(at + 8, v.z);
}

inline tColor GetColor(const unsigned char* at)
{
    return {Get<float>(at), Get<float>(at + 4), Get<float>(at + 8), Get<float>(at + 12)};
}

inline void PutColor(unsigned char* at, const tColor& c)
{
    Put(at, c.r);
    Put(at + 4, c.g);
    Put(at + 8, c.b);
    Put(at + 12, c.a);
}
} // namespace light_record
