// cVMachine::Decode: a file's instructions in the fast forms of the run loop (vm_fast_path.h).
#include "quorblet/script_vm.h"

#include "script/instruction_set.h"
#include "script/vm/vm_call_arguments.h"
#include "script/vm/vm_computed_element.h"
#include "script/vm/vm_element_ops.h"
#include "script/vm/vm_fast_path.h"
#include "script/vm/vm_float_program.h"
#include "script/vm/vm_switch_words.h"

#include <algorithm>
#include <optional>
#include <span>

namespace
{
using namespace vm_fast;

constexpr int kMaxThreadedJumps = 8;

// The operand a slot read pushes (frame or object word `k`); none for other instructions.
std::optional<eOperand> PushedSlot(const tScrInstruction& instruction)
{
    if (instruction.group != SCR_GROUP_SLT) return std::nullopt;
    const int op = instruction.op;
    const auto wordVariant = [op](int family)
    { return op == family + SCR_VAR_INT || op == family + SCR_VAR_FLOAT || op == family + SCR_VAR_STR; };
    if (op == SLT_LOCAL_WORD || wordVariant(SLT_LOCAL) || wordVariant(SLT_LOCAL_2)) return IN_FRAME;
    if (op == SLT_MEMBER_WORD || wordVariant(SLT_MEMBER)) return IN_OBJECT;
    return std::nullopt;
}

// Arithmetic of two one-word operands: the operation and whether it is on floats.
struct tArithmetic
{
    eOperation operation;
    bool floating;
    bool text = false; // a string store
};
// An instruction number of one group and the arithmetic it does.
struct tArithmeticOp
{
    int op;
    tArithmetic arithmetic;
};
std::optional<tArithmetic> Find(std::span<const tArithmeticOp> table, int op)
{
    for (const tArithmeticOp& entry : table)
        if (entry.op == op) return entry.arithmetic;
    return std::nullopt;
}

constexpr tArithmeticOp kArithmetic[] = {
    {MAT_ADD, {OP_ADD, false}},
    {MAT_SUB, {OP_SUB, false}},
    {MAT_MUL, {OP_MUL, false}},
    {MAT_DIV, {OP_DIV, false}},
    {MAT_MOD_INT, {OP_MOD, false}},
    {MAT_AND, {OP_AND, false}},
    {MAT_OR, {OP_OR, false}},
    {MAT_XOR, {OP_XOR, false}},
    {MAT_ADD + SCR_VAR_FLOAT, {OP_ADD, true}},
    {MAT_SUB + SCR_VAR_FLOAT, {OP_SUB, true}},
    {MAT_MUL + SCR_VAR_FLOAT, {OP_MUL, true}},
    {MAT_DIV + SCR_VAR_FLOAT, {OP_DIV, true}},
};

// The logical operators of the comparison group, which combine two words as ints do.
constexpr tArithmeticOp kLogical[] = {
    {BIN_LOG_AND, {OP_LOG_AND, false}},
    {BIN_LOG_OR, {OP_LOG_OR, false}},
};

// The assignments that store one word to the address below their value (not strings,
// conversions, vectors or integer division).
constexpr tArithmeticOp kStores[] = {
    {ASS_SET, {OP_MOV, false}},
    {ASS_SET + SCR_VAR_FLOAT, {OP_MOV, true}},
    {ASS_ADD, {OP_ADD, false}},
    {ASS_SUB, {OP_SUB, false}},
    {ASS_MUL, {OP_MUL, false}},
    {ASS_ADD + SCR_VAR_FLOAT, {OP_ADD, true}},
    {ASS_SUB + SCR_VAR_FLOAT, {OP_SUB, true}},
    {ASS_MUL + SCR_VAR_FLOAT, {OP_MUL, true}},
    {ASS_DIV + SCR_VAR_FLOAT, {OP_DIV, true}},
    {ASS_SET + SCR_VAR_STR, {OP_MOV, false, true}},
    {ASS_ADD + SCR_VAR_STR, {OP_ADD, false, true}},
};

// A comparison of two one-word operands: the relation and whether it is on floats.
struct tComparison
{
    eRelation relation;
    bool floating;
};
std::optional<tComparison> ComparisonOf(int op)
{
    constexpr struct
    {
        int family;
        eRelation relation;
    } kRelations[] = {{BIN_EQ, REL_EQ}, {BIN_NE, REL_NE}, {BIN_GE, REL_GE},
                      {BIN_LE, REL_LE}, {BIN_LT, REL_LT}, {BIN_GT, REL_GT}};
    // Ints compare alike as similar and equal; similar floats compare within a tolerance.
    if (op == BIN_SIMILAR + SCR_VAR_INT) return tComparison{REL_EQ, false};
    for (const auto& entry : kRelations)
    {
        if (op == entry.family + SCR_VAR_INT) return tComparison{entry.relation, false};
        if (op == entry.family + SCR_VAR_FLOAT) return tComparison{entry.relation, true};
    }
    return std::nullopt;
}

// A store through the address below the value, or an increment or decrement of the word there.
std::optional<tArithmetic> StoreOf(const tScrInstruction& instruction)
{
    if (instruction.group == SCR_GROUP_MAT &&
        (instruction.op == MAT_INC_REF || instruction.op == MAT_DEC_REF))
        return tArithmetic{OP_ADD, false};
    return instruction.group == SCR_GROUP_ASS ? Find(kStores, instruction.op) : std::nullopt;
}

bool IsJumpInstruction(const tScrInstruction& instruction)
{
    if (instruction.group != SCR_GROUP_SYS) return false;
    switch (instruction.op)
    {
    case SYS_JMP:
    case SYS_JMP_FALSE:
    case SYS_JMP_TRUE:
    case SYS_JMP_ALT:
    case SYS_JMP_GLOBAL:
    case SYS_BREAK:
    case SYS_CONTINUE:
        return true;
    default:
        return false;
    }
}

tScrFastOp Form(uint8_t kind, int index)
{
    tScrFastOp op{};
    op.kind = kind;
    op.length = 1;
    op.cost = 1;
    op.index = static_cast<uint32_t>(index);
    return op;
}

// An int branch's relation turned into a less-than where one means the same, which the run loop
// tests in one comparison: a >= b is !(a < b); with a constant c below the largest int, a > c is
// !(a < c + 1) and a <= c is a < c + 1; on two slots of one kind, a > b is b < a and a <= b is
// !(b < a).
void AsLessThan(tScrFastOp& op)
{
    const bool constant = op.kb == CONSTANT && static_cast<int32_t>(op.b) != INT32_MAX;
    const bool slots = op.pops == 0 && op.ka == op.kb && (op.ka == IN_FRAME || op.ka == IN_OBJECT);
    const bool greater = op.sub == REL_GT;
    if (op.sub == REL_GE)
        op.kd ^= 1;
    else if ((greater || op.sub == REL_LE) && constant)
    {
        op.b += 1;
        op.kd ^= greater;
    }
    else if ((greater || op.sub == REL_LE) && slots)
    {
        std::swap(op.a, op.b);
        op.kd ^= !greater;
    }
    else
        return;
    op.sub = REL_LT;
}

// The decoder of one file: the instructions, which of them a jump lands on, and their forms.
class cDecoder
{
public:
    cDecoder(const std::vector<tScrInstruction>& code, int file, const std::vector<uint32_t>& strings)
        : m_code(code), m_file(file), m_count(static_cast<int>(code.size())), m_landing(code.size() + 1),
          m_strings(strings)
    {
        for (const tScrInstruction& instruction : m_code)
            if (IsJumpInstruction(instruction) && ScrIpFile(instruction.operand) == m_file &&
                ScrIpIndex(instruction.operand) <= m_count)
                m_landing[ScrIpIndex(instruction.operand)] = true;
    }

    // Each instruction's own form.
    std::vector<tScrFastOp> Singles()
    {
        std::vector<tScrFastOp> singles;
        singles.reserve(m_code.size() + 1);
        for (int i = 0; i < m_count; ++i)
            singles.push_back(Single(i));
        DropStoredAddresses(singles);
        singles.push_back(Form(END, m_count));
        return singles;
    }

    // The fused op at i, or the single form there.
    tScrFastOp Fused(const std::vector<tScrFastOp>& singles, int i) const
    {
        tScrFastOp op = singles[i];
        if (const std::optional<tScrFastOp> element = ElementOp(singles, i)) return *element;
        if (const std::optional<tScrFastOp> store = ElementStore(singles, i)) return *store;
        if (const std::optional<tScrFastOp> element = IndexedElement(singles, i)) return *element;
        // An element of an array in the frame or the object: its address is not pushed.
        if (IsArrayElement(singles, i))
        {
            tScrFastOp element = singles[i + 1];
            element.ka = op.kind == ADDR_LOCAL ? IN_FRAME : IN_OBJECT;
            element.a = op.a;
            element.pops = 1;
            return Covering(op, element, i, 2);
        }
        if (const std::optional<tScrFastOp> expression = Expression(singles, i)) return *expression;
        if (const std::optional<tScrFastOp> scopes = ScopeRun(singles, i)) return *scopes;
        if (const std::optional<tScrFastOp> wait = WaitCall(singles, i)) return *wait;
        if (const std::optional<tScrFastOp> selector = SelectorUse(singles, i)) return *selector;
        // Operands pushed for the consumer after them: at most two, each taken in place.
        int at = i;
        tScrFastOp operands[2];
        int taken = 0;
        while (taken < 2 && singles[at].kind == PUSH)
            operands[taken++] = singles[at++];
        const tScrFastOp& consumer = singles[at];
        if (taken == 0) return FuseResult(singles, op, i + 1);
        if (consumer.kind == ARITH_INT || consumer.kind == ARITH_FLOAT || consumer.kind == COMPARE_INT ||
            consumer.kind == COMPARE_FLOAT)
        {
            op = consumer;
            if (taken == 2)
            {
                SetOperand(op, 0, operands[0]);
                SetOperand(op, 1, operands[1]);
            }
            else
                SetOperand(op, 1, operands[0]);
        }
        else if ((consumer.kind == STORE_INT || consumer.kind == STORE_FLOAT ||
                  consumer.kind == STORE_STRING) &&
                 consumer.pops == 1)
        {
            // Only the value right below the store is its operand.
            if (taken == 2) return singles[i];
            op = consumer;
            // The value is the stack operand: the first for a plain store, else the second.
            SetOperand(op, op.ka == ON_STACK ? 0 : 1, operands[0]);
        }
        else if (consumer.kind == BREAK && taken == 1)
        {
            op = consumer;
            SetOperand(op, 0, operands[0]);
        }
        else if ((consumer.kind == JMP_FALSE || consumer.kind == JMP_TRUE) && taken == 1 &&
                 operands[0].ka == CONSTANT)
            return ConstantBranch(singles[i], consumer, i);
        else
            return singles[i];
        op.pops = static_cast<uint8_t>(op.pops - taken);
        return FuseResult(singles, Covering(singles[i], op, i, at + 1 - i), at + 1);
    }

private:
    // The single form of instruction i.
    tScrFastOp Single(int i) const
    {
        const tScrInstruction& instruction = m_code[i];
        const uint32_t operand = instruction.operand;
        tScrFastOp op = Form(SLOW, i);
        op.a = operand;
        if (const std::optional<eOperand> slot = PushedSlot(instruction))
        {
            op.kind = PUSH;
            op.ka = *slot;
            return op;
        }
        switch (instruction.group)
        {
        case SCR_GROUP_MAT:
            if (const std::optional<tArithmetic> arithmetic = Find(kArithmetic, instruction.op))
                return Operation(op, arithmetic->floating ? ARITH_FLOAT : ARITH_INT, arithmetic->operation);
            return op;
        case SCR_GROUP_BIN:
            if (const std::optional<tComparison> comparison = ComparisonOf(instruction.op))
                return Operation(op, comparison->floating ? COMPARE_FLOAT : COMPARE_INT,
                                 comparison->relation);
            if (const std::optional<tArithmetic> logical = Find(kLogical, instruction.op))
                return Operation(op, ARITH_INT, logical->operation);
            return op;
        case SCR_GROUP_ASS:
            if (instruction.op == ASS_SET || instruction.op == ASS_SET + SCR_VAR_FLOAT)
                op.kind = ASSIGN;
            else if (instruction.op == ASS_ADD || instruction.op == ASS_SUB || instruction.op == ASS_MUL)
            {
                op.kind = ASSIGN;
                op.sub = instruction.op == ASS_ADD ? OP_ADD : instruction.op == ASS_SUB ? OP_SUB : OP_MUL;
            }
            return op;
        case SCR_GROUP_SLT:
            if (instruction.op == SLT_ADDR_LOCAL) op.kind = ADDR_LOCAL;
            if (instruction.op == SLT_ADDR_MEMBER) op.kind = ADDR_MEMBER;
            if (instruction.op == SLT_ELEMENT || instruction.op == SLT_ADDR_ELEMENT)
            {
                op.kind = instruction.op == SLT_ELEMENT ? ELEMENT : ADDR_ELEMENT;
                op.ka = ON_STACK;
                op.pops = 2;
                op.d = operand;
            }
            return op;
        case SCR_GROUP_SYS:
            return SystemForm(op, instruction);
        default:
            return op;
        }
    }

    static tScrFastOp Operation(tScrFastOp op, uint8_t kind, uint8_t sub)
    {
        op.kind = kind;
        op.sub = sub;
        op.ka = op.kb = ON_STACK;
        op.pops = 2;
        return op;
    }

    tScrFastOp SystemForm(tScrFastOp op, const tScrInstruction& instruction) const
    {
        switch (instruction.op)
        {
        case SYS_NOP:
        case SYS_NOP_FILLER:
            op.kind = NOP;
            return op;
        case SYS_PUSH_CLASS:
        case SYS_PUSH_CONST:
            op.kind = PUSH;
            op.ka = CONSTANT;
            return op;
        case SYS_PUSH_STRING:
            // A constant's handle, known once its project is loaded (one out of range faults).
            if (instruction.operand >= m_strings.size()) return op;
            op.kind = PUSH;
            op.ka = CONSTANT;
            op.a = m_strings[instruction.operand];
            return op;
        case SYS_JMP:
        case SYS_JMP_ALT:
        case SYS_JMP_GLOBAL:
        case SYS_JMP_FALSE:
        case SYS_JMP_TRUE:
            // Jumps get their form only when the target lies in the same file.
            if (ScrIpFile(instruction.operand) != m_file || ScrIpIndex(instruction.operand) >= m_count)
                return op;
            op.kind = instruction.op == SYS_JMP_FALSE  ? JMP_FALSE
                      : instruction.op == SYS_JMP_TRUE ? JMP_TRUE
                                                       : JMP;
            op.target = static_cast<uint32_t>(ScrIpIndex(instruction.operand));
            return op;
        case SYS_BREAK:
        case SYS_CONTINUE:
            if (ScrIpFile(instruction.operand) != m_file || ScrIpIndex(instruction.operand) >= m_count)
                return op;
            op.kind = BREAK;
            op.ka = ON_STACK;
            op.pops = 1;
            op.target = static_cast<uint32_t>(ScrIpIndex(instruction.operand));
            return op;
        case SYS_MOVE_RESULTS:
            if (instruction.operand == 0) op.kind = MOVE_RESULTS;
            return op;
        case SYS_CALL_VIRTUAL:
            op.kind = CALL_VIRTUAL;
            // A call's target is its own index: the return address it pushes.
            op.target = op.index;
            op.b = 0;
            return op;
        default:
            break;
        }
        constexpr struct
        {
            int instruction;
            eKind kind;
        } kPlain[] = {
            {SYS_RETURN, RETURN},
            {SYS_PUSH_OBJECT_POS, PUSH_OBJECT_POS},
            {SYS_POP_OBJECT_POS, POP_OBJECT_POS},
            {SYS_OBJECT_FROM_LOCAL, OBJECT_FROM_LOCAL},
            {SYS_OBJECT_FROM_MEMBER, OBJECT_FROM_MEMBER},
            {SYS_ENTER_SCOPE_SAVE_FRAME, ENTER_SCOPE_SAVE_FRAME},
            {SYS_LEAVE_SCOPE_RESTORE_FRAME, LEAVE_SCOPE_RESTORE_FRAME},
            {SYS_ENTER_SCOPE, ENTER_SCOPE},
            {SYS_LEAVE_SCOPE, LEAVE_SCOPE},
            {SYS_COPY_TO_CALL, COPY_TO_CALL},
            {SYS_COPY_FROM_CALL, COPY_FROM_CALL},
            {SYS_DROP_CALL, DROP_CALL},
        };
        for (const auto& plain : kPlain)
            if (instruction.op == plain.instruction) op.kind = plain.kind;
        if (op.kind == ENTER_SCOPE || op.kind == LEAVE_SCOPE)
        {
            op.a = 1; // one scope, nothing dropped
            op.b = 0;
        }
        return op;
    }

    // An address pushed only for the assignment that stores to it (its value computed by operand
    // forms in between, no jump landing after the address) is not pushed: the assignment stores
    // to the slot. Both forms stay so whichever way the run reaches them.
    void DropStoredAddresses(std::vector<tScrFastOp>& singles) const
    {
        for (int i = 0; i < m_count; ++i)
        {
            if (singles[i].kind != ADDR_LOCAL && singles[i].kind != ADDR_MEMBER) continue;
            int depth = 0;
            for (int j = i + 1; j < m_count && !m_landing[j]; ++j)
            {
                const std::optional<tArithmetic> store = StoreOf(m_code[j]);
                const bool step = m_code[j].group == SCR_GROUP_MAT;
                if (store && depth == (step ? 0 : 1))
                {
                    singles[j] = StoreForm(singles[i], *store, m_code[j], j);
                    singles[i].kind = NOP;
                    break;
                }
                const uint8_t kind = singles[j].kind;
                if (kind == PUSH || kind == ADDR_LOCAL || kind == ADDR_MEMBER)
                    ++depth;
                else if (kind == ARITH_INT || kind == ARITH_FLOAT || kind == COMPARE_INT ||
                         kind == COMPARE_FLOAT || kind == ELEMENT)
                    --depth;
                else if (kind != NOP)
                    break;
                if (depth < 0) break;
            }
        }
    }

    static tScrFastOp StoreForm(const tScrFastOp& address, tArithmetic store,
                                const tScrInstruction& instruction, int j)
    {
        tScrFastOp op = Form(store.text ? STORE_STRING : store.floating ? STORE_FLOAT : STORE_INT, j);
        op.kd = address.kind == ADDR_LOCAL ? IN_FRAME : IN_OBJECT;
        op.d = address.a;
        op.sub = store.operation;
        if (instruction.group == SCR_GROUP_MAT)
        {
            // An increment or decrement in place.
            op.ka = op.kd;
            op.a = op.d;
            op.kb = CONSTANT;
            op.b = instruction.op == MAT_INC_REF ? 1u : ~0u;
            return op;
        }
        op.pops = 1;
        if (store.operation == OP_MOV)
        {
            // The value alone: the second operand is none.
            op.ka = ON_STACK;
            op.kb = CONSTANT;
        }
        else
        {
            // A compound assignment: the slot with the value.
            op.ka = op.kd;
            op.a = op.d;
            op.kb = ON_STACK;
        }
        return op;
    }

    // An element of an array in the frame or the object (its address not pushed) at i.
    static bool IsArrayElement(const std::vector<tScrFastOp>& singles, size_t i)
    {
        return i + 1 < singles.size() && (singles[i].kind == ADDR_LOCAL || singles[i].kind == ADDR_MEMBER) &&
               (singles[i + 1].kind == ELEMENT || singles[i + 1].kind == ADDR_ELEMENT);
    }

    // An element of an array in the frame or the object whose index is an operand, or an int
    // arithmetic of two operands (cells[k - 1]): one op that pushes only the element.
    std::optional<tScrFastOp> IndexedElement(const std::vector<tScrFastOp>& singles, int i) const
    {
        const size_t at = static_cast<size_t>(i);
        if (singles[at].kind != PUSH) return std::nullopt;
        const bool computed = at + 2 < singles.size() && singles[at + 1].kind == PUSH &&
                              singles[at + 2].kind == ARITH_INT && singles[at + 2].pops == 2;
        const size_t address = at + (computed ? 3 : 1);
        if (!IsArrayElement(singles, address)) return std::nullopt;
        tScrFastOp element = singles[address + 1];
        element.ka = singles[address].kind == ADDR_LOCAL ? IN_FRAME : IN_OBJECT;
        element.a = singles[address].a;
        element.pops = 0;
        if (computed)
        {
            WithInner(element, 0, singles[at + 2], singles[at], singles[at + 1]);
            element.kb = INNER;
        }
        else
            SetOperand(element, 1, singles[at]);
        return Covering(singles[at], element, i, static_cast<int>(address + 2 - at));
    }

    // An element's address (its index an operand or an arithmetic of two), a value that pops
    // nothing (a push or an arithmetic of operands) and the plain assignment: one op that stores
    // the value into the element.
    std::optional<tScrFastOp> ElementStore(const std::vector<tScrFastOp>& singles, int i) const
    {
        const std::optional<tScrFastOp> address = IndexedElement(singles, i);
        if (!address || address->kind != ADDR_ELEMENT) return std::nullopt;
        const int at = i + address->length;
        const tScrFastOp value = Fused(singles, at);
        const bool computed = value.kind == ARITH_INT || value.kind == ARITH_FLOAT;
        const size_t assign = static_cast<size_t>(at + value.length);
        if (value.pops != 0 || (!computed && value.kind != PUSH) || value.ka == INNER_SECOND ||
            value.kb == INNER_SECOND || assign >= singles.size() || singles[assign].kind != ASSIGN ||
            singles[assign].sub != OP_MOV)
            return std::nullopt;
        tScrFastOp store = value;
        store.kind = value.kind == ARITH_FLOAT ? STORE_ELEMENT_FLOAT : STORE_ELEMENT_INT;
        if (!computed) store.sub = OP_MOV;
        store.kd = address->ka;
        store.d = address->a;
        store.kIndex = address->kb;
        store.elementIndex = address->b;
        store.elementCount = address->d;
        if (address->kb == INNER)
        {
            store.inner[1] = address->inner[0];
            store.kIndex = INNER_SECOND;
        }
        return Covering(singles[i], store, i, static_cast<int>(assign) + 1 - i);
    }

    // An operand of an element op at i (a push, or the read of a frame array's element at a frame
    // word plus a constant) and the instructions it covers.
    std::optional<tElementOperand> ElementOperandAt(const std::vector<tScrFastOp>& singles, int i,
                                                    int& length) const
    {
        if (i >= m_count) return std::nullopt;
        const std::optional<tScrFastOp> read = IndexedElement(singles, i);
        length = read ? read->length : 1;
        return ElementOperandOf(read ? *read : singles[i]);
    }

    // Elements of frame arrays at frame words plus constants stored to, combined or compared: one op
    // (see ARITH_ELEMENT_AT).
    std::optional<tScrFastOp> ElementOp(const std::vector<tScrFastOp>& singles, int i) const
    {
        const std::optional<tScrFastOp> address = IndexedElement(singles, i);
        if (address && address->kind == ADDR_ELEMENT) return ElementStoreOp(singles, i, *address);
        return ElementValueOp(singles, i);
    }

    // An element's address, an operand (or two and their arithmetic) and the assignment; or the
    // element, an operand and a compound assignment.
    std::optional<tScrFastOp> ElementStoreOp(const std::vector<tScrFastOp>& singles, int i,
                                             const tScrFastOp& address) const
    {
        const std::optional<tScrElementAt> target = FrameElementAt(address);
        int at = i + address.length, length = 0;
        const std::optional<tElementOperand> a = target ? ElementOperandAt(singles, at, length) : std::nullopt;
        if (!a) return std::nullopt;
        at += length;
        tScrFastOp op{};
        if (singles[at].kind == ASSIGN)
        {
            const uint8_t operation = singles[at].sub;
            const tElementOperand stored{ELEMENT_AT, 0, *target}, none{CONSTANT, 0, {}};
            const bool made = operation == OP_MOV ? MakeElementStore(op, *target, *a, none, operation, false)
                                                  : MakeElementStore(op, *target, stored, *a, operation, false);
            return made ? std::optional(Covering(singles[i], op, i, at + 1 - i)) : std::nullopt;
        }
        const std::optional<tElementOperand> b = ElementOperandAt(singles, at, length);
        if (!b) return std::nullopt;
        at += length;
        const tScrFastOp& arithmetic = singles[at];
        if (at >= m_count || !IsTwoOperandArithmetic(arithmetic) || singles[at + 1].kind != ASSIGN ||
            singles[at + 1].sub != OP_MOV ||
            !MakeElementStore(op, *target, *a, *b, arithmetic.sub, arithmetic.kind == ARITH_FLOAT))
            return std::nullopt;
        return Covering(singles[i], op, i, at + 2 - i);
    }

    // An element combined with the value below it on the stack; two operands, at least one an
    // element, and their arithmetic, or their comparison and the jump on it (plain operands have
    // forms of their own).
    std::optional<tScrFastOp> ElementValueOp(const std::vector<tScrFastOp>& singles, int i) const
    {
        int at = i, length = 0;
        const std::optional<tElementOperand> a = ElementOperandAt(singles, at, length);
        if (!a) return std::nullopt;
        at += length;
        tScrFastOp op{};
        if (a->kind == ELEMENT_AT && IsTwoOperandArithmetic(singles[at]))
        {
            if (!MakeElementArithmetic(op, tElementOperand{ON_STACK, 0, {}}, *a, singles[at].sub,
                                       singles[at].kind == ARITH_FLOAT))
                return std::nullopt;
            return Covering(singles[i], op, i, at + 1 - i);
        }
        const std::optional<tElementOperand> b = ElementOperandAt(singles, at, length);
        if (!b || (a->kind != ELEMENT_AT && b->kind != ELEMENT_AT)) return std::nullopt;
        at += length;
        const tScrFastOp& consumer = singles[at];
        if (IsTwoOperandArithmetic(consumer))
        {
            if (!MakeElementArithmetic(op, *a, *b, consumer.sub, consumer.kind == ARITH_FLOAT)) return std::nullopt;
            return Covering(singles[i], op, i, at + 1 - i);
        }
        const bool compares = (consumer.kind == COMPARE_INT || consumer.kind == COMPARE_FLOAT) && consumer.pops == 2;
        const tScrFastOp& jump = singles[std::min(at + 1, m_count)];
        if (!compares || (jump.kind != JMP_FALSE && jump.kind != JMP_TRUE) ||
            !MakeElementBranch(op, *a, *b, consumer.sub, consumer.kind == COMPARE_FLOAT, jump.kind == JMP_TRUE,
                               jump.target))
            return std::nullopt;
        return Covering(singles[i], op, i, at + 2 - i);
    }

    static bool IsTwoOperandArithmetic(const tScrFastOp& op)
    {
        return (op.kind == ARITH_INT || op.kind == ARITH_FLOAT) && op.pops == 2;
    }

    // Operands pushed for two or three arithmetic or comparison instructions, their inner
    // arithmetic computed in place, its result not pushed: (x f y) g z, x g (y f z), (x f y) g
    // (z h w), and (y f z) taken with the value below it on the stack.
    std::optional<tScrFastOp> Expression(const std::vector<tScrFastOp>& singles, int i) const
    {
        const int size = static_cast<int>(singles.size());
        const auto push = [&](int k) { return k < size && singles[k].kind == PUSH; };
        const auto arithmetic = [&](int k)
        {
            return k < size && (singles[k].kind == ARITH_INT || singles[k].kind == ARITH_FLOAT) &&
                   singles[k].pops == 2;
        };
        const auto consumer = [&](int k)
        {
            return arithmetic(k) ||
                   (k < size && (singles[k].kind == COMPARE_INT || singles[k].kind == COMPARE_FLOAT) &&
                    singles[k].pops == 2);
        };
        if (!push(i) || !push(i + 1)) return std::nullopt;
        if (arithmetic(i + 2) && push(i + 3) && push(i + 4) && arithmetic(i + 5) && consumer(i + 6))
        {
            tScrFastOp op = singles[i + 6];
            WithInner(op, 0, singles[i + 2], singles[i], singles[i + 1]);
            WithInner(op, 1, singles[i + 5], singles[i + 3], singles[i + 4]);
            op.ka = INNER;
            op.kb = INNER_SECOND;
            op.pops = 0;
            return FuseResult(singles, Covering(singles[i], op, i, 7), i + 7);
        }
        const bool innerFirst = arithmetic(i + 2) && push(i + 3);
        if (consumer(i + 4) && (innerFirst || (push(i + 2) && arithmetic(i + 3))))
        {
            const int innerAt = innerFirst ? i + 2 : i + 3;
            const int x = innerFirst ? i : i + 1;
            tScrFastOp op = singles[i + 4];
            WithInner(op, 0, singles[innerAt], singles[x], singles[x + 1]);
            // The outer operation's other operand: z after the inner result, or x before it.
            (innerFirst ? op.ka : op.kb) = INNER;
            SetOperand(op, innerFirst ? 1 : 0, singles[innerFirst ? i + 3 : i]);
            op.pops = 0;
            return FuseResult(singles, Covering(singles[i], op, i, 5), i + 5);
        }
        if (!arithmetic(i + 2) || !consumer(i + 3)) return std::nullopt;
        // The inner result is the consumer's second operand, its first the word on the stack.
        tScrFastOp op = singles[i + 3];
        WithInner(op, 0, singles[i + 2], singles[i], singles[i + 1]);
        op.kb = INNER;
        op.pops = 1;
        return FuseResult(singles, Covering(singles[i], op, i, 4), i + 4);
    }

    // A latent engine member of the object itself with its class import pushed right before it,
    // as the compiler emits every wait.
    std::optional<tScrFastOp> WaitCall(const std::vector<tScrFastOp>& singles, int i) const
    {
        if (i + 1 >= m_count || singles[i].kind != PUSH || singles[i].ka != CONSTANT) return std::nullopt;
        const tScrInstruction& call = m_code[i + 1];
        if (call.group != SCR_GROUP_EXT || call.op > EXT_CALL + SCR_VAR_FLOAT) return std::nullopt;
        tScrFastOp op = Form(WAIT_CALL, i);
        op.a = call.operand;
        op.b = singles[i].a;
        op.sub = static_cast<uint8_t>(call.op - EXT_CALL);
        return Covering(singles[i], op, i, 2);
    }

    // Scopes opened one after the other, or left one after the other (after a switch's selector
    // is dropped from the call stack): one op.
    static std::optional<tScrFastOp> ScopeRun(const std::vector<tScrFastOp>& singles, int i)
    {
        constexpr int kMostMarks = 8;
        const uint8_t kind = singles[i].kind;
        const bool opens = kind == ENTER_SCOPE;
        if (!opens && kind != LEAVE_SCOPE && kind != DROP_CALL) return std::nullopt;
        const int dropped = kind == DROP_CALL;
        int marks = 0;
        while (marks < kMostMarks && singles[i + dropped + marks].kind == (opens ? ENTER_SCOPE : LEAVE_SCOPE))
            ++marks;
        if (marks == 0 || dropped + marks < 2) return std::nullopt;
        tScrFastOp op = singles[i + dropped];
        op.a = static_cast<uint32_t>(marks);
        op.b = static_cast<uint32_t>(dropped);
        return Covering(singles[i], op, i, dropped + marks);
    }

    // A switch's selector: pushed onto both stacks at once, and compared with a case's label where
    // it lies on the call stack.
    static std::optional<tScrFastOp> SelectorUse(const std::vector<tScrFastOp>& singles, int i)
    {
        const tScrFastOp& first = singles[i];
        const tScrFastOp& second = singles[i + 1];
        if (first.kind == PUSH && second.kind == COPY_TO_CALL)
        {
            tScrFastOp copy = second;
            SetOperand(copy, 0, first);
            return Covering(first, copy, i, 2);
        }
        if (first.kind != COPY_FROM_CALL || second.kind != PUSH || i + 2 >= static_cast<int>(singles.size()))
            return std::nullopt;
        tScrFastOp compare = singles[i + 2];
        if ((compare.kind != COMPARE_INT && compare.kind != COMPARE_FLOAT) || compare.pops != 2)
            return std::nullopt;
        compare.ka = ON_CALL;
        SetOperand(compare, 1, second);
        compare.pops = 0;
        return FuseResult(singles, Covering(first, compare, i, 3), i + 3);
    }

    static void WithInner(tScrFastOp& op, int which, const tScrFastOp& arithmetic, const tScrFastOp& x,
                          const tScrFastOp& y)
    {
        tScrInnerOp& inner = op.inner[which];
        inner.sub = arithmetic.sub;
        inner.floating = arithmetic.kind == ARITH_FLOAT;
        inner.kx = x.ka;
        inner.x = x.a;
        inner.ky = y.ka;
        inner.y = y.a;
    }

    static void SetOperand(tScrFastOp& op, int which, const tScrFastOp& push)
    {
        (which == 0 ? op.ka : op.kb) = push.ka;
        (which == 0 ? op.a : op.b) = push.a;
    }

    // op fused at i over `length` instructions; its first instruction alone is the single form.
    static tScrFastOp Covering(const tScrFastOp& first, tScrFastOp op, int i, int length)
    {
        if (length == 1) return first;
        op.index = static_cast<uint32_t>(i);
        op.length = static_cast<uint8_t>(length);
        op.cost = op.length;
        return op;
    }

    // A branch on a constant (the test of `while (true)`) always jumps or never does: a jump
    // either way, which the ops before it then skip.
    static tScrFastOp ConstantBranch(const tScrFastOp& push, const tScrFastOp& branch, int i)
    {
        const bool jumps = (push.a != 0) == (branch.kind == JMP_TRUE);
        tScrFastOp jump = Form(JMP, i);
        jump.target = jumps ? branch.target : static_cast<uint32_t>(i + 2);
        return Covering(push, jump, i, 2);
    }

    // A result stored or branched on at once is neither pushed nor popped.
    static tScrFastOp FuseResult(const std::vector<tScrFastOp>& singles, tScrFastOp op, int after)
    {
        const tScrFastOp& consumer = singles[after];
        const bool arithmetic = op.kind == ARITH_INT || op.kind == ARITH_FLOAT;
        const bool comparison = op.kind == COMPARE_INT || op.kind == COMPARE_FLOAT;
        // A plain store copies the word: the arithmetic's own type decides.
        if (arithmetic && (consumer.kind == STORE_INT || consumer.kind == STORE_FLOAT) &&
            consumer.sub == OP_MOV && consumer.ka == ON_STACK)
        {
            const uint32_t first = op.index;
            const int length = after + 1 - static_cast<int>(first);
            op.kind = op.kind == ARITH_INT ? STORE_INT : STORE_FLOAT;
            op.kd = consumer.kd;
            op.d = consumer.d;
            op.length = static_cast<uint8_t>(length);
            op.cost = op.length;
            return op;
        }
        // A compound assignment of an arithmetic of two operands: the arithmetic is its inner one.
        const bool plainOperands = op.pops == 0 && !IsInner(op.ka) && !IsInner(op.kb);
        if (arithmetic && plainOperands && (consumer.kind == STORE_INT || consumer.kind == STORE_FLOAT) &&
            consumer.sub != OP_MOV && consumer.kb == ON_STACK && consumer.pops == 1)
        {
            tScrFastOp store = consumer;
            tScrFastOp x = op, y = op;
            y.ka = op.kb;
            y.a = op.b;
            WithInner(store, 0, op, x, y);
            store.kb = INNER;
            store.pops = 0;
            store.index = op.index;
            store.length = static_cast<uint8_t>(after + 1 - static_cast<int>(op.index));
            store.cost = store.length;
            return store;
        }
        if (comparison && (consumer.kind == JMP_FALSE || consumer.kind == JMP_TRUE))
        {
            op.kind = op.kind == COMPARE_INT ? BRANCH_INT : BRANCH_FLOAT;
            op.kd = consumer.kind == JMP_TRUE;
            if (op.kind == BRANCH_INT) AsLessThan(op);
            op.target = consumer.target;
            op.length = static_cast<uint8_t>(after + 1 - static_cast<int>(op.index));
            op.cost = op.length;
            return op;
        }
        return op;
    }

    const std::vector<tScrInstruction>& m_code;
    const int m_file;
    const int m_count;
    std::vector<bool> m_landing;
    const std::vector<uint32_t>& m_strings; // the handles of the string constants
};

// Where a run that reaches op at index i goes on: through the jumps and NOPs after it, the
// budget counting each.
tScrFastOp* Threaded(std::vector<tScrFastOp>& fast, uint32_t i, uint8_t& cost)
{
    for (int hops = 0; hops < kMaxThreadedJumps && cost < 200; ++hops)
    {
        const tScrFastOp& op = fast[i];
        if (op.kind != JMP && op.kind != NOP) break;
        i = op.kind == JMP ? op.target : i + 1;
        cost += op.length;
    }
    return &fast[i];
}

void Link(std::vector<tScrFastOp>& fast, tScrFastOp& op)
{
    if (op.kind == END) return;
    if (op.kind == BREAK)
    {
        op.next = Threaded(fast, op.target, op.cost);
        return;
    }
    // A jump run on its own (a wait resumes on the one that closes its loop) goes on through the
    // jumps at its destination too.
    if (op.kind == JMP)
    {
        op.next = Threaded(fast, op.target, op.cost);
        return;
    }
    if (op.kind == NOP)
    {
        op.next = &fast[op.index + 1];
        return;
    }
    if (op.kind != JMP_FALSE && op.kind != JMP_TRUE && !IsBranchKind(op.kind))
    {
        op.next = Threaded(fast, op.index + op.length, op.cost);
        return;
    }
    // Either way of a branch pays for the jumps it skips when it is taken.
    op.next = Threaded(fast, op.index + op.length, op.nextExtra);
    op.jump = Threaded(fast, op.target, op.jumpExtra);
}

// A global function's call in the same file: its frame (operand: frame words), the return address
// and the jump to the function's entry become one op at the first of them, which returns after
// the jump. The function's body is found once every op has its fused form.
void FuseStaticCall(const std::vector<tScrInstruction>& code, std::vector<tScrFastOp>& fast, int i)
{
    const auto isSys = [&](int at, int op) { return IsScrInstruction(code[at], SCR_GROUP_SYS, op); };
    if (i + 2 >= static_cast<int>(code.size()) || !isSys(i, SYS_ENTER_FRAME) ||
        !isSys(i + 1, SYS_PUSH_RETURN) || fast[i + 2].kind != JMP || fast[i + 2].length != 1)
        return;
    tScrFastOp& op = fast[i];
    op = Form(CALL_STATIC, i);
    op.length = op.cost = 3;
    op.calleeFrameWords = code[i].operand;
    op.b = fast[i + 2].target; // the entry
    op.target = static_cast<uint32_t>(i + 2);
}

// An argument a fused call computes itself: a value that pops nothing.
bool IsArgument(const tScrFastOp& op)
{
    return op.pops == 0 && !IsInner(op.ka) && !IsInner(op.kb) &&
           (op.kind == PUSH || op.kind == ARITH_INT || op.kind == ARITH_FLOAT);
}

// A call's opening scope, its arguments (up to kMostCallArguments) and a call become one op. `fast` holds the
// file's fused forms and the end op after them.
void FuseScopedCall(std::vector<tScrFastOp>& fast, int i)
{
    tScrFastOp& op = fast[i];
    if (op.kind != ENTER_SCOPE_SAVE_FRAME) return;
    size_t call = static_cast<size_t>(i + 1);
    int arguments = 0;
    while (arguments < kMostCallArguments && call < fast.size() && IsArgument(fast[call]))
    {
        call += fast[call].length;
        ++arguments;
    }
    // A virtual call on an object of the frame or a member object: the object is taken right
    // before the call.
    uint8_t objectFrom = 0;
    uint32_t objectWord = 0;
    if (call + 1 < fast.size() &&
        (fast[call].kind == OBJECT_FROM_LOCAL || fast[call].kind == OBJECT_FROM_MEMBER) &&
        fast[call + 1].kind == CALL_VIRTUAL)
    {
        objectFrom = fast[call].kind;
        objectWord = fast[call].a;
        ++call;
    }
    if (call >= fast.size() || (fast[call].kind != CALL_VIRTUAL && fast[call].kind != CALL_STATIC)) return;
    tScrFastOp scoped = Form(SCOPED_CALL, i);
    scoped.target = static_cast<uint32_t>(call - static_cast<size_t>(i));
    scoped.length = static_cast<uint8_t>(scoped.target + fast[call].length);
    scoped.cost = scoped.length;
    scoped.argument = arguments ? &fast[static_cast<size_t>(i + 1)] : nullptr;
    scoped.arguments = static_cast<uint8_t>(arguments);
    scoped.objectFrom = objectFrom;
    scoped.objectWord = objectWord;
    op = scoped;
}

// A shaped store whose next op is a shaped compare-and-branch on frame words carries a copy of
// that test (the run loop takes it without loading the test's op; only runs without a budget do).
void CopyTest(tScrFastOp& op)
{
    const bool store = op.kind == STORE_FRAME_CONST || op.kind == STORE_FRAME_FRAME ||
                       op.kind == STORE_OBJECT_CONST || op.kind == STORE_OBJECT_FRAME;
    const tScrFastOp* test = op.next;
    if (!store || !test || (test->kind != BRANCH_FRAME_CONST && test->kind != BRANCH_FRAME_FRAME)) return;
    op.testKind = test->kind;
    op.testRelation = test->sub;
    op.testOutcome = test->kd;
    op.testA = test->a;
    op.testB = test->b;
    op.testNext = test->next;
    op.testJump = test->jump;
}

// The relation that holds exactly when `relation` does not.
uint8_t Inverse(uint8_t relation)
{
    constexpr uint8_t kInverse[] = {REL_NE, REL_EQ, REL_LT, REL_GT, REL_GE, REL_LE};
    return kInverse[relation];
}
} // namespace

void vm_fast::MakeFrameSum(tScrFastOp& op)
{
    // Frame words this far out are left to the general handlers (the reach must not wrap).
    constexpr uint32_t kMostWords = 1u << 24;
    const bool constant = op.kind == STORE_FRAME_CONST;
    const bool subtracts = constant && op.sub == OP_SUB;
    if ((!constant && op.kind != STORE_FRAME_FRAME) || (op.sub != OP_ADD && !subtracts)) return;
    const bool tested = op.testKind == BRANCH_FRAME_CONST || op.testKind == BRANCH_FRAME_FRAME;
    const bool testsFrame = op.testKind == BRANCH_FRAME_FRAME;
    if (tested && !constant) return;
    uint32_t last = std::max({op.d, op.a, constant ? 0u : op.b});
    if (tested) last = std::max({last, op.testA, testsFrame ? op.testB : 0u});
    if (last >= kMostWords || (tested && op.testRelation > REL_GT)) return;
    uint8_t kind = constant ? SUM_FRAME_CONST : SUM_FRAME_FRAME;
    if (tested)
    {
        // The test jumps when its relation holds (or fails): the kind names the one that jumps.
        const uint8_t jumps = op.testOutcome ? op.testRelation : Inverse(op.testRelation);
        kind = static_cast<uint8_t>((testsFrame ? STEP_TEST_FRAME_EQ : STEP_TEST_CONST_EQ) + jumps);
        op.testRelation = jumps;
        op.testOutcome = 1;
    }
    // Ints wrap: subtracting a constant is adding its negative, as the checked path would too.
    if (subtracts)
    {
        op.sub = OP_ADD;
        op.b = 0u - op.b;
    }
    op.reach = last + 1;
    op.kind = kind;
}

void vm_fast::MakeFrameElement(tScrFastOp& op)
{
    constexpr uint64_t kMostWords = 1u << 24;
    const std::optional<tScrElementAt> element = op.kind == ELEMENT ? FrameElementAt(op) : std::nullopt;
    if (!element) return;
    const uint64_t reach = std::max(uint64_t{element->first} + element->count, uint64_t{element->index} + 1);
    if (reach > kMostWords) return;
    op.ka = ELEMENT_AT;
    op.elements[0] = *element;
    op.kb = CONSTANT;
    op.b = 0;
    op.sub = OP_MOV;
    op.floating = 0;
    op.reach = static_cast<uint32_t>(reach);
    op.kind = ARITH_ELEMENT_AT;
}

namespace
{
// A switch's case test: the selector copy on the call stack equal to a constant jumps.
bool IsCaseTest(const tScrFastOp& op)
{
    return op.kind == BRANCH_INT_EQ && op.ka == ON_CALL && op.kb == CONSTANT && op.pops == 0 && op.kd == 1;
}

// The case tests right after a switch's selector copy become a jump table over the range of their
// labels: the first test a value matches decides, as the chain would, and any other value goes on
// where the chain ends. The tables are laid out one after the other in `cases`.
void TableCases(std::vector<tScrFastOp>& ops, std::vector<tScrFastOp*>& cases)
{
    constexpr size_t kMostEntries = 256;
    std::vector<std::pair<size_t, size_t>> tabled; // the op's index and its table's first entry
    cases.clear();
    for (size_t i = 0; i < ops.size(); ++i)
    {
        tScrFastOp& copy = ops[i];
        if (copy.kind != COPY_TO_CALL) continue;
        std::vector<const tScrFastOp*> tests;
        const tScrFastOp* after = copy.next;
        for (; after && IsCaseTest(*after) && tests.size() < kMostEntries; after = after->next)
            tests.push_back(after);
        if (tests.size() < 2) continue;
        const auto [lowest, highest] =
            std::minmax_element(tests.begin(), tests.end(),
                                [](const tScrFastOp* x, const tScrFastOp* y)
                                { return static_cast<int32_t>(x->b) < static_cast<int32_t>(y->b); });
        const int64_t span =
            int64_t{static_cast<int32_t>((*highest)->b)} - static_cast<int32_t>((*lowest)->b) + 1;
        if (span > static_cast<int64_t>(kMostEntries)) continue;
        copy.caseFirst = (*lowest)->b;
        copy.caseCount = static_cast<uint32_t>(span);
        copy.caseDefault = const_cast<tScrFastOp*>(after);
        const size_t first = cases.size();
        cases.resize(first + copy.caseCount, copy.caseDefault);
        // The later tests first, so that an earlier one with the same label overwrites them.
        for (auto test = tests.rbegin(); test != tests.rend(); ++test)
            cases[first + ((*test)->b - copy.caseFirst)] = (*test)->jump;
        tabled.emplace_back(i, first);
    }
    for (const auto& [i, first] : tabled)
        ops[i].cases = cases.data() + first;
}

// A call on another object saves the object position right before its scope: one op.
void SaveObjectWithCall(std::vector<tScrFastOp>& fast, int i)
{
    const tScrFastOp& call = fast[i + 1];
    if (fast[i].kind != PUSH_OBJECT_POS || call.kind != SCOPED_CALL || call.length >= 255) return;
    tScrFastOp op = call;
    op.index = static_cast<uint32_t>(i);
    op.target = call.target + 1;
    op.length = static_cast<uint8_t>(call.length + 1);
    op.cost = op.length;
    op.savesObject = 1;
    fast[i] = op;
}
} // namespace

uint8_t vm_fast::ShapedKind(uint8_t kind, uint8_t pops, uint8_t kd, uint8_t ka, uint8_t kb)
{
    constexpr struct
    {
        uint8_t general, kd, ka, kb, shaped;
    } kShapes[] = {
        {BRANCH_INT, 0, IN_FRAME, CONSTANT, BRANCH_FRAME_CONST},
        {BRANCH_INT, 0, IN_FRAME, IN_FRAME, BRANCH_FRAME_FRAME},
        {BRANCH_INT, 0, IN_OBJECT, CONSTANT, BRANCH_OBJECT_CONST},
        {STORE_INT, IN_FRAME, IN_FRAME, CONSTANT, STORE_FRAME_CONST},
        {STORE_INT, IN_FRAME, IN_FRAME, IN_FRAME, STORE_FRAME_FRAME},
        {STORE_INT, IN_OBJECT, IN_OBJECT, CONSTANT, STORE_OBJECT_CONST},
        {STORE_INT, IN_OBJECT, IN_OBJECT, IN_FRAME, STORE_OBJECT_FRAME},
    };
    if (pops != 0) return kind;
    for (const auto& shape : kShapes)
        if (shape.general == kind && (kind != STORE_INT || shape.kd == kd) && shape.ka == ka &&
            shape.kb == kb)
            return shape.shaped;
    return kind;
}

uint8_t vm_fast::KeyedKind(uint8_t kind, uint8_t sub)
{
    constexpr struct
    {
        uint8_t general, first, count;
    } kKeyed[] = {
        {ARITH_INT, ARITH_INT_MOV, OP_LOG_OR + 1}, {ARITH_FLOAT, ARITH_FLOAT_MOV, OP_DIV + 1},
        {STORE_INT, STORE_INT_MOV, OP_XOR + 1},    {STORE_FLOAT, STORE_FLOAT_MOV, OP_DIV + 1},
        {BRANCH_INT, BRANCH_INT_EQ, REL_GT + 1},   {BRANCH_FLOAT, BRANCH_FLOAT_EQ, REL_GT + 1},
    };
    static_assert(ARITH_INT_LOG_OR - ARITH_INT_MOV == OP_LOG_OR &&
                  ARITH_FLOAT_DIV - ARITH_FLOAT_MOV == OP_DIV);
    static_assert(STORE_INT_XOR - STORE_INT_MOV == OP_XOR &&
                  STORE_FLOAT_DIV - STORE_FLOAT_MOV == OP_DIV);
    static_assert(BRANCH_INT_GT - BRANCH_INT_EQ == REL_GT && BRANCH_FLOAT_GT - BRANCH_FLOAT_EQ == REL_GT);
    for (const auto& keyed : kKeyed)
        if (keyed.general == kind && sub < keyed.count) return static_cast<uint8_t>(keyed.first + sub);
    return kind;
}

bool vm_fast::IsBranchKind(uint8_t kind)
{
#define QB_VM_SHAPED_BRANCH(form, name, shape) kind == form##_##name##_##shape ||
    return (kind >= BRANCH_INT && kind <= BRANCH_OBJECT_CONST) || kind == BRANCH_ELEMENT_AT ||
           (kind >= BRANCH_INT_EQ && kind <= BRANCH_FLOAT_GT) || QB_VM_SHAPED_BRANCHES(QB_VM_SHAPED_BRANCH, BRANCH_INT)
               QB_VM_SHAPED_BRANCHES(QB_VM_SHAPED_BRANCH, BRANCH_FLOAT) false;
#undef QB_VM_SHAPED_BRANCH
}

namespace
{
// The class of an operand at kind `kind`; false for one no shape holds. Frame words widen the
// reach.
bool ClassOf(uint8_t kind, uint32_t k, eOperandClass& operandClass, uint32_t& reach)
{
    if (kind == IN_FRAME && k == UINT32_MAX) return false;
    if (kind == IN_FRAME) reach = std::max(reach, k + 1);
    operandClass = kind == IN_FRAME || kind == CONSTANT ? CLASS_PLAIN
                   : kind == INNER                    ? CLASS_INNER
                   : kind == INNER_SECOND             ? CLASS_INNER_SECOND
                                                      : CLASS_STACK;
    return kind <= CONSTANT ? kind != IN_OBJECT : kind != ON_CALL && kind != ELEMENT_AT;
}

// An inner arithmetic a shaped handler computes: of frame words and constants, of the op's type.
bool IsPlainInner(const tScrInnerOp& inner, bool floating, uint32_t& reach)
{
    eOperandClass x, y;
    return ClassOf(inner.kx, inner.x, x, reach) && ClassOf(inner.ky, inner.y, y, reach) && x == CLASS_PLAIN &&
           y == CLASS_PLAIN && static_cast<bool>(inner.floating) == floating;
}
} // namespace

uint8_t vm_fast::ResolvedKind(const tScrFastOp& op, uint32_t& reach)
{
    constexpr struct
    {
        uint8_t keyed, shape, resolved;
    } kResolved[] = {
#define QB_VM_SHAPED_ENTRY(form, name, shape) {form##_##name, SHAPE_##shape, form##_##name##_##shape},
        QB_VM_SHAPED_FORMS(QB_VM_SHAPED_ENTRY)
#undef QB_VM_SHAPED_ENTRY
    };
    const bool store = (op.kind >= STORE_INT_MOV && op.kind <= STORE_INT_XOR) ||
                       (op.kind >= STORE_FLOAT_MOV && op.kind <= STORE_FLOAT_DIV);
    const bool floating = IsFloatKind(op.kind) || (op.kind >= BRANCH_FLOAT_EQ && op.kind <= BRANCH_FLOAT_GT);
    // A store's slot is a frame word as well.
    uint32_t touched = 1;
    if (store && (op.kd != IN_FRAME || op.d == UINT32_MAX)) return op.kind;
    if (store) touched = op.d + 1;
    eOperandClass a, b;
    if (!ClassOf(op.ka, op.a, a, touched) || !ClassOf(op.kb, op.b, b, touched)) return op.kind;
    if ((a == CLASS_INNER || b == CLASS_INNER) && !IsPlainInner(op.inner[0], floating, touched)) return op.kind;
    if (b == CLASS_INNER_SECOND && !IsPlainInner(op.inner[1], floating, touched)) return op.kind;
    for (int shape = 0; shape < SHAPE_NONE; ++shape)
    {
        if (ClassOfA(shape) != a || ClassOfB(shape) != b || PopsOf(shape) != op.pops) continue;
        for (const auto& entry : kResolved)
            if (entry.keyed == op.kind && entry.shape == shape)
            {
                reach = touched;
                return entry.resolved;
            }
    }
    return op.kind;
}

namespace
{
// The caller's scope around a call mostly ends right after it: the call's return goes on past
// that. `ops` ends with the end op, so the op after any call is among them.
void SetLandings(std::vector<tScrFastOp>& ops)
{
    for (tScrFastOp& op : ops)
    {
        if (op.kind != CALL_STATIC && op.kind != CALL_VIRTUAL) continue;
        const tScrFastOp& resume = (&op)[op.length];
        op.landing = resume.kind == LEAVE_SCOPE_RESTORE_FRAME ? resume.next : nullptr;
    }
}

// Which instructions of a file lie in a loop: between a jump back and the instruction it lands on.
std::vector<bool> InLoops(const std::vector<tScrInstruction>& code, int file)
{
    const int count = static_cast<int>(code.size());
    std::vector<int> opened(code.size() + 1);
    for (int i = 0; i < count; ++i)
    {
        const int to = ScrIpIndex(code[i].operand);
        if (!IsJumpInstruction(code[i]) || ScrIpFile(code[i].operand) != file || to > i) continue;
        ++opened[to];
        --opened[i + 1];
    }
    std::vector<bool> inLoop(code.size());
    for (int i = 0, open = 0; i < count; ++i)
        inLoop[i] = (open += opened[i]) > 0;
    return inLoop;
}

// A fused call on this (it saves the object position, takes no other object) whose return lands
// on the op that takes the position back keeps the kind of that save: its handler lets the call
// wait while calls pend (vm_run_loop.h, PendCallOnThis). Not in a loop: there the calls pending
// below are written at the first round, and the rounds after it save the object the common way.
void MarkCallOnThis(tScrFastOp& op, bool inLoop)
{
    if (op.kind != SCOPED_CALL || !op.savesObject || op.objectFrom || inLoop) return;
    const tScrFastOp* const landing = (&op)[op.target].landing;
    if (landing && landing->kind == POP_OBJECT_POS) op.kind = PUSH_OBJECT_POS;
}
} // namespace

void cVMachine::Decode(int file)
{
    tFile& decoded = m_files[file];
    const int count = static_cast<int>(decoded.code.size());
    cDecoder decoder(decoded.code, file, m_strings);
    std::vector<tScrFastOp> alone = decoder.Singles();
    std::vector<tScrFastOp> fast(alone.size());
    for (int i = 0; i < count; ++i)
        fast[i] = decoder.Fused(alone, i);
    fast[count] = alone[count];
    for (int i = 0; i < count; ++i)
        FuseStaticCall(decoded.code, fast, i);
    for (int i = 0; i < count; ++i)
        FuseComputedElementStore(fast, i);
    for (int i = 0; i < count; ++i)
        FuseFloatAssignment(alone, fast, i);
    // Ops fused from more than one instruction run their first one alone when they cannot run
    // whole (the pointers are taken once both arrays have their place).
    decoded.fast = std::move(fast);
    decoded.alone = std::move(alone);
    std::vector<tScrFastOp>& ops = decoded.fast;
    for (int i = 0; i < count; ++i)
        FuseScopedCall(ops, i);
    for (int i = 0; i + 1 < count; ++i)
        SaveObjectWithCall(ops, i);
    PlainCallArguments(ops, decoded.arguments);
    for (int i = 0; i < count; ++i)
        if (ops[i].length > 1) ops[i].alone = &decoded.alone[i];
    for (tScrFastOp& op : ops)
    {
        op.kind = KeyedKind(ShapedKind(op.kind, op.pops, op.kd, op.ka, op.kb), op.sub);
        op.kind = ResolvedKind(op, op.reach);
        Link(ops, op);
    }
    for (tScrFastOp& op : decoded.alone)
        Link(ops, op);
    for (tScrFastOp& op : ops)
    {
        CopyTest(op);
        MakeFrameSum(op);
        MakeFrameElement(op);
    }
    TableCases(ops, decoded.cases);
    DropSwitchWords(decoded.code, ops, decoded.alone, decoded.cases);
    SetLandings(ops);
    SetLandings(decoded.alone);
    const std::vector<bool> inLoop = InLoops(decoded.code, file);
    for (int i = 0; i < count; ++i)
        MarkCallOnThis(ops[i], inLoop[i]);
    for (tScrFastOp& op : ops)
    {
        // A function that opens with its scope: the call takes it along.
        if (op.kind != CALL_STATIC) continue;
        tScrFastOp* const entry = &ops[op.b];
        op.sub = entry->kind == ENTER_SCOPE;
        op.body = entry + op.sub;
    }
}
