// Stream records of the rigid solver, written once as a field list (a Fields function calling the
// visitor for each field in record order) and used three ways: to write the record, to check a
// stored one before anything is changed, and to read it. Values move as raw little-endian bytes.
#pragma once

#include "quorblet/byte_stream.h"
#include "quorblet/debug_system.h"

#include <cmath>
#include <cstdint>

namespace PHYSICS
{
constexpr int PHYS_LOG_CHANNEL = LOG_CHANNEL_PHYS;

// What a stored float may hold: anything (unused padding), any number but NaN, or only finite
// numbers.
enum class eValueRule
{
    Any,
    NotNaN,
    Finite,
};

class cPhysRecordVisitor
{
public:
    virtual ~cPhysRecordVisitor() = default;
    virtual void Int(int32_t& value) = 0;
    virtual void Floats(float* values, int count, eValueRule rule) = 0;
    // A zero-terminated text of at most capacity - 1 characters.
    virtual void Text(char* text, int capacity) = 0;

    void Word(uint32_t& value)
    {
        int32_t v = static_cast<int32_t>(value);
        Int(v);
        value = static_cast<uint32_t>(v);
    }
    void Float(float& value, eValueRule rule) { Floats(&value, 1, rule); }
    int Bytes() const { return m_nBytes; }

protected:
    int m_nBytes = 0;
};

class cPhysRecordWriter final : public cPhysRecordVisitor
{
public:
    explicit cPhysRecordWriter(cByteStream& stream) : m_stream(stream) {}
    void Int(int32_t& value) override { Put(&value, 4); }
    void Floats(float* values, int count, eValueRule) override { Put(values, 4 * count); }
    void Text(char* text, int capacity) override;

private:
    void Put(const void* data, int count);
    cByteStream& m_stream;
};

// Reads the record into the fields; with `checkOnly` it reads into scratch values instead and
// reports whether the whole record is present and every value allowed.
class cPhysRecordReader final : public cPhysRecordVisitor
{
public:
    cPhysRecordReader(cByteStream& stream, bool checkOnly) : m_stream(stream), m_bCheckOnly(checkOnly) {}
    void Int(int32_t& value) override;
    void Floats(float* values, int count, eValueRule rule) override;
    void Text(char* text, int capacity) override;
    bool Ok() const { return m_bOk; }

private:
    bool Take(void* destination, int count);
    cByteStream& m_stream;
    bool m_bCheckOnly;
    bool m_bOk = true;
};

// Checks the whole record first and reads it only when it is sound, so that a short or damaged
// record changes nothing: returns the record's size, or 0 with a message on the physics channel
// and the stream where it was.
// A 3 x 4 matrix: three finite entries and an unused one per row.
inline void RecordRows(cPhysRecordVisitor& record, float* m)
{
    for (int i = 0; i < 3; ++i)
    {
        record.Floats(m + 4 * i, 3, eValueRule::Finite);
        record.Float(m[4 * i + 3], eValueRule::Any);
    }
}

template <class tFields> int LoadRecord(cByteStream& stream, const char* what, tFields fields)
{
    const uint32_t start = stream.GetCurPos();
    cPhysRecordReader check(stream, true);
    fields(check);
    stream.SetCurPos(start);
    if (!check.Ok())
    {
        cDebugSystem::SendToLog(PHYS_LOG_CHANNEL, "Damaged %s record at byte %u\n", what, (start + 7) / 8);
        return 0;
    }
    cPhysRecordReader read(stream, false);
    fields(read);
    return read.Bytes();
}

template <class tFields> int SaveRecord(cByteStream& stream, tFields fields)
{
    cPhysRecordWriter write(stream);
    fields(write);
    return write.Bytes();
}
} // namespace PHYSICS
