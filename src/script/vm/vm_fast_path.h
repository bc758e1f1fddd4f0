// The run loop's fast forms: what a file's code is decoded into before it first runs, and the
// register copies the loop works with (both stack tops, the words of the frame and the object).
//
// Every instruction gets a form of its own (SLOW: through its group handler). Reads of locals,
// parameters and members are operands resolved to a slot (frame or object word k) or a constant;
// an address the compiler pushes only for the assignment right after its value is dropped, and the
// assignment stores to the slot (the address push becomes NOP). A run of forms that pushes
// operands for the one consuming them fuses into one op at the run's first instruction: the
// consumer reads its operands in place, and an arithmetic result that is stored or a comparison
// that is branched on is not pushed at all. The instructions after the first keep their own forms,
// so a jump into the run still works, and a fused op that cannot run whole here runs its first
// instruction alone. Jumps are resolved once: an op whose next instruction is a jump (or a NOP)
// goes on at the jump's destination.
#pragma once

#include "quorblet/script_address.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "quorblet/script_vm.h"

#include <algorithm>
#include <bit>

// The run loop's handlers are forced inline so that its words stay in registers. Sanitized builds
// check every access anyway, and there the forced inlining makes one function so large that it
// takes minutes to compile: the compiler chooses.
#ifdef QUORBLET_SANITIZED
#define VM_HOT_INLINE
#else
#define VM_HOT_INLINE [[gnu::always_inline]]
#endif

// The forms that get a handler per operation (relation): X(form, name) for each, in the order of
// eOperation (eRelation), so that a form's keyed kind is its first one plus the operation.
// clang-format off
#define QB_VM_INT_OPERATIONS(X, form) \
    X(form, MOV) X(form, ADD) X(form, SUB) X(form, MUL) X(form, DIV) X(form, MOD) \
    X(form, AND) X(form, OR) X(form, XOR) X(form, LOG_AND) X(form, LOG_OR)
// A store of a logical and or a logical or (rare) keeps the generic store's handler.
#define QB_VM_INT_STORE_OPERATIONS(X, form) \
    X(form, MOV) X(form, ADD) X(form, SUB) X(form, MUL) X(form, DIV) X(form, MOD) \
    X(form, AND) X(form, OR) X(form, XOR)
#define QB_VM_FLOAT_OPERATIONS(X, form) X(form, MOV) X(form, ADD) X(form, SUB) X(form, MUL) X(form, DIV)
#define QB_VM_RELATIONS(X, form) X(form, EQ) X(form, NE) X(form, GE) X(form, LE) X(form, LT) X(form, GT)
#define QB_VM_KEYED_FORMS(X) \
    QB_VM_INT_OPERATIONS(X, ARITH_INT) \
    QB_VM_FLOAT_OPERATIONS(X, ARITH_FLOAT) \
    QB_VM_INT_STORE_OPERATIONS(X, STORE_INT) \
    QB_VM_FLOAT_OPERATIONS(X, STORE_FLOAT) \
    QB_VM_RELATIONS(X, BRANCH_INT) \
    QB_VM_RELATIONS(X, BRANCH_FLOAT)

// The keyed forms that have a handler per operand shape as well (eShape), X(form, name, shape):
// the common operations, ints before floats.
#define QB_VM_EVERY_SHAPE(X, form, name) \
    X(form, name, PP) X(form, name, PI) X(form, name, IP) X(form, name, II) \
    X(form, name, SP) X(form, name, SI) X(form, name, SS) X(form, name, PS)
#define QB_VM_BRANCH_SHAPES(X, form, name) X(form, name, PP) X(form, name, PI) X(form, name, IP) X(form, name, II)
#define QB_VM_SHAPED_SUMS(X, form) \
    QB_VM_EVERY_SHAPE(X, form, ADD) QB_VM_EVERY_SHAPE(X, form, SUB) QB_VM_EVERY_SHAPE(X, form, MUL)
#define QB_VM_SHAPED_BRANCHES(X, form) \
    QB_VM_BRANCH_SHAPES(X, form, EQ) QB_VM_BRANCH_SHAPES(X, form, NE) QB_VM_BRANCH_SHAPES(X, form, GE) \
    QB_VM_BRANCH_SHAPES(X, form, LE) QB_VM_BRANCH_SHAPES(X, form, LT) QB_VM_BRANCH_SHAPES(X, form, GT)
#define QB_VM_SHAPED_INT_FORMS(X) \
    QB_VM_SHAPED_SUMS(X, ARITH_INT) \
    X(STORE_INT, MOV, PP) X(STORE_INT, MOV, SP) QB_VM_SHAPED_SUMS(X, STORE_INT) \
    QB_VM_SHAPED_BRANCHES(X, BRANCH_INT)
#define QB_VM_SHAPED_FLOAT_FORMS(X) \
    QB_VM_SHAPED_SUMS(X, ARITH_FLOAT) \
    X(STORE_FLOAT, MOV, PP) X(STORE_FLOAT, MOV, SP) QB_VM_SHAPED_SUMS(X, STORE_FLOAT) \
    QB_VM_SHAPED_BRANCHES(X, BRANCH_FLOAT)
#define QB_VM_SHAPED_FORMS(X) QB_VM_SHAPED_INT_FORMS(X) QB_VM_SHAPED_FLOAT_FORMS(X)

// Int sums of frame words stored to a frame word (a loop's step, a running total), X(kind, where b
// is, where the test's b is, the relation that jumps): alone, and a constant step that carries its
// loop's test (a frame word against a constant or a frame word), one kind per relation.
#define QB_VM_STEP_TESTS(X, test, testKb) \
    X(STEP_##test##_EQ, CONSTANT, testKb, REL_EQ) X(STEP_##test##_NE, CONSTANT, testKb, REL_NE) \
    X(STEP_##test##_GE, CONSTANT, testKb, REL_GE) X(STEP_##test##_LE, CONSTANT, testKb, REL_LE) \
    X(STEP_##test##_LT, CONSTANT, testKb, REL_LT) X(STEP_##test##_GT, CONSTANT, testKb, REL_GT)
#define QB_VM_FRAME_SUMS(X) \
    X(SUM_FRAME_CONST, CONSTANT, CONSTANT, kUntested) X(SUM_FRAME_FRAME, IN_FRAME, CONSTANT, kUntested) \
    QB_VM_STEP_TESTS(X, TEST_CONST, CONSTANT) QB_VM_STEP_TESTS(X, TEST_FRAME, IN_FRAME)
// clang-format on

namespace vm_fast
{
enum eKind : uint8_t
{
    SLOW = 0, // through the group handler
    END,      // after the file's last instruction: the run loop reports it
    NOP,
    PUSH, // operand a
    JMP,
    JMP_FALSE,
    JMP_TRUE,
    // a (sub) b pushed; ints wrap, floats as floats.
    ARITH_INT,
    ARITH_FLOAT,
    // a (sub: relation) b pushed as 1 or 0.
    COMPARE_INT,
    COMPARE_FLOAT,
    // a (relation) b, then to `jump` when the outcome is kd (else to next).
    BRANCH_INT,
    BRANCH_FLOAT,
    // BRANCH_INT with operands of one shape, none on the stack: frame word a (or object word a)
    // and constant b (or frame word b).
    BRANCH_FRAME_CONST,
    BRANCH_FRAME_FRAME,
    BRANCH_OBJECT_CONST,
    // slot d (kind kd) := a (sub) b, nothing pushed: assignments, compound assignments (a is the
    // slot itself), increments and decrements. A STORE_FLOAT of sub kFloatProgramSub computes frame
    // word d as its float program (vm_float_program.h).
    STORE_INT,
    STORE_FLOAT,
    // STORE_INT of one shape, nothing on the stack: slot d := a (sub) b, with d and a in the frame
    // (or the object) and b a constant or a frame word.
    STORE_FRAME_CONST,
    STORE_FRAME_FRAME,
    STORE_OBJECT_CONST,
    STORE_OBJECT_FRAME,
    // A string slot d: assigned the text of a (sub MOV), or with the text of b appended (ADD).
    STORE_STRING,
    ASSIGN, // through an address on the stack; sub: MOV, ADD, SUB or MUL
    // Element (index below) of an array whose address is on the stack, or (fused with the push of
    // that address) of the array at frame or object word a, its index operand b (or below); d: the
    // element count. Its word, or (ADDR_ELEMENT) its address.
    ELEMENT,
    ADDR_ELEMENT,
    // Fused: an element's address (the array at slot d of kind kd, its index and count in the
    // op's element fields) and the assignment of a value that pops nothing: element := a (sub) b.
    STORE_ELEMENT_INT,
    STORE_ELEMENT_FLOAT,
    // The call-stack words of a switch and of a loop left early. COPY_TO_CALL of an operand a
    // (not on the stack): a pushed onto both stacks.
    COPY_TO_CALL,
    COPY_FROM_CALL,
    DROP_CALL,
    BREAK, // drops operand a call-stack words, then jumps
    ADDR_LOCAL,
    ADDR_MEMBER,
    // Fused: a call's opening scope, its arguments (each a PUSH or an arithmetic of two operands
    // that pops nothing, the op after it; or none) and the call (CALL_VIRTUAL or CALL_STATIC, the
    // op `target` after it).
    SCOPED_CALL,
    // Calls and scopes. ENTER_SCOPE opens a scopes one after the other; LEAVE_SCOPE drops b
    // call-stack words (a switch's selector), then leaves a scopes.
    ENTER_SCOPE,
    ENTER_SCOPE_SAVE_FRAME,
    LEAVE_SCOPE,
    LEAVE_SCOPE_RESTORE_FRAME,
    CALL_VIRTUAL,
    // Fused: a global function's call as the compiler emits it (its frame, its return address and
    // the jump to its entry in the same file): a call whose function is known when decoded.
    CALL_STATIC,
    MOVE_RESULTS, // with operand 0 only
    RETURN,
    // The object position around a call on an object in the frame. A PUSH_OBJECT_POS that saves
    // the object (savesObject) is a fused call on this, as SCOPED_CALL, whose landing takes the
    // position back.
    PUSH_OBJECT_POS,
    POP_OBJECT_POS,
    OBJECT_FROM_LOCAL,
    OBJECT_FROM_MEMBER,
    // Fused: the push of a class import and the latent engine member of the object itself called
    // with it (a wait): a the member's function, b the import, sub the parameter buffer.
    WAIT_CALL,
// Frame sums (QB_VM_FRAME_SUMS): frame word d := frame word a + b, checked once against the op's
// reach, and the loop's test after it where the kind names one.
#define QB_VM_SUM_KIND(kind, kb, testKb, relation) kind,
    QB_VM_FRAME_SUMS(QB_VM_SUM_KIND)
#undef QB_VM_SUM_KIND
    // Element ops: a (sub) b of frame words, constants and elements of frame arrays at a frame word
    // plus a constant (ELEMENT_AT, the op's elements), the op's frame words checked once; ints wrap,
    // floats (the op's floating) as floats. Pushed, or in place of the stack's top when a is taken
    // from there (pops 1); a plain element read is its MOV.
    ARITH_ELEMENT_AT,
    // Stored to an element of a frame array at a frame word plus a constant (the op's third element).
    STORE_ELEMENT_AT,
    // a (sub: relation) b of the same operands, then to `jump` when the outcome is kd.
    BRANCH_ELEMENT_AT,
    // An element of a frame array (the op's third element: its first word and count) at an index
    // computed as (inner[0]) indexSub a, assigned (inner[1]) sub b: each an int arithmetic (the
    // value's of the op's floating type) of frame words and constants, whose outer operand (a, b)
    // is one too. A plain operand is its own MOV.
    STORE_ELEMENT_COMPUTED,
// The arithmetics, stores and compare-and-branches whose operation (relation) is part of the
// kind (QB_VM_KEYED_FORMS): one handler each, which computes only that.
#define QB_VM_KEYED_KIND(form, name) form##_##name,
    QB_VM_KEYED_FORMS(QB_VM_KEYED_KIND)
#undef QB_VM_KEYED_KIND
// The keyed forms whose operand shape is part of the kind as well (QB_VM_SHAPED_FORMS): one handler
// each, which tests no operand's position at run time.
#define QB_VM_SHAPED_KIND(form, name, shape) form##_##name##_##shape,
        QB_VM_SHAPED_INT_FORMS(QB_VM_SHAPED_KIND) QB_VM_SHAPED_FLOAT_FORMS(QB_VM_SHAPED_KIND)
#undef QB_VM_SHAPED_KIND
};
// The number of kinds, from the last one: a one-byte enum has no room for an enumerator after a
// 256th kind.
constexpr int KIND_COUNT = BRANCH_FLOAT_GT_II + 1;
static_assert(KIND_COUNT <= 256);

// Arguments a fused call computes itself.
constexpr int kMostCallArguments = 4;

// The shaped kind of a BRANCH_INT or STORE_INT whose operands lie in one of the shapes that have
// handlers of their own; the kind itself otherwise. Constants are operand kinds: the handlers know
// where every operand is.
uint8_t ShapedKind(uint8_t kind, uint8_t pops, uint8_t kd, uint8_t ka, uint8_t kb);

// The keyed kind of a generic arithmetic, store or compare-and-branch (see QB_VM_KEYED_FORMS);
// any other kind itself.
uint8_t KeyedKind(uint8_t kind, uint8_t sub);
// Whether a kind is a compare-and-branch (it has two ways on).
bool IsBranchKind(uint8_t kind);

// Whether an arithmetic or a store computes on floats (its generic or keyed form).
VM_HOT_INLINE inline bool IsFloatKind(uint8_t kind)
{
    return kind == ARITH_FLOAT || kind == STORE_FLOAT ||
           (kind >= ARITH_FLOAT_MOV && kind <= ARITH_FLOAT_DIV) ||
           (kind >= STORE_FLOAT_MOV && kind <= STORE_FLOAT_DIV) || kind >= ARITH_FLOAT_ADD_PP;
}

// Where an operand is: popped from the data stack, a frame word, a word of the object's
// variables, or the constant itself.
enum eOperand : uint8_t
{
    ON_STACK,
    IN_FRAME,
    IN_OBJECT,
    CONSTANT,
    INNER,        // the op's first inner arithmetic of two operands, computed in place
    INNER_SECOND, // its second one
    ON_CALL,      // the call stack's top word (a switch's selector), read in place
    ELEMENT_AT,   // an element of a frame array at a frame word plus a constant (the op's elements)
};

VM_HOT_INLINE inline bool IsInner(uint8_t kind)
{
    return kind == INNER || kind == INNER_SECOND;
}

// Where both operands of a shaped kind are (a first, then b). P: a frame word or a constant, the
// op's frame words (its reach) checked once for all; I, I2: the op's first or second inner
// arithmetic of such operands, of the op's own type; S: the data stack (b on top).
enum eShape : uint8_t
{
    SHAPE_PP,
    SHAPE_PI,
    SHAPE_IP,
    SHAPE_II, // I and I2
    SHAPE_SP,
    SHAPE_SI,
    SHAPE_SS,
    SHAPE_PS,
    SHAPE_NONE,
};
enum eOperandClass : uint8_t
{
    CLASS_PLAIN,
    CLASS_INNER,
    CLASS_INNER_SECOND,
    CLASS_STACK,
};
constexpr eOperandClass ClassOfA(int shape)
{
    return shape == SHAPE_IP || shape == SHAPE_II                        ? CLASS_INNER
           : shape == SHAPE_SP || shape == SHAPE_SI || shape == SHAPE_SS ? CLASS_STACK
                                                                         : CLASS_PLAIN;
}
constexpr eOperandClass ClassOfB(int shape)
{
    return shape == SHAPE_PI || shape == SHAPE_SI   ? CLASS_INNER
           : shape == SHAPE_II                      ? CLASS_INNER_SECOND
           : shape == SHAPE_SS || shape == SHAPE_PS ? CLASS_STACK
                                                    : CLASS_PLAIN;
}
constexpr int PopsOf(int shape)
{
    return (ClassOfA(shape) == CLASS_STACK) + (ClassOfB(shape) == CLASS_STACK);
}

// The kind of a keyed arithmetic, store or compare-and-branch whose operands lie in one of the
// shapes (eShape) its operation has handlers for, and the op's reach (frame words it touches);
// the kind itself otherwise.
uint8_t ResolvedKind(const tScrFastOp& op, uint32_t& reach);

// A frame sum's relation template argument when it carries no test.
constexpr int kUntested = -1;
// Turns a shaped frame store that adds (or subtracts a constant) into a frame sum: its kind, reach
// and, for a constant step that carries its loop's test, the relation that jumps; other ops (a sum
// of two frame words with a test among them) stay as they are.
void MakeFrameSum(tScrFastOp& op);
// Turns the read of an element of a frame array at a frame word (or one plus or minus a constant)
// into ARITH_ELEMENT_AT; other ops stay as they are.
void MakeFrameElement(tScrFastOp& op);

enum eOperation : uint8_t
{
    OP_MOV, // the first operand alone
    OP_ADD,
    OP_SUB,
    OP_MUL,
    OP_DIV,
    OP_MOD,
    OP_AND,
    OP_OR,
    OP_XOR,
    // Logical: 1 when both (either) operands are not zero, else 0.
    OP_LOG_AND,
    OP_LOG_OR,
};

// Integer arithmetic as the group handlers compute it: wrapping; false (nothing computed) for a
// division the handler reports (by zero, or the one that overflows).
VM_HOT_INLINE inline bool IntArithmetic(int operation, uint32_t a, uint32_t b, uint32_t& result)
{
    // Tests rather than a switch: no indirect jump in the loop, the common ones first.
    if (operation == OP_ADD) [[likely]]
        result = a + b;
    else if (operation == OP_MOV)
        result = a;
    else if (operation == OP_SUB)
        result = a - b;
    else if (operation == OP_MUL)
        result = a * b;
    else if (operation == OP_AND)
        result = a & b;
    else if (operation == OP_OR)
        result = a | b;
    else if (operation == OP_XOR)
        result = a ^ b;
    else if (operation == OP_LOG_AND)
        result = a != 0 && b != 0;
    else if (operation == OP_LOG_OR)
        result = a != 0 || b != 0;
    else
    {
        const int x = static_cast<int>(a), y = static_cast<int>(b);
        if (y == 0 || (y == -1 && x == INT32_MIN)) return false;
        result = static_cast<uint32_t>(operation == OP_DIV ? x / y : x % y);
    }
    return true;
}

VM_HOT_INLINE inline uint32_t FloatArithmetic(int operation, uint32_t a, uint32_t b)
{
    const float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
    // The cheap results computed and one chosen: a chain of tests became a jump table, one
    // indirect jump that every float op shares and mispredicts. A division (rare) apart.
    if (operation > OP_MUL) [[unlikely]]
        return std::bit_cast<uint32_t>(operation == OP_DIV ? x / y : x);
    const float sum = x + y, difference = x - y, product = x * y;
    const float result = operation == OP_MUL   ? product
                         : operation == OP_ADD ? sum
                         : operation == OP_SUB ? difference
                                               : x;
    return std::bit_cast<uint32_t>(result);
}

// A string word after an assignment (MOV) or an append (ADD) of the text of `value`.
inline uint32_t StringStore(int operation, uint32_t target, uint32_t value)
{
    const char* text = cScrStrings::Get(value);
    return operation == OP_MOV ? cScrStrings::Assign(target, text) : cScrStrings::Append(target, text);
}

// Relations in the order of their instruction numbers.
enum eRelation : uint8_t
{
    REL_EQ,
    REL_NE,
    REL_GE,
    REL_LE,
    REL_LT,
    REL_GT,
};

// A relation spelt as C spells it; with floats any NaN makes all but NE false.
template <class T> VM_HOT_INLINE inline bool HoldsAsWritten(int relation, T x, T y)
{
    switch (relation)
    {
    case REL_EQ:
        return x == y;
    case REL_NE:
        return !(x == y);
    case REL_GE:
        return x >= y;
    case REL_LE:
        return x <= y;
    case REL_LT:
        return x < y;
    default:
        return x > y;
    }
}

VM_HOT_INLINE inline bool IntRelation(int relation, uint32_t a, uint32_t b)
{
    const int x = static_cast<int>(a), y = static_cast<int>(b);
    // A relation the handler is made for: one comparison.
    if (__builtin_constant_p(relation)) return HoldsAsWritten(relation, x, y);
    if (relation == REL_LT) [[likely]]
        return x < y;
    // Per relation (3 bits each, EQ lowest), the outcomes it holds for: bit 0 less, bit 1 equal,
    // bit 2 greater. A constant rather than a table: no load in the loop.
    constexpr uint32_t kHolds = 0b010 | 0b101 << 3 | 0b110 << 6 | 0b011 << 9 | 0b001 << 12 | 0b100 << 15;
    const int order = (x > y) - (x < y) + 1;
    return kHolds >> (relation * 3 + order) & 1u;
}

// Float relations as the group handler compares: anything with a NaN is unequal and unordered.
VM_HOT_INLINE inline bool FloatRelation(int relation, uint32_t a, uint32_t b)
{
    const float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
    // A relation the handler is made for: one comparison (false with a NaN but for NE).
    if (__builtin_constant_p(relation)) return HoldsAsWritten(relation, x, y);
    // As IntRelation, with a fourth outcome (bit 3): unordered. No jump table.
    constexpr uint32_t kHolds =
        0b0010 | 0b1101 << 4 | 0b0110 << 8 | 0b0011 << 12 | 0b0001 << 16 | 0b0100 << 20;
    const uint32_t less = x<y, equal = x == y, greater = x> y;
    const uint32_t outcome = less | equal << 1 | greater << 2 | (1u ^ (less | equal | greater)) << 3;
    return (kHolds >> (relation * 4) & outcome) != 0;
}

// The words from a position on that the loop may touch without a lookup (the rest of its block
// and the block after it), whether addresses of them can be made without a new address id, and
// the position's own address word (null when it cannot be made): the run loop's view of the frame
// and object positions. A frame the loop moves is kept as its word index, stored back into the
// context only when the loop leaves.
struct tWindow
{
    uint32_t* words;
    uint32_t room;
    uint32_t* next; // the following block's words (null: none)
    uint32_t nextRoom;
    bool addressable;
    uint32_t address;
    uint32_t span; // words from the position on that its stack's address range names
    int first;     // word index of the position in its stack

    VM_HOT_INLINE uint32_t Address() const { return address; }
    // Not known for a window: a frame in one is always stored.
    VM_HOT_INLINE bool Moved() const { return true; }
    // A frame can be saved as a word unless it exists and cannot be named.
    VM_HOT_INLINE bool CanSave() const { return !words || addressable; }
    VM_HOT_INLINE bool Addressable() const { return addressable; }
    VM_HOT_INLINE int Index() const { return first; }
    // The word index of a frame that exists.
    VM_HOT_INLINE uint32_t First() const { return static_cast<uint32_t>(first); }

    VM_HOT_INLINE void Load(const cVMStackAcc& position)
    {
        words = position.block ? &position.block->data[position.index] : nullptr;
        const int size = words ? position.stack->GetBlockSize() : 0;
        room = words ? static_cast<uint32_t>(size - position.index) : 0;
        next = words && position.block->next ? position.block->next->data : nullptr;
        nextRoom = next ? static_cast<uint32_t>(size) : 0;
        const cState* owner = words ? position.stack->GetOwner() : nullptr;
        first = words ? position.block->number * size + position.index : -1;
        Name(owner ? owner->m_addressRange : tScrStackRange{});
    }
    // The same for attached word `at` of the running context's own data stack (address words
    // `range`), with `span` words from it on reachable at `word` and `nextSpan` more at `nextWords`.
    VM_HOT_INLINE void LoadOwn(uint32_t* word, uint32_t span, uint32_t* nextWords, uint32_t nextSpan, int at,
                               const tScrStackRange& range)
    {
        words = word;
        room = span;
        next = nextWords;
        nextRoom = nextSpan;
        first = at;
        Name(range);
    }
    VM_HOT_INLINE void Name(const tScrStackRange& range)
    {
        address = first >= 0 ? range.At(static_cast<uint32_t>(first)) : kNullAddress;
        addressable = address != kNullAddress;
        span = addressable ? range.words - static_cast<uint32_t>(first) : 0;
    }
    // Whether words 0 to reach - 1 lie in the position's own block.
    VM_HOT_INLINE bool Reaches(uint32_t reach) const { return reach <= room; }
    VM_HOT_INLINE uint32_t* At(uint32_t k) const
    {
        if (k < room) return words + k;
        return k - room < nextRoom ? next + (k - room) : nullptr;
    }
    // The word an address names when it lies in the window; null otherwise.
    VM_HOT_INLINE uint32_t* WordOf(tScrAddress word) const
    {
        const uint32_t k = word - address;
        return addressable && k < span ? At(k) : nullptr;
    }
    // The address word of word k after the position; null when it cannot be made here.
    VM_HOT_INLINE tScrAddress AddressOf(uint32_t k) const
    {
        return addressable && k < span ? address + k : kNullAddress;
    }
};

// Block number and index in block of word i of a stack.
struct tWordPlace
{
    int block;
    int index;
};
VM_HOT_INLINE inline tWordPlace PlaceOf(const cVMStack* stack, int i)
{
    const unsigned size = static_cast<unsigned>(stack->GetBlockSize());
    const unsigned word = static_cast<unsigned>(i);
    if ((size & (size - 1)) == 0)
        return {static_cast<int>(word >> __builtin_ctz(size)), static_cast<int>(word & (size - 1))};
    return {static_cast<int>(word / size), static_cast<int>(word % size)};
}

// The position of attached word i (>= 0) of a stack.
VM_HOT_INLINE inline cVMStackAcc PositionOf(cVMStack* stack, int i)
{
    const tWordPlace place = PlaceOf(stack, i);
    return cVMStackAcc{stack->BlockAt(place.block), place.index, stack};
}

// A stack's top in registers: pushes and pops that need no growth touch only these; the rest
// (and every store back) goes through the stack, which grows and reports. Moves between blocks
// follow the stack's own rule: a pop below index 0 steps to the previous block if there is one.
struct tTopCache
{
    cVMStack* stack;
    _tSMPool* block;
    int index;
    int limit;    // words of the top block; 0 when the stack has no block
    int capacity; // attached words (the loop's fast forms never attach more)

    VM_HOT_INLINE bool Load(cVMStack* data)
    {
        stack = data;
        block = data->GetTopBlock();
        index = data->GetTopIndex();
        limit = block ? data->GetBlockSize() : 0;
        capacity = data->GetCapacity();
        return true;
    }
    VM_HOT_INLINE void Store() const
    {
        if (block) stack->SetTopCursor(block, index);
    }
    // The top as a word index of the stack.
    VM_HOT_INLINE int Top() const { return block ? block->number * limit + index : -1; }
    // Room for n more words without growing the stack.
    VM_HOT_INLINE bool CanPush(int n) const { return index + n < limit || Top() + n < capacity; }
    // n words to pop.
    VM_HOT_INLINE bool CanPop(int n) const { return index >= n || Top() >= n - 1; }
    VM_HOT_INLINE void Push(uint32_t word)
    {
        if (++index == limit)
        {
            block = block->next;
            index = 0;
        }
        block->data[index] = word;
    }
    VM_HOT_INLINE uint32_t Pop()
    {
        const uint32_t word = block->data[index];
        if (--index < 0 && block->prev)
        {
            block = block->prev;
            index = limit - 1;
        }
        return word;
    }
    // Word `below` places under the top (which must exist).
    VM_HOT_INLINE uint32_t& Word(int below)
    {
        if (index >= below) return block->data[index - below];
        if (below - index <= limit) return block->prev->data[limit + index - below];
        const tWordPlace place = PlaceOf(stack, Top() - below);
        return stack->BlockAt(place.block)->data[place.index];
    }
    VM_HOT_INLINE void Drop(int n)
    {
        if (index >= n)
            index -= n;
        else
            MoveTo(Top() - n);
    }
    // Moves the top to word t (-1: empty), which must be attached.
    VM_HOT_INLINE void MoveTo(int t)
    {
        const int inBlock = block ? t - block->number * limit : -1;
        if (t >= 0 && inBlock >= 0 && inBlock < limit)
        {
            index = inBlock;
            return;
        }
        if (t < 0)
        {
            block = stack->BlockAt(0);
            index = -1;
            return;
        }
        const tWordPlace place = PlaceOf(stack, t);
        block = stack->BlockAt(place.block);
        index = place.index;
    }
    // The position of attached word i (>= 0); found from the top's block or the one below it
    // without a lookup.
    VM_HOT_INLINE cVMStackAcc PositionAt(int i) const
    {
        const int inBlock = block ? i - block->number * limit : -limit - 1;
        if (inBlock >= 0 && inBlock < limit) return cVMStackAcc{block, inBlock, stack};
        if (inBlock < 0 && inBlock >= -limit && block->prev)
            return cVMStackAcc{block->prev, inBlock + limit, stack};
        return PositionOf(stack, i);
    }
    // Attached word i (>= 0).
    VM_HOT_INLINE uint32_t* WordAt(int i) const { return PositionAt(i).Address(); }
    // The frame window at a position of this stack.
    VM_HOT_INLINE void Window(tWindow& window, const cVMStackAcc& position, const tScrStackRange&) const
    {
        window.Load(position);
    }
    // The frame window at attached word i (>= 0): the rest of its block and the next one.
    VM_HOT_INLINE void Window(tWindow& window, int i, const tScrStackRange& range) const
    {
        const cVMStackAcc position = PositionAt(i);
        _tSMPool* const following = position.block->next;
        window.LoadOwn(position.Address(), static_cast<uint32_t>(limit - position.index),
                       following ? following->data : nullptr, following ? static_cast<uint32_t>(limit) : 0, i,
                       range);
    }
};

// The frame over a data stack whose attached words form one array: every attached word from the
// frame's first on is reachable (none when there is no frame).
struct tFlatFrame
{
    uint32_t* stack;
    uint32_t capacity;
    tScrStackRange own; // the address words of the stack (null when its owner has none yet)
    uint32_t first;     // the frame's first word (the capacity when there is no frame)
    uint32_t* words;    // and where it lies
    uint32_t room;      // words from it to the stack's end
    uint32_t loaded;    // the first word as the context held it when loaded

    // Whether the frame moved since it was loaded from the context (which then needs it stored).
    VM_HOT_INLINE bool Moved() const { return first != loaded; }
    // Attached word i (the capacity or beyond: no frame).
    VM_HOT_INLINE void MoveTo(uint32_t i) { Place(i < capacity ? i : capacity); }
    // Attached word i, which the loop knows to lie below the capacity.
    VM_HOT_INLINE void Place(uint32_t i)
    {
        first = i;
        words = stack + i;
        room = capacity - i;
    }
    VM_HOT_INLINE uint32_t First() const { return first; }
    VM_HOT_INLINE uint32_t* At(uint32_t k) const { return k < room ? words + k : nullptr; }
    VM_HOT_INLINE bool Reaches(uint32_t reach) const { return reach <= room; }
    VM_HOT_INLINE bool Addressable() const { return !own.IsNull() && room; }
    // The frame's own address word: null for no frame (and for one that cannot be named).
    VM_HOT_INLINE uint32_t Address() const { return Addressable() ? own.base + first : kNullAddress; }
    VM_HOT_INLINE tScrAddress AddressOf(uint32_t k) const
    {
        return Addressable() && k < own.words - first ? own.base + first + k : kNullAddress;
    }
    // A frame can be saved as a word unless it exists and cannot be named.
    VM_HOT_INLINE bool CanSave() const { return !own.IsNull() || !room; }
    VM_HOT_INLINE int Index() const { return room ? static_cast<int>(first) : -1; }
};

// The same top over a stack whose attached words form one array (cVMStack::GetFlatWords): no
// block steps at all. The loop never attaches words, so the array stays one while it runs.
struct tFlatTop
{
    cVMStack* stack;
    uint32_t* words;
    int top;
    int capacity;
    int loaded; // the stack's top when loaded: only the loop moves it meanwhile

    // False when the stack's words are not one array.
    VM_HOT_INLINE bool Load(cVMStack* data)
    {
        stack = data;
        words = data->GetFlatWords();
        top = data->GetTop();
        loaded = top;
        capacity = data->GetCapacity();
        return words != nullptr;
    }
    // Only moves the top (SetTop would also make room above it). A top back where it was costs no
    // look-up of its block: a wait's resume and suspension mostly leave both stacks so.
    VM_HOT_INLINE void Store() const
    {
        if (top != loaded) stack->SetTopAttached(top);
    }
    VM_HOT_INLINE int Top() const { return top; }
    VM_HOT_INLINE bool CanPush(int n) const { return top + n < capacity; }
    VM_HOT_INLINE bool CanPop(int n) const { return top >= n - 1; }
    VM_HOT_INLINE void Push(uint32_t word) { words[++top] = word; }
    VM_HOT_INLINE uint32_t Pop() { return words[top--]; }
    VM_HOT_INLINE uint32_t& Word(int below) { return words[top - below]; }
    VM_HOT_INLINE void Drop(int n) { top -= n; }
    VM_HOT_INLINE void MoveTo(int t) { top = t; }
    VM_HOT_INLINE uint32_t* WordAt(int i) const { return words + i; }
    // The frame at attached word i (>= 0), or at a position of this stack (null: no frame).
    VM_HOT_INLINE void Window(tFlatFrame& frame, int i, const tScrStackRange&) const
    {
        frame.Place(static_cast<uint32_t>(i));
    }
    // An object's window at attached word i (>= 0): every word from it to the stack's end.
    VM_HOT_INLINE void Window(tWindow& window, int i, const tScrStackRange& range) const
    {
        window.LoadOwn(words + i, static_cast<uint32_t>(capacity - i), nullptr, 0, i, range);
    }
    VM_HOT_INLINE void Window(tFlatFrame& frame, const cVMStackAcc& position,
                              const tScrStackRange& range) const
    {
        frame.stack = words;
        frame.capacity = static_cast<uint32_t>(capacity);
        frame.own = range;
        frame.MoveTo(static_cast<uint32_t>(IndexOf(position))); // the null position's -1: none
        frame.loaded = frame.first;
    }
    // The word index of a position of this stack (-1 for the null position). The array is the
    // stack's one block, so a position in it is its own index: every resume loads two positions.
    VM_HOT_INLINE int IndexOf(const cVMStackAcc& position) const
    {
        if (position.block && position.block->data == words) return position.index;
        return position.AbsoluteIndex();
    }
};

// Calls the loop entered and has not yet written to the call stack: while one is pending only the
// loop's own ops have run since, so its words are known to be sound and the scope count is the
// one both of its scope marks hold. They are written, in order, as the words the call's
// instructions push (the caller's frame word, scope mark and data top; the return address; for a
// callee that opens with its scope, its scope mark and data top) before anything else reads or
// writes the call stack. A scope opened around a call's arguments pends as a mark of its own (no
// resume: only the caller's frame word, scope mark and data top) until its call takes it along.
// A call on this made while calls pend saves the object position as an object mark (no resume;
// its landing is the op that takes the position back; its one word the object's) below its call.
struct tPendingCall
{
    tScrFastOp* resume;  // the op after the call; null for a mark
    tScrFastOp* landing; // the call op's landing; null for a scope mark
    int callerFrame;     // word index of the caller's frame (one that can be named); the object's
    int callerTop;
    int calleeTop;
    bool scoped; // the callee's opening scope was taken with the call
};
// How many pend is the run loop's own value (pendingCount), kept apart from these words.
struct tPendingCalls
{
    static constexpr int kCapacity = 64;
    static constexpr int kMostWordsEach = 6; // a call with its scope taken along writes six words
    int limit = 0; // calls that may pend: set by the first, from the call stack's room
    tPendingCall calls[kCapacity];
};

// The running context's own data stack as frame words name it: the word index a frame word names
// when it names an attached word of that stack; -1 otherwise (the handler then decides).
struct tOwnStack
{
    uint32_t base;  // address word of word 0 (null when the context has no address id yet)
    uint32_t limit; // attached words (none without an address id)

    VM_HOT_INLINE inline void Load(const cState* state, int capacity)
    {
        base = state->m_addressRange.base;
        limit = base ? std::min(static_cast<uint32_t>(capacity), state->m_addressRange.words) : 0;
    }
    // Words of another owner or kind differ in the bits above the offset: their difference from
    // the base is at least the largest capacity (or wraps around).
    VM_HOT_INLINE inline int Index(uint32_t word) const
    {
        const uint32_t k = word - base;
        return k < limit ? static_cast<int>(k) : -1;
    }
};
} // namespace vm_fast
