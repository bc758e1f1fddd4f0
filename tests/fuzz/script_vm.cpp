// Compiled script code is outside data: any bytes, read as 8-byte instructions, run in the
// machine. Every run must end (an instruction budget stops endless loops) without touching
// memory outside the machine's own.
#include "quorblet/script_vm.h"
#include "quorblet/class_manager.h"
#include "quorblet/scr_container.h"
#include "quorblet/script_address.h"
#include "quorblet/script_class.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "script/script_asm.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr int kStepLimit = 2000;

cVMachine* g_machine = nullptr;

// A class whose function 1 starts at instruction 4 of file 0, and two string constants.
void LoadTables()
{
    cScrClass* scrClass = cScrClass::Create("cFuzz", "none", 2, CORE_FUNCTION_COUNT);
    scrClass->fncEntryTable[0] = tScrEntry{static_cast<int>(ScrIp(0, 4)), 2, 0};
    scrClass->fncEntryTable[1] = tScrEntry{static_cast<int>(ScrIp(0, 4)), 4, 0};
    g_machine->AddClass(scrClass);
    g_machine->AddString("%d %s %f");
    g_machine->AddString("name");
    g_machine->AddGlobalConst(0);
}

std::vector<std::string> Seeds()
{
    test::cAsm loop;
    loop.Push(0)
        .Slt(SLT_LOCAL, 0)
        .Push(10)
        .Bin(BIN_LT)
        .Sys(SYS_JMP_FALSE, ScrIp(0, 12))
        .Slt(SLT_ADDR_LOCAL, 0)
        .Push(1)
        .Ass(ASS_ADD)
        .Sys(SYS_JMP, ScrIp(0, 5));
    test::cAsm calls;
    calls.Push(0)
        .Push(ScrFncTableWord(0, -1))
        .Sys(SYS_ENTER_SCOPE_SAVE_FRAME)
        .Push(3)
        .Sys(SYS_CALL_VIRTUAL, 1)
        .Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME)
        .Sys(SYS_PUSH_STRING, 0)
        .Push(1)
        .Sys(SYS_TRACE, 2);
    // A switch on a local whose cases only store, as the compiler lays it out, run over and over.
    test::cAsm machine;
    machine.Sys(SYS_ENTER_SCOPE)
        .Slt(SLT_LOCAL, 0)
        .Sys(SYS_COPY_TO_CALL)
        .Sys(SYS_COPY_FROM_CALL)
        .Push(0)
        .Bin(BIN_EQ)
        .Sys(SYS_JMP_TRUE, ScrIp(0, 16))
        .Sys(SYS_COPY_FROM_CALL)
        .Push(1)
        .Bin(BIN_EQ)
        .Sys(SYS_JMP_TRUE, ScrIp(0, 23))
        .Sys(SYS_JMP, ScrIp(0, 30))
        .Sys(SYS_ENTER_SCOPE)
        .Slt(SLT_ADDR_LOCAL, 0)
        .Push(1)
        .Ass(ASS_SET)
        .Push(2)
        .Sys(SYS_BREAK, ScrIp(0, 30))
        .Sys(SYS_LEAVE_SCOPE)
        .Sys(SYS_ENTER_SCOPE)
        .Slt(SLT_ADDR_LOCAL, 0)
        .Push(0)
        .Ass(ASS_SET)
        .Push(2)
        .Sys(SYS_BREAK, ScrIp(0, 30))
        .Sys(SYS_LEAVE_SCOPE)
        .Sys(SYS_DROP_CALL)
        .Sys(SYS_LEAVE_SCOPE)
        .Sys(SYS_JMP, ScrIp(0, 4));
    // Latent engine calls on the running object, as the compiler emits waits (both parameter
    // buffers).
    test::cAsm waits;
    waits.Push(0)
        .Push(0)
        .Op(SCR_GROUP_EXT, EXT_CALL, 0)
        .Push(0)
        .Push(1)
        .Op(SCR_GROUP_EXT, EXT_CALL + SCR_VAR_FLOAT, 1);
    std::vector<std::string> seeds;
    for (const test::cAsm* program : {&loop, &calls, &machine, &waits})
    {
        std::string& out = seeds.emplace_back();
        // Without the four fixed instructions, which every input gets in front.
        for (size_t i = 4; i < program->Code().size(); ++i)
        {
            const tScrInstruction& in = program->Code()[i];
            const unsigned char bytes[8] = {static_cast<unsigned char>(in.operand),
                                            static_cast<unsigned char>(in.operand >> 8),
                                            static_cast<unsigned char>(in.operand >> 16),
                                            static_cast<unsigned char>(in.operand >> 24),
                                            in.group,
                                            in.op,
                                            0,
                                            0};
            out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
        }
    }
    return seeds;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds(Seeds());
    ScripterRestart();
    // The machine goes before the tables it uses (made now, so that they are destroyed after it),
    // so that nothing it holds reads as leaked.
    cScrStrings::GetLiveCount();
    ScrAddressOwnersLive();
    std::atexit([] { ScripterShutdown(); });
    cClassManager::m_coreC = {-1, cScrContainer::m_replicator.index};
    cClassManager::m_coreF = {0};
    cClassManager::m_coreV = {0};
    g_machine = static_cast<cVMachine*>(g_pClassManager->GetVM());
    g_machine->m_stepLimit = kStepLimit;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_machine->UnloadAll();
    LoadTables();
    test::cAsm program;
    for (size_t at = 0; at + 8 <= size; at += 8)
    {
        const tScrInstruction in = tScrInstruction::FromBytes(data + at);
        program.Op(in.group, in.op, in.operand);
    }
    g_machine->AddFile("fuzz.scr", program.Code().data(), static_cast<int>(program.Code().size()));
    cState* state = g_machine->GetMachineState();
    g_machine->ExecuteFrom(ScrIp(0, 4));
    // A clean context for the next input; objects and strings made by this one are released.
    state->ReleaseScope(0);
    state->m_call->Empty();
    state->m_data->SetTop(-1);
    state->m_framePos = state->m_objectPos = state->FirstDataWord();
    // Containers and objects that engine calls made for this input.
    g_pClassManager->RemoveAllContainers();
    g_pClassManager->RemoveAllObjects(0);
    // Strings whose handles the input wrote into words no scope tracks.
    cScrStrings::ReleaseAllVariables();
    return 0;
}
