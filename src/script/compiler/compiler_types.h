// Type codes the compiler uses besides the engine's, the conversion rule between types and the
// sizes of variables.
#pragma once

#include "quorblet/script_types.h"

// Codes that mark what a node is before its result type is known.
enum : int
{
    SCR_TYPE_NO_VALUE = 0x7FFFFF70, // the constant evaluator's "no value"
    SCR_TYPE_CLASS_DECL = 0x7FFFFFD6,
    SCR_TYPE_MEMBER = 0x7FFFFFD9,
    SCR_TYPE_NAME = 0x7FFFFFDA,
    SCR_TYPE_COND = 0x7FFFFFDE,
    SCR_TYPE_OPERATOR = 0x7FFFFFDF,
    SCR_TYPE_CALL = 0x7FFFFFE0,
    SCR_TYPE_CASE = 0x7FFFFFE1,
    SCR_TYPE_STATEMENT = 0x7FFFFFE2,
    SCR_TYPE_DECLARATION = 0x7FFFFFE3,
    SCR_TYPE_CLASS_DEF = 0x7FFFFFE4,
    SCR_TYPE_ACCESS = 0x7FFFFFE5,
    SCR_TYPE_FUNCTION_DEF = 0x7FFFFFE6,
};

// Class types: script classes are their index; engine classes their import index above this
// base, so that a script class and an engine class never share a type code.
constexpr int kScrEngineClassBase = 0x40000000;
// Call-stack words a scope (function, block or loop) pushes.
constexpr int kScrScopeWords = 2;

constexpr bool ScrIsClassType(int type)
{
    return type >= 0 && type <= kScrTypeLastClass;
}
constexpr bool ScrIsEngineClassType(int type)
{
    return type >= kScrEngineClassBase && type <= kScrTypeLastClass;
}
constexpr int ScrEngineClassType(int importIndex)
{
    return kScrEngineClassBase + importIndex;
}

// Conversion codes; they also pick the instruction variant of an operation.
enum eScrConversion : int
{
    CONV_INT = 0,
    CONV_FLOAT = 1,
    CONV_INT_TO_FLOAT = 2,
    CONV_FLOAT_TO_INT = 3,
    CONV_STRING = 4,
    CONV_CHAR_TO_STRING = 5,
    CONV_STRING_TO_CHAR = 6,
    CONV_VECT2 = 7,
    CONV_VECT3 = 8,
};

// Result of comparing a target type with a source type: code < 0 when incompatible.
struct tScrConversion
{
    int code;
    int type;
};

// The conversion rule; twoWay also accepts the source converting towards the target's kind
// (comparisons and binary operators).
tScrConversion ScrConvert(int target, int source, bool twoWay);

// Bytes of a variable of a basic type; 0 for class and marker codes.
int ScrBasicTypeSize(int type);

// True for the codes a basic-type keyword or a value can have (not class types, not markers).
bool ScrIsValueType(int type);

// Truncates toward zero as the machine does; false for NaN and values outside the int range.
bool ScrFloatToInt(float value, int* out);
