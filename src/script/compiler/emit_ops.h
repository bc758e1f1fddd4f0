// Small type helpers shared by the parts of the code emitter.
#pragma once

#include "quorblet/script_instruction.h"
#include "quorblet/script_types.h"
#include "script/compiler/compiler_types.h"
#include "script/compiler/gl_def.h"
#include "script/compiler/tree_node.h"
#include "script/instruction_set.h"

namespace emit
{
inline bool IsIntLike(int type)
{
    return type == SCR_TYPE_INT || type == SCR_TYPE_BOOL || type == SCR_TYPE_CHAR || type == SCR_TYPE_SHORT;
}

// The variant a value of this type loads with; -1 for types without a one-word-family load.
inline int TypeVariant(int type)
{
    if (IsIntLike(type)) return SCR_VAR_INT;
    switch (type)
    {
    case SCR_TYPE_FLOAT:
        return SCR_VAR_FLOAT;
    case SCR_TYPE_STRING:
        return SCR_VAR_STR;
    case SCR_TYPE_VECT2:
        return SCR_VAR_VECT2;
    case SCR_TYPE_VECT3:
        return SCR_VAR_VECT3;
    default:
        return -1;
    }
}

// The variant a value loads with where an object value, its handle, is one word read as an int.
inline int ValueVariant(int type)
{
    return type == SCR_TYPE_OBJECT ? SCR_VAR_INT : TypeVariant(type);
}

// Variants the machine has an operation for; 5 and 6 (char and string mixed) have none.
inline bool MachineVariant(int variant)
{
    return (variant >= SCR_VAR_INT && variant <= SCR_VAR_STR) || variant == SCR_VAR_VECT2 ||
           variant == SCR_VAR_VECT3;
}

// Type of what a child list leaves: conversions the checks inserted follow the value.
inline int ListType(const cTreeNod* list)
{
    if (!list) return SCR_TYPE_VOID;
    const cTreeNod* value = list->last ? list->last : list;
    // A constant the checks widened pushes float bits.
    if (value->op == TN_CONST_INT && value->variant == SCR_VAR_FLOAT_INT) return SCR_TYPE_FLOAT;
    return value->resultType;
}

inline int Words(int bytes)
{
    return (bytes + 3) / 4;
}

} // namespace emit
