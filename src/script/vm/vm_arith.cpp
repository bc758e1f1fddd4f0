// cVMachine: arithmetic (group 1), comparisons (group 2) and assignments (group 3).
#include "quorblet/script_vm.h"

#include "quorblet/script_address.h"
#include "quorblet/script_strings.h"
#include "script/instruction_set.h"
#include "script/vm/vm_values.h"

#include <strings.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Most bytes one block copy moves: the largest address offset.
constexpr uint32_t kMaxCopyBytes = 0x10000;

// The family whose variants include op (first number, variant offsets 0-3, 7, 8 and, with
// strings, 4); -1 when op belongs to none of them.
int VariantOf(int op, int family, bool strings)
{
    // The dispatch loops below try one family after another, so a number under the family or past
    // its last variant has to come back as -1 for the search to go on.
    const int variant = op - family;
    if (variant < 0 || variant > SCR_VAR_VECT3) return -1;
    if (variant == SCR_VAR_STR) return strings ? variant : -1;
    return variant == 5 || variant == 6 ? -1 : variant;
}

// Shifts for both the plain operators and the compound assignments. The right shift keeps the
// sign, so -8 shifted right by 1 is -4.
int IntShift(int value, int count, bool left)
{
    // C++ leaves shifts by a negative count or by 32 and more undefined. The mask gives every
    // count a meaning: 33 shifts by 1, and -1 shifts by 31.
    const int bits = count & 31;
    return left ? static_cast<int>(static_cast<uint32_t>(value) << bits) : value >> bits;
}

// Three-way comparison of two string words; a null text is below any other.
int CompareTexts(uint32_t a, uint32_t b, bool ignoreCase)
{
    // A null text is not the same as an empty one: null against "" gives 0 - 1 = -1, and two nulls
    // give 0.
    const char* left = cScrStrings::Get(a);
    const char* right = cScrStrings::Get(b);
    if (!left || !right) return (left ? 1 : 0) - (right ? 1 : 0);
    return ignoreCase ? strcasecmp(left, right) : std::strcmp(left, right);
}
} // namespace

// Division and remainder for the plain operators and the compound assignments. Both cases C++
// leaves undefined are caught before the operator runs, and each warns and still yields a value
// for the caller to push or store.
int cVMachine::IntDivide(int a, int b, bool remainder)
{
    if (b == 0)
    {
        Warn("Integer division by zero\n");
        return 0;
    }
    // The quotient 2147483648 does not fit an int, and the remainder operator is undefined for
    // this pair as well. The quotient wraps to INT_MIN; the remainder is truly 0.
    if (a == INT_MIN && b == -1)
    {
        Warn("Integer division overflow\n");
        return remainder ? 0 : INT_MIN;
    }
    // Both round toward zero: -7 / 2 is -3 and -7 % 2 is -1.
    return remainder ? a % b : a / b;
}

// Applies one of the four basic operations to a (left) and b (right) and returns the number of
// words written to out, which callers pass on as the length to push or store. The family is a MAT_
// one; any value other than add, subtract or multiply divides.
int cVMachine::Compute(int family, int variant, const uint32_t* a, const uint32_t* b, uint32_t* out)
{
    auto floatOp = [family](float x, float y)
    {
        switch (family)
        {
        case MAT_ADD:
            return x + y;
        case MAT_SUB:
            return x - y;
        case MAT_MUL:
            return x * y;
        default:
            return x / y;
        }
    };
    auto intOp = [this, family](int x, int y)
    {
        // Unsigned arithmetic wraps where signed overflow would be undefined: INT_MAX + 1 becomes
        // INT_MIN.
        const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
        switch (family)
        {
        case MAT_ADD:
            return static_cast<int>(ux + uy);
        case MAT_SUB:
            return static_cast<int>(ux - uy);
        case MAT_MUL:
            return static_cast<int>(ux * uy);
        default:
            return IntDivide(x, y, false);
        }
    };
    switch (variant)
    {
    case SCR_VAR_INT:
        out[0] = static_cast<uint32_t>(intOp(WordInt(a[0]), WordInt(b[0])));
        return 1;
    case SCR_VAR_FLOAT:
        out[0] = FloatWord(floatOp(WordFloat(a[0]), WordFloat(b[0])));
        return 1;
    // A float on the left makes the result a float: 1.5 + 2 is 3.5.
    case SCR_VAR_FLOAT_INT:
        out[0] = FloatWord(floatOp(WordFloat(a[0]), static_cast<float>(WordInt(b[0]))));
        return 1;
    // An int on the left keeps the result an int, and the right side is truncated before the
    // operation, not after: 10 * 2.5 gives 20, not 25. A divisor of 0.5 becomes 0 and takes the
    // division by zero path.
    case SCR_VAR_INT_FLOAT:
        out[0] = static_cast<uint32_t>(intOp(WordInt(a[0]), TruncToInt(WordFloat(b[0]))));
        return 1;
    default:
    {
        // What remains is vectors, worked component by component, so a product of two vectors is
        // again a vector. The arrays need room for three words.
        const int words = VariantWords(variant);
        for (int i = 0; i < words; ++i)
            out[i] = FloatWord(floatOp(WordFloat(a[i]), WordFloat(b[i])));
        return words;
    }
    }
}

// Arithmetic on the value stack. The right operand lies on top and is popped first. A number that
// matches no branch leaves the stack as it was.
void cVMachine::MatMain()
{
    const int op = m_opcode.op;
    if (op == MAT_INC_REF || op == MAT_DEC_REF)
    {
        const uint32_t address = Pop();
        uint32_t value = 0;
        if (!Read(address, &value, 1)) return;
        // Adding ~0u subtracts one modulo 2^32: 5 becomes 4, and 0 becomes -1.
        value += op == MAT_INC_REF ? 1u : ~0u;
        Write(address, &value, 1);
        return;
    }
    if (op >= MAT_AND && op <= MAT_XOR)
    {
        const int b = PopInt(), a = PopInt();
        // The entries must follow the instruction numbers from MAT_AND to MAT_XOR. All five are
        // computed each time, which works because IntShift accepts any count.
        const int results[] = {a & b, a | b, IntShift(a, b, true), IntShift(a, b, false), a ^ b};
        Push(static_cast<uint32_t>(results[op - MAT_AND]));
        return;
    }
    if (op == MAT_MOD_INT)
    {
        const int b = PopInt(), a = PopInt();
        Push(static_cast<uint32_t>(IntDivide(a, b, true)));
        return;
    }
    if (op == MAT_NOT)
    {
        // This flips the bits, so 0 becomes -1; the logical not is BIN_LOG_NOT in BinMain.
        Push(~Pop());
        return;
    }
    if (const int variant = VariantOf(op, MAT_NEG, false); variant >= 0)
    {
        uint32_t value[3];
        const int words = VariantWords(variant);
        PopWords(value, words);
        // Negating from unsigned zero is defined for INT_MIN too, which stays INT_MIN.
        if (variant == SCR_VAR_INT)
            Push(0u - value[0]);
        else if (variant == SCR_VAR_FLOAT_INT)
            PushFloat(-static_cast<float>(WordInt(value[0])));
        else if (variant == SCR_VAR_INT_FLOAT)
            Push(0u - static_cast<uint32_t>(TruncToInt(WordFloat(value[0]))));
        else
            for (int i = 0; i < words; ++i)
                PushFloat(-WordFloat(value[i]));
        return;
    }
    for (int family : {MAT_ADD, MAT_SUB, MAT_MUL, MAT_DIV})
    {
        const int variant = VariantOf(op, family, false);
        if (variant < 0) continue;
        uint32_t a[3], b[3], result[3];
        const int words = VariantWords(variant);
        PopWords(b, words);
        PopWords(a, words);
        PushWords(result, Compute(family, variant, a, b, result));
        return;
    }
}

// Returns 1 when the relation holds between a (left) and b (right), else 0. Vectors and floats
// under BIN_SIMILAR answer directly; the rest are reduced to an order below, at or above zero,
// which the last switch reads.
int cVMachine::Compare(int relation, int variant, const uint32_t* a, const uint32_t* b)
{
    if (variant == SCR_VAR_VECT2 || variant == SCR_VAR_VECT3)
    {
        bool equal = true;
        for (int i = 0; i < VariantWords(variant); ++i)
        {
            const float x = WordFloat(a[i]), y = WordFloat(b[i]);
            // Similarity is judged per component, not by distance, and a difference equal to the
            // tolerance already fails.
            equal = equal && (relation == BIN_SIMILAR ? std::fabs(x - y) < m_tolerance : x == y);
        }
        return relation == BIN_NE ? !equal : equal;
    }
    int order = 0;
    switch (variant)
    {
    case SCR_VAR_INT:
        // Subtracting the two could overflow; this cannot. For 3 and 5 it is 0 - 1 = -1.
        order = (WordInt(a[0]) > WordInt(b[0])) - (WordInt(a[0]) < WordInt(b[0]));
        break;
    case SCR_VAR_STR:
        // Only BIN_SIMILAR ignores case; the other relations tell "a" from "A".
        order = CompareTexts(a[0], b[0], relation == BIN_SIMILAR);
        break;
    default:
    {
        // Mixed variants compare in floating point; neither side is truncated.
        const float x = variant == SCR_VAR_INT_FLOAT ? static_cast<float>(WordInt(a[0])) : WordFloat(a[0]);
        // Large ints lose precision as floats: 16777217 becomes 16777216.0 and so compares equal
        // to it.
        const float y = variant == SCR_VAR_FLOAT_INT ? static_cast<float>(WordInt(b[0])) : WordFloat(b[0]);
        if (relation == BIN_SIMILAR) return std::fabs(x - y) < m_tolerance;
        // Both comparisons below are false for a NaN, so without this line the order would be 0
        // and a NaN would equal everything.
        if (std::isnan(x) || std::isnan(y)) return relation == BIN_NE;
        order = (x > y) - (x < y);
        break;
    }
    }
    switch (relation)
    {
    case BIN_EQ:
    case BIN_SIMILAR:
        return order == 0;
    case BIN_NE:
        return order != 0;
    case BIN_GE:
        return order >= 0;
    case BIN_LE:
        return order <= 0;
    case BIN_LT:
        return order < 0;
    default:
        return order > 0;
    }
}

void cVMachine::BinMain()
{
    const int op = m_opcode.op;
    if (op == BIN_LOG_NOT)
    {
        // The raw word is tested, so a float -0.0, whose sign bit is set, counts as true.
        Push(Pop() == 0);
        return;
    }
    if (op == BIN_LOG_OR || op == BIN_LOG_AND)
    {
        // Both operands were computed before this instruction, so nothing is short-circuited here.
        const uint32_t b = Pop(), a = Pop();
        Push(op == BIN_LOG_OR ? (a != 0 || b != 0) : (a != 0 && b != 0));
        return;
    }
    for (int relation : {BIN_EQ, BIN_SIMILAR, BIN_NE, BIN_GE, BIN_LE, BIN_LT, BIN_GT})
    {
        int variant = VariantOf(op, relation, true);
        if (variant < 0) continue;
        // The ordering relations have no vector members.
        if (relation >= BIN_GE && variant > SCR_VAR_STR) return;
        uint32_t a[3], b[3];
        const int words = VariantWords(variant);
        PopWords(b, words);
        PopWords(a, words);
        Push(static_cast<uint32_t>(Compare(relation, variant, a, b)));
        return;
    }
}

// Conversions replace the top of the stack. Assignments pop the value (or source) first and the
// address below it, and push nothing back.
void cVMachine::AssMain()
{
    const int op = m_opcode.op;
    if (op == ASS_FLOAT_TO_INT)
    {
        Push(static_cast<uint32_t>(TruncToInt(PopFloat())));
        return;
    }
    if (op == ASS_INT_TO_FLOAT)
    {
        PushFloat(static_cast<float>(PopInt()));
        return;
    }
    if (op == ASS_COPY_BLOCK)
    {
        const uint32_t source = Pop(), target = Pop();
        // The size is checked before the buffer is allocated, which bounds it to 65536 bytes or
        // 16384 words.
        if (m_operand > kMaxCopyBytes)
        {
            Fault("Block copy too large: %u\n", m_operand);
            return;
        }
        // Through a buffer: the two places may overlap.
        std::vector<uint32_t> words((m_operand + 3) / 4);
        // The buffer is rounded up to whole words while the copy keeps the exact byte count: an
        // operand of 6 takes 9 / 4 = 2 words and moves 6 bytes.
        const int bytes = static_cast<int>(m_operand);
        eScrAddressFault fault = ScrAddressRead(source, words.data(), bytes);
        if (fault == SCR_ADDR_OK) fault = ScrAddressWrite(target, words.data(), bytes);
        if (fault != SCR_ADDR_OK) Fault("Invalid script address: %s\n", ScrAddressFaultText(fault));
        return;
    }
    if (op == ASS_MOD_INT || (op >= ASS_AND && op <= ASS_SHR))
    {
        const int value = PopInt();
        const uint32_t address = Pop();
        uint32_t word = 0;
        if (!Read(address, &word, 1)) return;
        const int x = WordInt(word);
        // The order here is and, xor, or, unlike the table in MatMain, because it follows the
        // numbers from ASS_AND to ASS_SHR.
        const int results[] = {x & value, x ^ value, x | value, IntShift(x, value, true),
                               IntShift(x, value, false)};
        word = static_cast<uint32_t>(op == ASS_MOD_INT ? IntDivide(x, value, true) : results[op - ASS_AND]);
        Write(address, &word, 1);
        return;
    }
    if (const int variant = VariantOf(op, ASS_SET, true); variant >= 0)
    {
        uint32_t value[3];
        const int words = VariantWords(variant);
        PopWords(value, words);
        const uint32_t address = Pop();
        uint32_t stored = value[0];
        if (variant == SCR_VAR_STR)
        {
            // The slot's present handle goes into Assign, and the handle that comes back is what
            // the slot must hold afterwards.
            uint32_t target = 0;
            if (!Read(address, &target, 1)) return;
            stored = cScrStrings::Assign(target, cScrStrings::Get(value[0]));
        }
        else if (variant == SCR_VAR_FLOAT_INT)
            stored = FloatWord(static_cast<float>(WordInt(value[0])));
        else if (variant == SCR_VAR_INT_FLOAT)
            stored = static_cast<uint32_t>(TruncToInt(WordFloat(value[0])));
        if (words > 1)
            Write(address, value, words);
        else
            Write(address, &stored, 1);
        return;
    }
    // String append stands apart because the loop below looks up its variants without strings.
    if (op == ASS_ADD + static_cast<int>(SCR_VAR_STR))
    {
        const uint32_t appended = Pop(), address = Pop();
        uint32_t target = 0;
        if (!Read(address, &target, 1)) return;
        target = cScrStrings::Append(target, cScrStrings::Get(appended));
        Write(address, &target, 1);
        return;
    }
    for (int family : {ASS_ADD, ASS_SUB, ASS_MUL, ASS_DIV})
    {
        const int variant = VariantOf(op, family, false);
        if (variant < 0) continue;
        uint32_t value[3], current[3], result[3];
        const int words = VariantWords(variant);
        PopWords(value, words);
        const uint32_t address = Pop();
        if (!Read(address, current, words)) return;
        // This relies on the four assignment families being spaced like the MAT_ ones, with add
        // first in both.
        const int mathFamily = MAT_ADD + (family - ASS_ADD);
        // The stored value is the left operand, so 10 -= 3 stores 7. Compute has filled result
        // before Write starts, since arguments are evaluated before the call.
        Write(address, result, Compute(mathFamily, variant, current, value, result));
        return;
    }
}
