// cFieldReader: the checked reads of LoadFields. Every read stays inside the stream; a damaged
// value logs the class and the field and makes the load fail.
#pragma once

#include "quorblet/byte_stream.h"
#include "quorblet/entity_fields.h"

#include <cstdint>
#include <string>

class cFieldReader
{
public:
    cFieldReader(cByteStream& stream, const char* className) : m_stream(stream), m_szClass(className) {}

    void SetField(const tEntityVar& var) { SetField(var.name); }
    void SetField(const char* name) { m_szField = name ? name : "?"; }
    // Logs "LoadFields: '<class>' field '<field>': <why>" and returns 0.
    int Fail(const char* why) const;

    int Bytes(void* destination, int count);
    int Int(int32_t& value);
    int Byte(uint8_t& value);
    // The presence word: 1 present, 0 absent, anything else damaged.
    int Presence(bool& present);
    // An int32 length with the terminator, then the bytes; 0 for null (which gives null).
    int Text(std::string& text, bool& present);
    // A zero-terminated name of at most maxBytes bytes with the terminator.
    int Name(std::string& name, int maxBytes);
    // A count of int32 values that the rest of the stream can hold.
    int Count(int32_t& count);
    // An entity reference: -1 none, else a number in the reference list (checked at relink).
    int Reference(int32_t& reference);

    cByteStream& Stream() { return m_stream; }

private:
    int64_t Remaining() const { return int64_t(m_stream.GetSize()) - int64_t(m_stream.GetPos()); }

    cByteStream& m_stream;
    const char* m_szClass;
    const char* m_szField = "?";
};
