// A test-side assembler of script instructions (also used by the benchmarks).
#pragma once

#include "quorblet/script_instruction.h"
#include "script/instruction_set.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace test
{
inline uint32_t F(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// Code of one file: the four fixed instructions first, as the compiler places them.
class cAsm
{
public:
    cAsm() { Sys(SYS_NOP_FILLER).Sys(SYS_RESUME_CREATOR_EXIT).Sys(SYS_NOP_FILLER).Sys(SYS_RESUME_CREATOR); }
    cAsm& Op(int group, int op, uint32_t operand = 0)
    {
        tScrInstruction instruction;
        instruction.group = static_cast<uint8_t>(group);
        instruction.op = static_cast<uint8_t>(op);
        instruction.operand = operand;
        m_code.push_back(instruction);
        return *this;
    }
    cAsm& Sys(int op, uint32_t operand = 0) { return Op(SCR_GROUP_SYS, op, operand); }
    cAsm& Mat(int op) { return Op(SCR_GROUP_MAT, op); }
    cAsm& Bin(int op) { return Op(SCR_GROUP_BIN, op); }
    cAsm& Ass(int op, uint32_t operand = 0) { return Op(SCR_GROUP_ASS, op, operand); }
    cAsm& Slt(int op, uint32_t operand = 0) { return Op(SCR_GROUP_SLT, op, operand); }
    cAsm& Fnc(int op) { return Op(SCR_GROUP_FNC, op); }
    cAsm& Push(uint32_t word) { return Sys(SYS_PUSH_CONST, word); }
    // A group without instructions: the run stops.
    cAsm& Stop() { return Op(SCR_GROUP_EXT + 1, 0); }
    // Index of the next instruction.
    int Here() const { return static_cast<int>(m_code.size()); }
    const std::vector<tScrInstruction>& Code() const { return m_code; }

private:
    std::vector<tScrInstruction> m_code;
};

} // namespace test
