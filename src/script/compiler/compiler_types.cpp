// The conversion rule between script types.
#include "script/compiler/compiler_types.h"

#include <climits>
#include <cstdlib>

namespace
{
int CodeOf(int type)
{
    switch (type)
    {
    case SCR_TYPE_VECT3:
        return CONV_VECT3;
    case SCR_TYPE_VECT2:
        return CONV_VECT2;
    case SCR_TYPE_STRING:
        return CONV_STRING;
    case SCR_TYPE_FLOAT:
        return CONV_FLOAT;
    // Integers of all sizes, bool and every type not named above share the integer code.
    default:
        return CONV_INT;
    }
}

bool IsIntegerLike(int type)
{
    // Bool is left out, so ScrConvert finds no conversion between bool and float.
    return type == SCR_TYPE_CHAR || type == SCR_TYPE_INT || type == SCR_TYPE_SHORT;
}

bool IsSmallInt(int type)
{
    return type == SCR_TYPE_BOOL || type == SCR_TYPE_CHAR || type == SCR_TYPE_SHORT;
}

int Magnitude(int type)
{
    // INT_MIN has no positive counterpart, and abs of it is undefined.
    return type == INT_MIN ? type : std::abs(type);
}
} // namespace

tScrConversion ScrConvert(int target, int source, bool twoWay)
{
    // Signs are dropped, so types that differ only in sign count as equal. The result pairs a
    // conversion code with the resulting type.
    const int a = Magnitude(target);
    const int b = Magnitude(source);
    // An object source takes on whatever type the target has: float from object gives CONV_FLOAT
    // and float.
    if (a == b || (b == SCR_TYPE_OBJECT && a != SCR_TYPE_OBJECT)) return {CodeOf(a), a};
    if (a == SCR_TYPE_ANY_CLASS && ScrIsClassType(b)) return {CONV_FLOAT, a};
    if (a == SCR_TYPE_OBJECT) return {CodeOf(b), b};
    if (a == SCR_TYPE_STRING && b == SCR_TYPE_CHAR) return {CONV_CHAR_TO_STRING, SCR_TYPE_STRING};
    if (a == SCR_TYPE_FLOAT && IsIntegerLike(b)) return {CONV_INT_TO_FLOAT, SCR_TYPE_FLOAT};
    if (a == SCR_TYPE_INT && IsSmallInt(b)) return {CONV_INT, SCR_TYPE_INT};
    if (a == SCR_TYPE_INT && b == SCR_TYPE_FLOAT) return {CONV_FLOAT_TO_INT, SCR_TYPE_INT};
    if (twoWay)
    {
        // These cases apply when only the reverse direction converts, and they yield the source's
        // type. Target short with source int gives CONV_INT and int when twoWay is set, and -1
        // otherwise.
        if (b == SCR_TYPE_STRING && a == SCR_TYPE_CHAR) return {CONV_STRING_TO_CHAR, SCR_TYPE_STRING};
        if (b == SCR_TYPE_FLOAT && IsIntegerLike(a)) return {CONV_FLOAT_TO_INT, SCR_TYPE_FLOAT};
        if (b == SCR_TYPE_INT && IsSmallInt(a)) return {CONV_INT, SCR_TYPE_INT};
    }
    return {-1, 0};
}

int ScrBasicTypeSize(int type)
{
    switch (type)
    {
    case SCR_TYPE_BOOL:
    case SCR_TYPE_INT:
    case SCR_TYPE_FLOAT:
    case SCR_TYPE_STRING:
    case SCR_TYPE_OBJECT:
        return 4;
    case SCR_TYPE_SHORT:
        return 2;
    case SCR_TYPE_CHAR:
        return 1;
    case SCR_TYPE_VECT2:
        return 8;
    case SCR_TYPE_VECT3:
        return 12;
    default:
        // Zero marks a type without a basic size, void among them.
        return 0;
    }
}

bool ScrIsValueType(int type)
{
    // Void has size 0 and needs its own test.
    return ScrBasicTypeSize(type) > 0 || type == SCR_TYPE_VOID;
}

bool ScrFloatToInt(float value, int* out)
{
    // 2^31 is exact in float; NaN fails both comparisons.
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return false;
    *out = static_cast<int>(value);
    return true;
}
