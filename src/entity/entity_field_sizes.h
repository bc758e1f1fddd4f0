// The byte size of one element of the plain field codes (0 for the codes with a format of their own).
#pragma once

#include "quorblet/entity_fields.h"

inline int PlainFieldSize(const tEntityVar& var)
{
    switch (var.type)
    {
    case EV_BYTE:
    case EV_CHAR:
    case EV_BOOL8:
        return 1;
    case EV_WORD:
    case EV_SHORT:
        return 2;
    case EV_DWORD:
    case EV_INT:
    case EV_FLOAT:
    case EV_BOOL32:
    case EV_SCRIPT_INDEX:
        return 4;
    case EV_INT64:
    case EV_DOUBLE:
        return 8;
    case EV_VECT3:
        return 12;
    case EV_M3X3:
        return 36;
    case EV_M4X4:
        return 64;
    case EV_STRUCT:
        return var.ElementSize();
    default:
        return 0;
    }
}

// The member a record describes.
inline void* FieldAddress(void* object, const tEntityVar& var)
{
    return var.IsAbsolute() ? reinterpret_cast<void*>(var.offset) : static_cast<char*>(object) + var.offset;
}

// The int32 saved for the absence or presence of a pointed-to value.
constexpr int32_t kFieldAbsent = 0;
constexpr int32_t kFieldPresent = 1;
