// The forms of values in script words: ints, float bits and the words a variant takes.
#pragma once

#include "quorblet/math_util.h" // TruncToInt: toward zero, a defined result out of range
#include "quorblet/script_instruction.h"

#include <bit>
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
