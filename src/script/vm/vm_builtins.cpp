// cVMachine: the built-in functions (group 5): numbers, random numbers and strings.
#include "quorblet/script_vm.h"

#include "quorblet/math_util.h"
#include "quorblet/random.h"
#include "quorblet/script_strings.h"
#include "script/instruction_set.h"
#include "script/vm/vm_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The float functions of three variants (Int, Float, FloatInt) from number `first` on.
struct tFloatFunction
{
    // The number of the Int variant; Float and FloatInt follow at +1 and +2.
    int first;
    float (*apply)(float);
};

// The lambdas capture nothing and so convert to plain function pointers. Entries may stand in any
// order as long as their ranges of three numbers do not overlap.
const tFloatFunction kFloatFunctions[] = {
    {FNC_ATAN, [](float x) { return std::atan(x); }}, {FNC_COS, [](float x) { return FastCos(x); }},
    {FNC_EXP, [](float x) { return std::exp(x); }},   {FNC_LOG, [](float x) { return std::log(x); }},
    {FNC_SIN, [](float x) { return FastSin(x); }},    {FNC_SQRT, [](float x) { return std::sqrt(x); }},
    {FNC_TAN, [](float x) { return std::tan(x); }},
};

int TextLength(const char* text)
{
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

// A count or index clamped into 0 .. limit.
int Clamp(int value, int limit)
{
    // The limit must not be negative, or std::clamp is undefined. Callers pass a text length or
    // what is left of one.
    return std::clamp(value, 0, limit);
}
} // namespace

// Runs one built-in: arguments are popped last to first and the result is pushed. The exceptions
// are the three functions that write a string handle through an address and push nothing. The
// float functions are looked up in their table before the switch.
void cVMachine::FncMain()
{
    const int op = m_opcode.op;
    for (const tFloatFunction& function : kFloatFunctions)
    {
        if (op < function.first || op > function.first + 2) continue;
        // Only the Float variant takes a float; the others convert their int first.
        const uint32_t word = Pop();
        const float x = op == function.first + 1 ? WordFloat(word) : static_cast<float>(WordInt(word));
        // Arguments outside a function's domain are not caught here: a square root of -1 pushes a
        // NaN.
        PushFloat(function.apply(x));
        return;
    }
    switch (op)
    {
    case FNC_ABS:
    {
        const int value = PopInt();
        // Negating as unsigned keeps INT_MIN defined; it stays INT_MIN, as its positive value does
        // not fit.
        Push(value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value));
        break;
    }
    case FNC_ABS + 1:
        PushFloat(std::fabs(PopFloat()));
        break;
    case FNC_ABS + 2:
        // Converting before taking the absolute value lets INT_MIN come out as 2147483648.0.
        PushFloat(std::fabs(static_cast<float>(PopInt())));
        break;
    case FNC_STR_LEN:
        Push(static_cast<uint32_t>(cScrStrings::Length(Pop())));
        break;
    case FNC_RAND:
        Push(static_cast<uint32_t>(Rand()));
        break;
    case FNC_MAX + SCR_VAR_INT:
    case FNC_MIN + SCR_VAR_INT:
    {
        const int b = PopInt(), a = PopInt();
        Push(static_cast<uint32_t>(op == FNC_MAX + SCR_VAR_INT ? std::max(a, b) : std::min(a, b)));
        break;
    }
    case FNC_MAX + SCR_VAR_FLOAT:
    case FNC_MAX + SCR_VAR_FLOAT_INT:
    case FNC_MAX + SCR_VAR_INT_FLOAT:
    case FNC_MIN + SCR_VAR_FLOAT:
    case FNC_MIN + SCR_VAR_FLOAT_INT:
    case FNC_MIN + SCR_VAR_INT_FLOAT:
    {
        // The words stay raw until it is known which side, if either, holds an int.
        const uint32_t wb = Pop(), wa = Pop();
        const bool intLeft = op == FNC_MAX + SCR_VAR_INT_FLOAT || op == FNC_MIN + SCR_VAR_INT_FLOAT;
        const bool intRight = op == FNC_MAX + SCR_VAR_FLOAT_INT || op == FNC_MIN + SCR_VAR_FLOAT_INT;
        const float a = intLeft ? static_cast<float>(WordInt(wa)) : WordFloat(wa);
        const float b = intRight ? static_cast<float>(WordInt(wb)) : WordFloat(wb);
        // This tells the families apart by number, so every max variant must lie below the first
        // min variant. When either side is a NaN, both functions return a, the left one.
        PushFloat(op < FNC_MIN + SCR_VAR_INT ? std::max(a, b) : std::min(a, b));
        break;
    }
    case FNC_CLAMP_FLOAT:
    {
        const float high = PopFloat(), low = PopFloat(), x = PopFloat();
        // The low bound is tested first, so crossed bounds still give a defined result: with low
        // 10 and high 0, 5 gives 10 and 15 gives 0. A NaN passes through unchanged.
        PushFloat(x < low ? low : x > high ? high : x);
        break;
    }
    case FNC_STR_UPR:
    {
        const uint32_t handle = Pop();
        // A constant is never changed in place: its upper-case form is a new string.
        if (char* text = cScrStrings::GetMutable(handle))
        {
            // The text is changed where it lies and the same handle is pushed, so other holders of
            // that handle see upper case too. The cast to unsigned char is needed because toupper
            // is undefined for negative chars.
            for (char* c = text; *c; ++c)
                *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
            Push(handle);
        }
        else if (const char* constant = cScrStrings::Get(handle))
        {
            std::string upper = constant;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            NewStringResult(upper.c_str());
        }
        else
            Push(0);
        break;
    }
    case FNC_STR_LEFT:
    case FNC_STR_FROM:
    case FNC_STR_RIGHT:
    {
        const int n = PopInt();
        const char* text = cScrStrings::Get(Pop());
        if (!text)
        {
            Push(0);
            break;
        }
        const int length = TextLength(text);
        // For "hello" and 2, left gives "he", from gives "llo" and right gives "lo". A count of 9
        // becomes 5, and a negative one becomes 0.
        const int count = Clamp(n, length);
        // Every substring is a string of its own (see script_strings.h).
        if (op == FNC_STR_LEFT)
            NewStringResult(std::string(text, static_cast<size_t>(count)).c_str());
        else if (op == FNC_STR_FROM)
            NewStringResult(text + count);
        else
            NewStringResult(text + (length - count));
        break;
    }
    case FNC_STR_MID:
    {
        const int count = PopInt(), start = PopInt();
        const char* text = cScrStrings::Get(Pop());
        if (!text)
        {
            Push(0);
            break;
        }
        const int length = TextLength(text);
        const int from = Clamp(start, length);
        // The count is cut to what follows the start: "hello" from 3 with count 9 leaves 5 - 3 = 2
        // characters, "lo".
        NewStringResult(std::string(text + from, static_cast<size_t>(Clamp(count, length - from))).c_str());
        break;
    }
    case FNC_STR_FIND:
    {
        const char* pattern = cScrStrings::Get(Pop());
        const char* text = cScrStrings::Get(Pop());
        const char* found = text && pattern ? std::strstr(text, pattern) : nullptr;
        // The result is a zero-based byte offset, 3 for "lo" in "hello", or -1 when nothing is
        // found or either text is null. An empty pattern is found at 0.
        Push(found ? static_cast<uint32_t>(found - text) : ~0u);
        break;
    }
    case FNC_ATOI:
    {
        const char* text = cScrStrings::Get(Pop());
        Push(static_cast<uint32_t>(text ? std::atoi(text) : 0));
        break;
    }
    case FNC_ATOF:
    {
        const char* text = cScrStrings::Get(Pop());
        PushFloat(text ? static_cast<float>(std::atof(text)) : 0.0f);
        break;
    }
    case FNC_STR_RESERVE:
    case FNC_INT_TO_STR:
    case FNC_FLOAT_TO_STR:
    {
        const uint32_t value = Pop(), address = Pop();
        uint32_t handle = 0;
        // When the slot cannot be read, nothing is assigned or written.
        if (!Read(address, &handle, 1)) break;
        if (op == FNC_STR_RESERVE)
            handle = cScrStrings::Reserve(handle, WordInt(value));
        else
        {
            // The longest output is the largest negative float under %f: a sign, 39 digits, a
            // point and 6 decimals, 47 characters plus the terminator.
            char text[64];
            if (op == FNC_INT_TO_STR)
                std::snprintf(text, sizeof text, "%i", WordInt(value));
            else
                std::snprintf(text, sizeof text, "%f", static_cast<double>(WordFloat(value)));
            handle = cScrStrings::Assign(handle, text);
        }
        // The handle may have changed, so it goes back into the slot it was read from.
        Write(address, &handle, 1);
        break;
    }
    default:
        // An unknown number pops and pushes nothing.
        break;
    }
}
