// The record writer and the checking reader of the rigid solver's streams.
#include "physics/rigid/phys_record.h"

#include <cstring>

namespace PHYSICS
{
void cPhysRecordWriter::Put(const void* data, int count)
{
    m_stream.InternalWrite(count, data);
    m_nBytes += count;
}

void cPhysRecordWriter::Text(char* text, int capacity)
{
    Put(text, static_cast<int>(strnlen(text, capacity - 1)));
    const char zero = 0;
    Put(&zero, 1);
}

bool cPhysRecordReader::Take(void* destination, int count)
{
    // Check, then use: a read that cannot be satisfied never reaches the stream.
    if (!m_bOk || m_stream.GetReadByteSize() < count)
    {
        m_bOk = false;
        return false;
    }
    m_stream.InternalRead(count, destination);
    m_nBytes += count;
    return true;
}

void cPhysRecordReader::Int(int32_t& value)
{
    int32_t v;
    if (Take(&v, 4) && !m_bCheckOnly) value = v;
}

void cPhysRecordReader::Floats(float* values, int count, eValueRule rule)
{
    for (int i = 0; i < count; ++i)
    {
        float v;
        if (!Take(&v, 4)) return;
        const bool allowed =
            rule == eValueRule::Any || (rule == eValueRule::Finite ? std::isfinite(v) : !std::isnan(v));
        if (!allowed) m_bOk = false;
        if (!m_bCheckOnly) values[i] = v;
    }
}

void cPhysRecordReader::Text(char* text, int capacity)
{
    // Up to and with the zero byte; characters past the capacity are skipped.
    int length = 0;
    for (;;)
    {
        char c;
        if (!Take(&c, 1)) return;
        if (c == 0) break;
        if (length < capacity - 1 && !m_bCheckOnly) text[length] = c;
        ++length;
    }
    if (!m_bCheckOnly) text[length < capacity - 1 ? length : capacity - 1] = 0;
}
} // namespace PHYSICS
