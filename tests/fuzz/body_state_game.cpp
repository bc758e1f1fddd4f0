// Fuzzes the game record of body state machines read back from a save, over an exact copy of the
// input. The first byte picks the machine (bit 0: scripted, else plain). The scripted machine reads
// against a script world loaded afresh for each input, in which saved index 0 is a machine's
// script object and 1 an object of another class; a record that fails leaves the machine as it was.
#include "quorblet/body_command.h"
#include "quorblet/body_state_machine_scripted.h"
#include "quorblet/byte_stream.h"
#include "quorblet/class_manager.h"

#include "support/fuzz_byte_stream.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
enum : uint8_t
{
    MACHINE_PLAIN = 0,
    MACHINE_SCRIPTED = 1,
};

cByteStream* g_bodyStateWorld = nullptr;

template <class Machine> Machine* NewMachine()
{
    return static_cast<Machine*>(Machine::CreateModel());
}

std::string SeedOfRecord(uint8_t kind, int32_t index, float threshold)
{
    cByteStream stream(64, 0);
    stream.Write(&index, sizeof index);
    if (index != -1) stream.Write(&threshold, sizeof threshold);
    return std::string(1, static_cast<char>(kind)) + test::SeedOfStream(stream);
}

void MakeBodyStateWorld()
{
    ScripterRestart();
    for (int i = 0; i < cClassManager::GetReplicatorCount(); ++i)
        cClassManager::GetReplicator(i)->exportInf->m_flags |= 1;
    g_pClassManager->CreateInstance("cScriptedBodyStateMachine", nullptr, 1, nullptr);
    g_pClassManager->CreateInstance("cBodyStateMachine", nullptr, 1, nullptr);
    g_bodyStateWorld = new cByteStream(256, 0);
    g_pClassManager->Save(*g_bodyStateWorld);
    std::atexit(
        []
        {
            ScripterShutdown();
            delete g_bodyStateWorld;
        });
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeBodyStateWorld();
    test::FuzzInitialize({std::string(1, static_cast<char>(MACHINE_PLAIN)),
                          SeedOfRecord(MACHINE_SCRIPTED, 0, 0.5f), SeedOfRecord(MACHINE_SCRIPTED, 1, 1.0f),
                          SeedOfRecord(MACHINE_SCRIPTED, -1, 0.0f)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    test::cFuzzByteStream input(data + 1, size - 1);
    if (!(data[0] & MACHINE_SCRIPTED))
    {
        cBodyStateMachine* machine = NewMachine<cBodyStateMachine>();
        machine->GameLoad(input.Stream());
        machine->Destroy();
        return 0;
    }
    g_bodyStateWorld->Rewind();
    if (!g_pClassManager->Load(*g_bodyStateWorld)) __builtin_trap();
    cScriptedBodyStateMachine* machine = NewMachine<cScriptedBodyStateMachine>();
    const int loaded = machine->GameLoad(input.Stream());
    if (!loaded && (machine->GetScrObjIdx() != -1 || machine->IsLoaded())) __builtin_trap();
    tBodyCommand command;
    command.m_nCommand = BODYCMD_FORWARD;
    machine->SetCommand(command);
    machine->Update(0.1f);
    machine->Destroy();
    return 0;
}
