// The terrain chunks' checked reader and the writers' byte appenders.
#pragma once

#include "io/byte_cursor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class cTerChunkReader : public io::cByteCursor
{
public:
    using cByteCursor::cByteCursor;

    // Fails with the reason; false, so that a check can return it.
    bool Refuse(const std::string& reason)
    {
        Fail(reason);
        return false;
    }
};

// Appends the bytes of plain values to a chunk body.
template <class T> void TerPut(std::vector<uint8_t>& out, const T& value)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}
template <class T> void TerPutArray(std::vector<uint8_t>& out, const T* values, size_t count)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(values);
    out.insert(out.end(), bytes, bytes + count * sizeof(T));
}
