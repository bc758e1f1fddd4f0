// Numbers shared by every part of the script system at the engine boundary: type codes, core
// function ids, the instruction pointer's stop value and the log channels the scripts report on.
#pragma once

#include "quorblet/log_channels.h"

#include <cstdint>

// 32-bit type codes of the script language. Codes up to kScrTypeLastClass are class indices.
enum : int
{
    SCR_TYPE_ANY_CLASS = 0x7FFFFF71,
    SCR_TYPE_OBJECT = 0x7FFFFFD5,
    SCR_TYPE_SHORT = 0x7FFFFFD7, // 16-bit integer of engine members
    SCR_TYPE_VOID = 0x7FFFFFD8,
    SCR_TYPE_VECT3 = 0x7FFFFFDB,
    SCR_TYPE_VECT2 = 0x7FFFFFDC,
    SCR_TYPE_BOOL = 0x7FFFFFDD,
    SCR_TYPE_STRING = 0x7FFFFFE7,
    SCR_TYPE_CHAR = 0x7FFFFFE8,
    SCR_TYPE_FLOAT = 0x7FFFFFE9,
    SCR_TYPE_INT = 0x7FFFFFEA,
};
constexpr int kScrTypeLastClass = 0x7FFFFF6E;

// Positions of cBaseClass's exported functions in every script class's core function table.
enum
{
    CORE_UPDATE = 0,
    CORE_DRAW = 1,
    CORE_BEGIN = 2,
    CORE_END = 3,
    CORE_PAUSE = 4,
    CORE_INIT = 5,
    CORE_SPAWN = 6,
    CORE_PRECACHE = 7,
    CORE_WAIT_FOR_TARGET = 8,
    CORE_FUNCTION_COUNT = 9,
};

// Instruction pointer: file << 22 | index. At or above the stop value nothing runs.
constexpr uint32_t kScrStopIp = 0xFFC00000u;
constexpr int kScrIpFileShift = 22;
constexpr uint32_t kScrIpIndexMask = (1u << kScrIpFileShift) - 1;

constexpr int kScriptChannel = LOG_CHANNEL_SCRIPT;   // "SCRIPT"
constexpr int kScriptDevChannel = LOG_CHANNEL_DEV2;  // developer channel of the script-variable walk
constexpr int kUnknownChannel = LOG_CHANNEL_GENERAL; // prints as "UNKNOWN"

// Engine functions receive at most this many parameter words from a script.
constexpr int kScrMaxCallWords = 9;

// Words a value of the type occupies on the script stacks; -1 for class and unknown codes.
constexpr int ScrTypeWords(int type)
{
    switch (type)
    {
    case SCR_TYPE_VOID:
        return 0;
    case SCR_TYPE_VECT3:
        return 3;
    case SCR_TYPE_VECT2:
        return 2;
    case SCR_TYPE_OBJECT:
    case SCR_TYPE_SHORT:
    case SCR_TYPE_BOOL:
    case SCR_TYPE_STRING:
    case SCR_TYPE_CHAR:
    case SCR_TYPE_FLOAT:
    case SCR_TYPE_INT:
        return 1;
    default:
        return -1;
    }
}
