// The checked cursor over one chunk body of a map file, with the counts the level's chunks give.
#pragma once

#include "io/byte_cursor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class cChunkReader : public io::cByteCursor
{
public:
    using cByteCursor::cByteCursor;

    // A count that must be 0 or more and whose records of recordSize bytes fit in what is left.
    bool ReadCount(int32_t& count, size_t recordSize, const char* what)
    {
        if (!Read(count, what)) return false;
        if (count < 0 || (recordSize && static_cast<size_t>(count) > Left() / recordSize))
        {
            Fail(std::string("bad ") + what + " count " + std::to_string(count));
            return false;
        }
        return true;
    }
    // A count, then that many records.
    template <class T> bool ReadCounted(std::vector<T>& out, const char* what)
    {
        int32_t count = 0;
        return ReadCount(count, sizeof(T), what) && ReadArray(out, static_cast<size_t>(count), what);
    }
};
