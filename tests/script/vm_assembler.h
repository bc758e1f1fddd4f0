// A test-side assembler of script instructions and a fixture that runs them in the machine.
#pragma once

#include "script_test_classes.h"

#include "quorblet/script_instruction.h"
#include "quorblet/script_state.h"
#include "quorblet/script_vm.h"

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
    cAsm() { Op(SCR_GROUP_SYS, 50).Op(SCR_GROUP_SYS, 74).Op(SCR_GROUP_SYS, 50).Op(SCR_GROUP_SYS, 73); }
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
    cAsm& Push(uint32_t word) { return Sys(7, word); }
    cAsm& Stop() { return Op(7, 0); }
    // Index of the next instruction.
    int Here() const { return static_cast<int>(m_code.size()); }
    const std::vector<tScrInstruction>& Code() const { return m_code; }

private:
    std::vector<tScrInstruction> m_code;
};

// The script system with its machine; programs run as file 0.
class VirtualMachine : public ScriptWorld
{
protected:
    void SetUp() override
    {
        ScriptWorld::SetUp();
        m_vm = static_cast<cVMachine*>(g_pClassManager->GetVM());
    }
    int Load(const cAsm& program)
    {
        return m_vm->AddFile("test.scr", program.Code().data(), static_cast<int>(program.Code().size()));
    }
    // Loads the program as a file of its own and runs it from index `start` on the machine's own
    // context until it stops; the words it leaves on the data stack, deepest first.
    std::vector<uint32_t> Run(const cAsm& program, int start = 4)
    {
        const int file = Load(program);
        cVMStack* data = m_vm->GetMachineState()->m_data;
        data->SetTop(-1);
        m_vm->ExecuteFrom(ScrIp(file, start));
        std::vector<uint32_t> words;
        for (int i = 0; i <= data->GetTop(); ++i)
            words.push_back(*data->GetBase(i));
        return words;
    }

    cVMachine* m_vm = nullptr;
};
} // namespace test
