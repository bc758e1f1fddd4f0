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
// How the blocks of the machine context's stacks lie in memory: the run loop has a form for
// stacks whose words are one array and one that steps from block to block.
enum class eStackLayout
{
    ONE_ARRAY,   // as a fresh context gets them
    SCATTERED,   // no block follows the one before it
    GROWS_APART, // one array until the context grows while it runs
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
    std::vector<uint32_t> Run(const cAsm& program, int start = 4) { return RunFile(Load(program), start); }
    // The same for a file loaded before.
    std::vector<uint32_t> RunFile(int file, int start = 4)
    {
        cVMStack* data = m_vm->GetMachineState()->m_data;
        data->SetTop(-1);
        m_vm->ExecuteFrom(ScrIp(file, start));
        std::vector<uint32_t> words;
        for (int i = 0; i <= data->GetTop(); ++i)
            words.push_back(*data->GetBase(i));
        return words;
    }

    // The context's stacks in that layout (spacer stacks take the blocks between theirs).
    void ArrangeStacks(cState* state, eStackLayout layout)
    {
        cVMStack* const own[2] = {state->m_data, state->m_call};
        const auto Grow = [](cVMStack* stack) { stack->SetClassDim(stack->GetCapacity()); };
        for (int intern = 0; intern < 2; ++intern)
        {
            m_spacers[intern] = cVMStack::Create(intern, 1, nullptr);
            // The spacer takes the block the context's stack would take next.
            for (int i = 0; i < (layout == eStackLayout::SCATTERED ? 32 : 1); ++i)
            {
                if (layout == eStackLayout::SCATTERED) Grow(own[intern]);
                Grow(m_spacers[intern]);
            }
        }
        const bool apart = layout == eStackLayout::SCATTERED;
        ASSERT_EQ(state->m_data->GetFlatWords() == nullptr, apart);
        ASSERT_EQ(state->m_call->GetFlatWords() == nullptr, apart);
    }
    void TearDown() override
    {
        for (cVMStack*& spacer : m_spacers)
            cVMStack::Destroy(spacer);
        ScriptWorld::TearDown();
    }

    cVMachine* m_vm = nullptr;
    cVMStack* m_spacers[2] = {}; // a data and a call stack that keep blocks away from the context
};
} // namespace test
