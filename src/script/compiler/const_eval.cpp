// Instance-block fields: their values are computed at compile time from literals, constants and
// a few operators, and stored in the instance record with the field's offset.
#include "script/compiler/compiler_types.h"
#include "script/compiler/semantic.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace
{
// Folds the initializer of an instance-block field into one 32-bit word and stores it in the
// block's record. Evaluate walks the expression tree recursively and hands back a type and a word
// through its pointers; floats travel in that word as their bit pattern. EvaluateField calls it,
// finds the field in the block's class, matches the types and appends the result to the record in
// m_unit.instances. The definition pass must have run first, because it numbers the instance
// blocks and stores the words of script constants. A negative result is a diagnostic code and is
// passed straight up.
constexpr int kTagInt = 0;
constexpr int kTagFloat = 1;
constexpr int kTagString = 2;
constexpr int kTagEngineMember = 0x10;

float AsFloat(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

uint32_t FloatBits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// The right operand converted to the left's type; false when a float does not fit an int.
bool Convert(int from, int to, uint32_t* value)
{
    // Expects int and float codes: Evaluate turns bool constants into int before they get here. In
    // 2.5 + 1 the right side becomes 1.0; in 7 + 2.9 it becomes 2 and the sum is 9.
    if (from == to) return true;
    if (to == SCR_TYPE_FLOAT)
    {
        *value = FloatBits(static_cast<float>(static_cast<int>(*value)));
        return true;
    }
    int whole = 0;
    if (!ScrFloatToInt(AsFloat(*value), &whole)) return false;
    *value = static_cast<uint32_t>(whole);
    return true;
}

bool IsNumber(int type)
{
    return type == SCR_TYPE_INT || type == SCR_TYPE_FLOAT || type == SCR_TYPE_BOOL;
}
} // namespace

// Returns 0 once type and value are filled. On a negative result they may be half written, so
// callers check the result before reading them.
int cScrSemantics::Evaluate(cTreeNod* node, int* type, uint32_t* value)
{
    switch (node->op)
    {
    // For an int literal node->name is the number itself; for a string literal it is the number
    // that stands for the string.
    case TN_CONST_INT:
        *type = SCR_TYPE_INT;
        *value = static_cast<uint32_t>(node->name);
        return 0;
    case TN_CONST_FLOAT:
        *type = SCR_TYPE_FLOAT;
        *value = FloatBits(node->floatValue);
        return 0;
    case TN_CONST_STRING:
        *type = SCR_TYPE_STRING;
        *value = static_cast<uint32_t>(node->name);
        return 0;
    case TN_NAME:
    case TN_NAME_INDEX:
    {
        tScrResolved resolved;
        if (!ResolveGlobal(node->name, &resolved) ||
            (resolved.kind != RES_SCRIPT_CONSTANT && resolved.kind != RES_ENGINE_CONSTANT))
            return m_unit.Report(node, DIAG_ID_NOT_FOUND, node->name);
        *type = resolved.type == SCR_TYPE_BOOL ? SCR_TYPE_INT : resolved.type;
        // A constant that comes with a key takes the key's first word, or 0 when the key has no
        // values; other constants are read from the unit's constantValues below.
        if (resolved.key)
        {
            *value = resolved.key->values.empty() ? 0 : resolved.key->values[0];
            return 0;
        }
        // Stays 0 for a plain name, so an array named without an index gives its first element.
        int element = 0;
        if (node->op == TN_NAME_INDEX)
        {
            int indexType = 0;
            uint32_t index = 0;
            const int result = Evaluate(node->Child(1), &indexType, &index);
            if (result < 0) return result;
            if (indexType != SCR_TYPE_INT) return m_unit.Report(node, DIAG_INDEX);
            // The cast turns an index such as 0xFFFFFFFF into -1, which the range check refuses.
            // An array of 4 accepts 0 to 3; the max lets a constant with base 0 be read with index
            // 0.
            element = static_cast<int>(index);
            if (element < 0 || element >= std::max(1, resolved.def->base))
                return m_unit.Report(node, DIAG_INDEX);
        }
        const size_t at = static_cast<size_t>(resolved.def->offset + element);
        *value = at < m_unit.constantValues.size() ? m_unit.constantValues[at] : 0;
        return 0;
    }
    case TN_NEG:
    {
        // Subtracting from 0u wraps, so negating the smallest int gives the same int back without
        // signed overflow.
        const int result = Evaluate(node->Child(1), type, value);
        if (result < 0) return result;
        if (!IsNumber(*type)) return m_unit.Report(node, DIAG_INITIALIZER_TYPE);
        *value = *type == SCR_TYPE_FLOAT ? FloatBits(-AsFloat(*value)) : 0u - *value;
        return 0;
    }
    case TN_ADD:
    case TN_SUB:
    case TN_MUL:
    case TN_DIV:
    case TN_MOD:
    case TN_BIT_AND:
    case TN_BIT_OR:
        // Binary operators leave the switch and share the code below.
        break;
    default:
        return m_unit.Report(node, DIAG_INITIALIZER_OPERATION);
    }
    int leftType = 0, rightType = 0;
    uint32_t left = 0, right = 0;
    int result = Evaluate(node->Child(1), &leftType, &left);
    // The right side is skipped after a failure on the left, so one mistake is reported once.
    if (result >= 0) result = Evaluate(node->Child(2), &rightType, &right);
    if (result < 0) return result;
    // Must come before Convert, which would otherwise read a string's number as a float or an int.
    if (!IsNumber(leftType) || !IsNumber(rightType)) return m_unit.Report(node, DIAG_INITIALIZER_TYPE);
    if (!Convert(rightType, leftType, &right)) return m_unit.Report(node, DIAG_INITIALIZER_TYPE);
    *type = leftType;
    const bool integerOnly = node->op == TN_MOD || node->op == TN_BIT_AND || node->op == TN_BIT_OR;
    // Checked after the conversion, so the left type decides: 7 % 2.5 is computed as 7 % 2 and
    // gives 1, while 7.5 % 2 is refused.
    if (integerOnly && leftType == SCR_TYPE_FLOAT) return m_unit.Report(node, DIAG_INITIALIZER_TYPE);
    if (leftType == SCR_TYPE_FLOAT)
    {
        const float a = AsFloat(left), b = AsFloat(right);
        const float values[] = {a + b, a - b, a * b, a / b};
        // Position 3 can only mean division here, since the integer-only operators were refused
        // above.
        const int position = node->op == TN_ADD ? 0 : node->op == TN_SUB ? 1 : node->op == TN_MUL ? 2 : 3;
        *value = FloatBits(values[position]);
        return 0;
    }
    const int a = static_cast<int>(left), b = static_cast<int>(right);
    if ((node->op == TN_DIV || node->op == TN_MOD) && b == 0)
        return m_unit.Report(node, DIAG_INITIALIZER_OPERATION);
    switch (node->op)
    {
    // Adding, subtracting and multiplying as unsigned makes an overflow wrap instead of being
    // undefined.
    case TN_ADD:
        *value = static_cast<uint32_t>(a) + static_cast<uint32_t>(b);
        break;
    case TN_SUB:
        *value = static_cast<uint32_t>(a) - static_cast<uint32_t>(b);
        break;
    case TN_MUL:
        *value = static_cast<uint32_t>(a) * static_cast<uint32_t>(b);
        break;
    // The smallest int divided by -1 does not fit an int; the dividend is kept. The remainder by
    // -1 is set to 0 for the same reason.
    case TN_DIV:
        *value = static_cast<uint32_t>(a == INT32_MIN && b == -1 ? a : a / b);
        break;
    case TN_MOD:
        *value = static_cast<uint32_t>(b == -1 ? 0 : a % b);
        break;
    case TN_BIT_AND:
        *value = left & right;
        break;
    // TN_BIT_OR is the one operator left at this point.
    default:
        *value = left | right;
        break;
    }
    return 0;
}

int cScrSemantics::EvaluateField(cTreeNod* field)
{
    const cTreeNod* block = field->parent;
    // The instanceIndex set by DefineInstance is used below to index m_unit.instances, so a block
    // without one is refused.
    if (!block || block->op != TN_NEW || block->instanceIndex < 0)
        return m_unit.Report(field, DIAG_LOCAL_INFO);
    int type = 0;
    uint32_t value = 0;
    const int result = Evaluate(field->Child(1), &type, &value);
    if (result < 0) return result;
    // The field: a member of the script class or of its engine bases.
    tScrResolved resolved;
    const int classType = ClassTypeByName(block->name2);
    if (classType < 0 || !ResolveInClass(classType, field->name, &resolved) ||
        (resolved.kind != RES_SCRIPT_VARIABLE && resolved.kind != RES_ENGINE_VARIABLE))
        return m_unit.Report(field, DIAG_ID_NOT_FOUND, field->name);
    // Evaluate reports bool constants as int, so a bool field has to be compared as int too.
    int fieldType = resolved.type == SCR_TYPE_BOOL ? SCR_TYPE_INT : resolved.type;
    // An int written for a float field is what the author meant; other mismatches are errors.
    if (fieldType == SCR_TYPE_FLOAT && type == SCR_TYPE_INT)
    {
        // The result can be ignored because int to float does not fail. The other direction is not
        // converted: 2.5 for an int field is a type error, although operators would truncate it.
        Convert(SCR_TYPE_INT, SCR_TYPE_FLOAT, &value);
        type = SCR_TYPE_FLOAT;
    }
    if (fieldType != type) return m_unit.Report(field, DIAG_TYPES, field->name);
    tInstanceField record;
    // An engine member is placed by its key's index, a script member by its definition's offset,
    // which is copied as it stands at this call.
    record.offset = resolved.key ? resolved.key->index : resolved.def->offset;
    // The low part gives the value's type and kTagEngineMember is added on top, so a float in an
    // engine member is tagged 0x11.
    record.typeTag = type == SCR_TYPE_FLOAT ? kTagFloat : type == SCR_TYPE_STRING ? kTagString : kTagInt;
    if (resolved.key)
        record.typeTag |= kTagEngineMember;
    else
        record.member = resolved.def;
    record.value = value;
    m_unit.instances[block->instanceIndex].fields.push_back(record);
    field->resultType = SCR_TYPE_STATEMENT;
    return SCR_TYPE_STATEMENT;
}
