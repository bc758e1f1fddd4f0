// cVMachine::FastStep: the hot instructions (constants, jumps, locals and members, integer
// arithmetic, comparison and assignment) run inside the run loop instead of through their group
// handler. Each does what its handler does with the same checks: a frame word is read only inside
// the block of the cached frame position (one bounds compare), an address word only through the
// checked stack path. Anything off the common case is left to the handler, which reports it.
#pragma once

#include "quorblet/script_address.h"
#include "quorblet/script_state.h"
#include "quorblet/script_vm.h"

namespace vm_fast
{
constexpr int Code(int group, int op)
{
    return group << 8 | op;
}

// Operation numbers of the instructions taken here (their handlers hold the full tables).
enum
{
    SYS_JMP = Code(SCR_GROUP_SYS, 1),
    SYS_JMP_FALSE = Code(SCR_GROUP_SYS, 2),
    SYS_JMP_TRUE = Code(SCR_GROUP_SYS, 3),
    SYS_PUSH_CLASS = Code(SCR_GROUP_SYS, 6),
    SYS_PUSH_CONST = Code(SCR_GROUP_SYS, 7),
    SYS_JMP_ALT = Code(SCR_GROUP_SYS, 33),
    SYS_JMP_GLOBAL = Code(SCR_GROUP_SYS, 34),
    MAT_ADD_INT = Code(SCR_GROUP_MAT, 7),
    MAT_SUB_INT = Code(SCR_GROUP_MAT, 16),
    MAT_MUL_INT = Code(SCR_GROUP_MAT, 25),
    BIN_EQ_INT = Code(SCR_GROUP_BIN, 0),
    BIN_SIMILAR_INT = Code(SCR_GROUP_BIN, 9),
    BIN_NE_INT = Code(SCR_GROUP_BIN, 18),
    BIN_GE_INT = Code(SCR_GROUP_BIN, 27),
    BIN_LE_INT = Code(SCR_GROUP_BIN, 36),
    BIN_LT_INT = Code(SCR_GROUP_BIN, 45),
    BIN_GT_INT = Code(SCR_GROUP_BIN, 54),
    ASS_SET_INT = Code(SCR_GROUP_ASS, 0),
    ASS_SET_FLOAT = Code(SCR_GROUP_ASS, 1),
    ASS_ADD_INT = Code(SCR_GROUP_ASS, 10),
    ASS_SUB_INT = Code(SCR_GROUP_ASS, 19),
    ASS_MUL_INT = Code(SCR_GROUP_ASS, 28),
    SLT_ADDR_LOCAL = Code(SCR_GROUP_SLT, 1),
    SLT_ADDR_MEMBER = Code(SCR_GROUP_SLT, 2),
    SLT_LOCAL_WORD = Code(SCR_GROUP_SLT, 8),
    SLT_MEMBER_WORD = Code(SCR_GROUP_SLT, 9),
    SLT_MEMBER_INT = Code(SCR_GROUP_SLT, 21),
    SLT_MEMBER_FLOAT = Code(SCR_GROUP_SLT, 22),
    SLT_MEMBER_STR = Code(SCR_GROUP_SLT, 25),
    SLT_LOCAL_INT = Code(SCR_GROUP_SLT, 30),
    SLT_LOCAL_FLOAT = Code(SCR_GROUP_SLT, 31),
    SLT_LOCAL_STR = Code(SCR_GROUP_SLT, 34),
    SLT_LOCAL_2_INT = Code(SCR_GROUP_SLT, 39),
    SLT_LOCAL_2_FLOAT = Code(SCR_GROUP_SLT, 40),
    SLT_LOCAL_2_STR = Code(SCR_GROUP_SLT, 43),
};

// Word k after a position when it lies in the position's own block; null otherwise (the caller
// then takes the checked path through the whole chain).
inline const uint32_t* WordInBlock(const cVMStackAcc& position, uint32_t k)
{
    if (!position.block || k >= static_cast<uint32_t>(position.stack->GetBlockSize() - position.index))
        return nullptr;
    return &position.block->data[position.index + static_cast<int>(k)];
}

// The address word of word k after a position when its owner already has an address id and the
// index fits the offset bits; null otherwise.
inline tScrAddress AddressInStack(const cVMStackAcc& position, uint32_t k)
{
    if (!position.block || k > kAddressOffsetMask) return kNullAddress;
    const cState* owner = position.stack->GetOwner();
    if (!owner || !owner->m_addressId) return kNullAddress;
    const int64_t index =
        int64_t{position.block->number} * position.stack->GetBlockSize() + position.index + int64_t{k};
    if (index > static_cast<int64_t>(kAddressOffsetMask)) return kNullAddress;
    return MakeAddress(SCR_ADDR_STACK, owner->m_addressId, static_cast<uint32_t>(index));
}

inline uint32_t Relation(int code, int a, int b)
{
    switch (code)
    {
    case BIN_EQ_INT:
    case BIN_SIMILAR_INT:
        return a == b;
    case BIN_NE_INT:
        return a != b;
    case BIN_GE_INT:
        return a >= b;
    case BIN_LE_INT:
        return a <= b;
    case BIN_LT_INT:
        return a < b;
    default:
        return a > b;
    }
}

// Wrapping integer arithmetic, as the handlers compute it.
inline uint32_t Arithmetic(int code, uint32_t a, uint32_t b)
{
    switch (code)
    {
    case MAT_ADD_INT:
    case ASS_ADD_INT:
        return a + b;
    case MAT_SUB_INT:
    case ASS_SUB_INT:
        return a - b;
    default:
        return a * b;
    }
}
} // namespace vm_fast

inline bool cVMachine::FastStep(const tScrInstruction& instruction)
{
    using namespace vm_fast;
    cState* const state = m_current;
    cVMStack* const data = state->m_data;
    const uint32_t operand = instruction.operand;
    const int code = Code(instruction.group, instruction.op);
    switch (code)
    {
    case SYS_PUSH_CLASS:
    case SYS_PUSH_CONST:
        data->Push(operand);
        return true;
    case SYS_JMP:
    case SYS_JMP_ALT:
    case SYS_JMP_GLOBAL:
        Jump(operand);
        return true;
    case SYS_JMP_FALSE:
    case SYS_JMP_TRUE:
        if ((data->Pop() == 0) == (code == SYS_JMP_FALSE)) Jump(operand);
        return true;
    case MAT_ADD_INT:
    case MAT_SUB_INT:
    case MAT_MUL_INT:
    {
        const uint32_t b = data->Pop(), a = data->Pop();
        data->Push(Arithmetic(code, a, b));
        return true;
    }
    case BIN_EQ_INT:
    case BIN_SIMILAR_INT:
    case BIN_NE_INT:
    case BIN_GE_INT:
    case BIN_LE_INT:
    case BIN_LT_INT:
    case BIN_GT_INT:
    {
        const int b = static_cast<int>(data->Pop()), a = static_cast<int>(data->Pop());
        data->Push(Relation(code, a, b));
        return true;
    }
    case ASS_SET_INT:
    case ASS_SET_FLOAT:
    case ASS_ADD_INT:
    case ASS_SUB_INT:
    case ASS_MUL_INT:
    {
        const uint32_t value = data->Pop(), address = data->Pop();
        uint32_t* word = ScrAddressStackWord(address);
        uint32_t current = 0;
        if (word)
            current = *word;
        else if (code != ASS_SET_INT && code != ASS_SET_FLOAT && !Read(address, &current, 1))
            return true;
        const uint32_t result =
            code == ASS_SET_INT || code == ASS_SET_FLOAT ? value : Arithmetic(code, current, value);
        if (word)
            *word = result;
        else
            Write(address, &result, 1);
        return true;
    }
    case SLT_ADDR_LOCAL:
    case SLT_ADDR_MEMBER:
    {
        const tScrAddress address =
            AddressInStack(code == SLT_ADDR_LOCAL ? state->m_framePos : state->m_objectPos, operand);
        if (!address) return false;
        data->Push(address);
        return true;
    }
    case SLT_LOCAL_WORD:
    case SLT_LOCAL_INT:
    case SLT_LOCAL_FLOAT:
    case SLT_LOCAL_STR:
    case SLT_LOCAL_2_INT:
    case SLT_LOCAL_2_FLOAT:
    case SLT_LOCAL_2_STR:
    case SLT_MEMBER_WORD:
    case SLT_MEMBER_INT:
    case SLT_MEMBER_FLOAT:
    case SLT_MEMBER_STR:
    {
        const bool member = code == SLT_MEMBER_WORD || (code >= SLT_MEMBER_INT && code <= SLT_MEMBER_STR);
        const uint32_t* word = WordInBlock(member ? state->m_objectPos : state->m_framePos, operand);
        if (!word) return false;
        data->Push(*word);
        return true;
    }
    default:
        return false;
    }
}
