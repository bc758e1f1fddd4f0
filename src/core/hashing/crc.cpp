// CRC-16/CCITT-FALSE through a 256-entry table built at compile time.
#include "quorblet/crc.h"

#include <array>

namespace
{
constexpr unsigned short kPolynomial = 0x1021;

// Entry i: i in the high byte, divided by the polynomial over eight shifts.
constexpr std::array<unsigned short, 256> MakeTable()
{
    std::array<unsigned short, 256> table{};
    for (unsigned int i = 0; i < 256; ++i)
    {
        unsigned int value = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x8000) ? (value << 1) ^ kPolynomial : value << 1;
        table[i] = static_cast<unsigned short>(value);
    }
    return table;
}

constexpr std::array<unsigned short, 256> kTable = MakeTable();
} // namespace

unsigned short CRC_Byte(unsigned short crc, unsigned char byte)
{
    return static_cast<unsigned short>((crc << 8) ^ kTable[((crc >> 8) ^ byte) & 0xFF]);
}

unsigned short CRC_Block(const void* data, int length)
{
    unsigned short crc = CRC_INITIAL_VALUE;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < length; ++i)
        crc = CRC_Byte(crc, bytes[i]);
    return crc;
}
