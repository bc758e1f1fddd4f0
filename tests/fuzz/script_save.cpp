// A saved game is player data: any bytes are offered to the class manager's script-world loader
// over a loaded project whose objects have numbers, strings and references, beside an engine
// object whose wait targets one of them. A load may fail at any point; it must never crash, and a
// reference it leaves names a live object or nothing.
#include "quorblet/byte_stream.h"
#include "quorblet/class_manager.h"
#include "quorblet/scr_container.h"
#include "quorblet/script_address.h"
#include "quorblet/script_object.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "quorblet/script_vm.h"
#include "quorblet/xsc_stream.h"
#include "script/script_asm.h"
#include "script/xsc_project_builder.h"
#include "support/fuzz_byte_stream.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kStepLimit = 2000;
constexpr int kNodeWords = 8;

// cNode over cScrContainer: word 3 a number, word 4 a string, words 5-7 a reference.
std::vector<uint8_t> Project()
{
    test::XscFile file;
    file.name = "world.scr";
    // Construction at 4; a latent call at 10, after which a waiting script resumes (11).
    file.code = test::cAsm()
                    .Push(0)
                    .Sys(SYS_NEW_ENGINE_MEMBER, 1)
                    .Sys(SYS_DECL_STR_MEMBER, 4)
                    .Push(5)
                    .Sys(SYS_CLEAR_REF_MEMBER)
                    .Sys(SYS_RETURN)
                    .Op(SCR_GROUP_EXT, EXT_CALL)
                    .Sys(SYS_RETURN)
                    .Code();
    tXscClass node;
    node.name = "cNode";
    node.varSize = kNodeWords * 4;
    node.flags = 1;
    node.engineBase = 1;
    node.extendsEngine = 1;
    node.variables = {{SCR_TYPE_INT, 12, 1, "hp"}, {SCR_TYPE_STRING, 16, 1, "label"}, {0, 20, 0, "peer"}};
    node.fncEntries = {{4, 0, 0}};
    tXscState alert;
    alert.name = "Alert";
    node.states = {alert};
    file.classes = {node};
    tXscExp exp;
    for (const char* name : {"cBaseClass", "cScrContainer"})
        exp.entries.push_back({0, 0, 1, 0, 1, name});
    return XscWrite(test::XscProjectOf({file}, exp));
}

uint32_t& Word(cObjRecord* record, int i)
{
    return *record->ObjectWord(i);
}

// Two nodes referring to each other, the first with a number and a text, and a saved engine
// container waiting for the second.
void BuildWorld()
{
    const int a = g_pClassManager->CreateInstance("cNode", "a", 1, nullptr);
    const int b = g_pClassManager->CreateInstance("cNode", "b", 1, nullptr);
    const int engine = g_pClassManager->CreateInstance("cScrContainer", "engine", 1, nullptr);
    cObjRecord* ra = g_pClassManager->GetObjectA(a);
    cObjRecord* rb = g_pClassManager->GetObjectA(b);
    cObjRecord* re = g_pClassManager->GetObjectA(engine);
    if (!ra || !rb || !re) std::abort();
    cBaseClass* waiting = g_pClassManager->TakeObject(re);
    waiting->SetTarget(g_pClassManager->TakeObject(rb));
    waiting->WaitForTarget(-1);
    Word(ra, 3) = 5;
    Word(ra, 4) = cScrStrings::Assign(Word(ra, 4), "alpha");
    for (int k = 0; k < 3; ++k)
    {
        Word(ra, 5 + k) = Word(rb, k);
        Word(rb, 5 + k) = Word(ra, k);
    }
}

// Global containers in a tree, and a node whose script waits in a routine: a frame with a string,
// an address of its own stack and one of another object's, and call words that name them.
void BuildTreeAndWait()
{
    cScrContainer* north = g_pClassManager->CreateContainer("cNode", "north");
    cScrContainer* inner = g_pClassManager->CreateContainer("cNode", "inner");
    if (!north || !inner) std::abort();
    g_pClassManager->GetGlobals()->AddElement(north);
    north->AddElement(inner);
    cObjRecord* record = g_pClassManager->GetObjectA(0);
    cObjRecord* other = g_pClassManager->GetObjectA(1);
    cState* state = record->m_state;
    const int base = record->m_baseTop;
    state->m_data->Push(7);
    state->m_data->Push(cScrStrings::Store("frame"));
    state->m_scope->AddIndex(tScopeEntry{0, base + 1, SCOPE_STRING_VAR});
    state->m_data->Push(ScrStackAddress(state, base));
    state->m_data->Push(ScrStackAddress(other->m_state, 3));
    state->m_call->Push(ScrStackAddress(state, base));
    state->m_call->Push(static_cast<uint32_t>(base - 1));
    state->m_call->Push(0);
    state->m_savedObjectPos = state->FirstDataWord();
    state->m_savedFramePos = cVMStackAcc::AtIndex(state->m_data, base);
    state->m_resume = ScrIp(0, 11);
    g_pClassManager->TakeObject(record)->Pause(1.0f);
}

std::string SeedOf(void (*build)())
{
    g_pClassManager->RemoveAllContainers();
    g_pClassManager->RemoveAllObjects(0);
    BuildWorld();
    if (build) build();
    cByteStream stream;
    g_pClassManager->Save(stream);
    return test::SeedOfStream(stream);
}

// Every reference of a node names its own target's words, or is null; an engine object's target is
// an object of the table, or null.
void CheckReferences()
{
    if (!cBaseClass::m_loader.empty()) std::abort();
    for (int i = 0; i < g_pClassManager->GetObjectCount(); ++i)
    {
        cObjRecord* record = g_pClassManager->GetObjectA(i);
        const cBaseClass* object = record ? g_pClassManager->TakeObject(record) : nullptr;
        const cBaseClass* awaited = object ? object->GetTarget() : nullptr;
        cObjRecord* awaitedRecord = awaited ? g_pClassManager->GetObjectA(awaited->GetObjID()) : nullptr;
        if (awaited && (!awaitedRecord || g_pClassManager->TakeObject(awaitedRecord) != awaited))
            std::abort();
        if (!record || !record->m_scrClass || record->m_baseTop < kNodeWords || !record->ObjectWord(7))
            continue;
        const uint32_t index = Word(record, 7);
        cObjRecord* target = Word(record, 5) ? g_pClassManager->GetObjectA(static_cast<int>(index)) : nullptr;
        if (Word(record, 5) && (!target || Word(record, 6) != Word(target, 1))) std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ScripterRestart();
    cScrStrings::GetLiveCount();
    ScrAddressOwnersLive();
    std::atexit([] { ScripterShutdown(); });
    auto* machine = static_cast<cVMachine*>(g_pClassManager->GetVM());
    machine->m_stepLimit = kStepLimit;
    const std::vector<uint8_t> project = Project();
    if (!machine->LoadProjectBytes(project.data(), project.size(), cVMachine::kLoadFlags, "world.spl"))
        std::abort();
    const std::vector<std::string> seeds = {SeedOf(nullptr), SeedOf(BuildTreeAndWait)};
    // Both seeds load whole, so that the fuzzer starts from every part of a save.
    for (const std::string& seed : seeds)
    {
        std::vector<uint8_t> bytes(seed.begin(), seed.end());
        cByteStream stream;
        stream.SetBuf(bytes.data(), static_cast<int>(bytes.size()), 0);
        if (!g_pClassManager->Load(stream)) std::abort();
    }
    test::WriteFuzzSeeds(seeds);
    g_pClassManager->RemoveAllContainers();
    g_pClassManager->RemoveAllObjects(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    cByteStream stream;
    stream.SetBuf(copy.data(), static_cast<int>(copy.size()), 0);
    g_pClassManager->Load(stream);
    CheckReferences();
    g_pClassManager->RemoveAllContainers();
    g_pClassManager->RemoveAllObjects(0);
    return 0;
}
