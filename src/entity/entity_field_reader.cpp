// cFieldReader: bounded reads of a saved entity's fields.
#include "entity_field_reader.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"

// Checks saved values as they are read and turns damage into a logged 0 that callers can pass
// straight up. Bytes holds the bounds check, and the other reads are built on it, directly or
// through Int and Byte.
int cFieldReader::Fail(const char* why) const
{
    cDebugSystem::SendToLog(LOG_CHANNEL_RUNTIME, "LoadFields: '%s' field '%s': %s\n", m_szClass, m_szField,
                            why);
    return 0;
}

int cFieldReader::Bytes(void* destination, int count)
{
    if (count < 0 || count > Remaining()) return Fail("the save ends inside the field");
    return m_stream.Read(destination, count) ? 1 : Fail("the save ends inside the field");
}

int cFieldReader::Int(int32_t& value)
{
    return Bytes(&value, sizeof(value));
}

int cFieldReader::Byte(uint8_t& value)
{
    return Bytes(&value, sizeof(value));
}

int cFieldReader::Presence(bool& present)
{
    int32_t word = 0;
    if (!Int(word)) return 0;
    if (word != 0 && word != 1) return Fail("a presence word that is neither 0 nor 1");
    present = word == 1;
    return 1;
}

int cFieldReader::Text(std::string& text, bool& present)
{
    int32_t length = 0;
    if (!Int(length)) return 0;
    if (length < 0) return Fail("a negative string length");
    // The length counts the terminator: "abc" is saved as 4, an empty string as 1 and null as 0.
    present = length > 0;
    if (!present) return 1;
    // Tested before the resize, so a damaged length cannot ask for a huge allocation.
    if (length > Remaining()) return Fail("a string longer than the rest of the save");
    text.resize(size_t(length));
    if (!Bytes(text.data(), length)) return 0;
    if (text.back() != '\0') return Fail("a string without its terminator");
    if (text.find('\0') != size_t(length) - 1) return Fail("a string with a zero inside");
    text.pop_back();
    return 1;
}

int cFieldReader::Name(std::string& name, int maxBytes)
{
    name.clear();
    // The limit includes the terminator: with 128, a name has at most 127 characters.
    for (int i = 0; i < maxBytes; ++i)
    {
        uint8_t c = 0;
        if (!Byte(c)) return 0;
        if (c == 0) return 1;
        name.push_back(char(c));
    }
    return Fail("a name longer than its limit");
}

int cFieldReader::Count(int32_t& count)
{
    if (!Int(count)) return 0;
    // Multiplied in 64 bits, because a count of 600,000,000 would overflow 32 bits.
    if (count < 0 || int64_t(count) * 4 > Remaining()) return Fail("a count beyond the rest of the save");
    return 1;
}

int cFieldReader::Reference(int32_t& reference)
{
    if (!Int(reference)) return 0;
    return reference >= -1 ? 1 : Fail("a negative entity reference other than -1");
}
