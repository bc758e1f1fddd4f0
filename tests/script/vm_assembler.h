// A fixture that runs assembled script instructions in the machine.
#pragma once

#include "script_asm.h"
#include "script_test_classes.h"

#include "quorblet/script_instruction.h"
#include "quorblet/script_state.h"
#include "quorblet/script_vm.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace test
{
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
