// The 8-byte script instruction and the instruction pointer.
//
// An instruction is {u32 operand, u8 group, u8 operation, u16 unused}, little-endian, as compiled
// projects store it. The group picks the handler (0 system, 1 arithmetic, 2 comparison,
// 3 assignment, 4 slots, 5 built-in functions, 6 engine call; 7 and above stop). An instruction
// pointer is file << 22 | index; at or above the stop value 0xFFC00000 nothing runs.
#pragma once

#include "quorblet/script_types.h"

#include <cstdint>

struct tScrInstruction
{
    uint32_t operand = 0;
    uint8_t group = 0;
    uint8_t op = 0;
    uint16_t unused = 0;

    // Reads one instruction from its 8 stored bytes.
    static tScrInstruction FromBytes(const unsigned char* bytes)
    {
        tScrInstruction instruction;
        instruction.operand = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        instruction.group = bytes[4];
        instruction.op = bytes[5];
        instruction.unused = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
        return instruction;
    }
};

enum
{
    SCR_GROUP_SYS = 0,
    SCR_GROUP_MAT = 1,
    SCR_GROUP_BIN = 2,
    SCR_GROUP_ASS = 3,
    SCR_GROUP_SLT = 4,
    SCR_GROUP_FNC = 5,
    SCR_GROUP_EXT = 6,
};

// Value variants of the operation families: the offset of a variant from its family's number.
enum
{
    SCR_VAR_INT = 0,
    SCR_VAR_FLOAT = 1,
    SCR_VAR_FLOAT_INT = 2, // float left (or destination), int right
    SCR_VAR_INT_FLOAT = 3, // int left (or destination), float right, truncated
    SCR_VAR_STR = 4,
    SCR_VAR_VECT2 = 7,
    SCR_VAR_VECT3 = 8,
};

// Most source files a machine holds at once.
constexpr int kScrMaxFiles = 511;

constexpr uint32_t ScrIp(int file, int index)
{
    return static_cast<uint32_t>(file) << kScrIpFileShift | (static_cast<uint32_t>(index) & kScrIpIndexMask);
}
constexpr int ScrIpFile(uint32_t ip)
{
    return static_cast<int>(ip >> kScrIpFileShift);
}
constexpr int ScrIpIndex(uint32_t ip)
{
    return static_cast<int>(ip & kScrIpIndexMask);
}
