// Raw records of the particle solver's stream: little-endian 32-bit words and floats written
// with the stream's byte writes, so records stay byte-aligned. Readers check the bytes left
// (BytesLeft) before they read a record.
#pragma once

#include "quorblet/byte_stream.h"
#include "quorblet/log_channels.h"
#include "quorblet/phys_base.h"

#include <cstdint>

namespace particles
{
constexpr int kPhysChannel = LOG_CHANNEL_PHYS; // "PHYS"

constexpr int kWordBytes = 4;
constexpr int kVectBytes = 12;
constexpr int kMatBytes = 36;
constexpr int kForceBytes = 24;

inline int64_t BytesLeft(cByteStream& stream)
{
    return stream.GetReadByteSize();
}

inline void WriteVect(cStream& stream, const tVect3& v)
{
    stream.WriteFloat(v.x);
    stream.WriteFloat(v.y);
    stream.WriteFloat(v.z);
}
inline tVect3 ReadVect(cStream& stream)
{
    tVect3 v;
    v.x = stream.ReadFloat();
    v.y = stream.ReadFloat();
    v.z = stream.ReadFloat();
    return v;
}

// Row by row.
inline void WriteMat(cStream& stream, const m3x3& m)
{
    for (int row = 0; row < 3; ++row)
        WriteVect(stream, m.Row(row));
}
inline m3x3 ReadMat(cStream& stream)
{
    m3x3 m;
    for (int row = 0; row < 3; ++row)
        m.SetRow(row, ReadVect(stream));
    return m;
}

// The force, then its point of application.
inline void WriteForce(cStream& stream, const tPhysForce& force)
{
    WriteVect(stream, force.force);
    WriteVect(stream, force.point);
}
inline tPhysForce ReadForce(cStream& stream)
{
    tPhysForce force;
    force.force = ReadVect(stream);
    force.point = ReadVect(stream);
    return force;
}
} // namespace particles
