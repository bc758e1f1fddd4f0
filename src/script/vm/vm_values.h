// The forms of values in script words: ints, float bits and the words a variant takes.
#pragma once

#include "quorblet/math_util.h" // TruncToInt: toward zero, a defined result out of range
#include "quorblet/script_instruction.h"

#include <bit>
#include <climits>
#include <cstdint>

inline int WordInt(uint32_t word)
{
    return static_cast<int>(word);
}

inline float WordFloat(uint32_t word)
{
    return std::bit_cast<float>(word);
}

inline uint32_t FloatWord(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// Words of one operand of a variant: vectors take two or three, everything else one.
inline int VariantWords(int variant)
{
    return variant == SCR_VAR_VECT3 ? 3 : variant == SCR_VAR_VECT2 ? 2 : 1;
}

// A word offset from an operand plus `extra`: operands beyond the int range name nothing, and
// stay beyond every stack instead of wrapping.
inline int OperandOffset(uint32_t operand, int extra = 0)
{
    const int64_t offset = int64_t{operand} + extra;
    return offset > INT_MAX ? INT_MAX : static_cast<int>(offset);
}
