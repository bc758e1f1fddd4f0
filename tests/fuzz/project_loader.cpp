// A compiled project is outside data: any bytes are offered to the machine's project loader. A
// refused project must leave the machine empty; an accepted one is linked, its instances are
// created (construction code runs under an instruction budget) and listed with their source files,
// and it is unloaded again.
#include "quorblet/class_manager.h"
#include "quorblet/script_address.h"
#include "quorblet/script_strings.h"
#include "quorblet/script_vm.h"
#include "quorblet/xsc_stream.h"
#include "script/script_asm.h"
#include "script/xsc_project_builder.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kStepLimit = 2000;

cVMachine* g_machine = nullptr;

tXscExp Exports()
{
    tXscExp exp;
    for (const char* name : {"cBaseClass", "cScrContainer"})
        exp.entries.push_back({0, 0, 1, 0, 1, name});
    return exp;
}

// Two files: a global function with a jump, a container class with construction code and an
// instance, and a second file that links with both.
std::string Seed()
{
    test::XscFile first;
    first.name = "a.scr";
    first.code = test::cAsm()
                     .Push(0)
                     .Sys(SYS_NEW_ENGINE_MEMBER, 1)
                     .Sys(SYS_RETURN)
                     .Sys(SYS_JMP, 7)
                     .Push(2)
                     .Sys(SYS_MOVE_RESULTS)
                     .Code();
    first.functions = {test::XscFunction("Go", 7, 4, {SCR_TYPE_INT})};
    tXscClass box;
    box.name = "cBox";
    box.varSize = 16;
    box.engineBase = 1;
    box.extendsEngine = 1;
    box.flags = 1;
    box.variables = {{SCR_TYPE_INT, 12, 1, "n"}};
    box.functions = {test::XscFunction("Update", 0, 4)};
    box.fncEntries = {{4, 0, 0}, {7, 1, 0}};
    box.coreEntries = {{-1, 0, -1}};
    first.classes = {box};
    first.strings = {"cBox", "box"};
    first.instances = {{0, 1, -1, 1, 0}};
    first.values = {{12, 0, 5}};
    test::XscFile second;
    second.name = "b.scr";
    second.strings = {"x", "y"};
    second.constants = {0, 1};
    second.links = {{-1, 1, "Go"}, {-16384, 1, "cBox"}};
    second.code = test::cAsm()
                      .Sys(SYS_PUSH_CLASS, static_cast<uint32_t>(-16384))
                      .Push(2)
                      .Sys(SYS_PUSH_GLOBAL_STRING, 0)
                      .Sys(SYS_JMP_GLOBAL, static_cast<uint32_t>(-1))
                      .Code();
    tXscProject project = test::XscProjectOf({first, second}, Exports());
    // The first file announces its instances and the file after it, as the compiler writes them.
    project.sections[0].chunks.front().tag |= kXscInfoGlobalsFollow | kXscInfoSectionFollows;
    // Class information, which the loader skips.
    tXscChunk classInfo = test::XscChunk(XSC_CLSINF);
    classInfo.texts = {"cBox"};
    project.sections[1].chunks.insert(project.sections[1].chunks.begin() + 1, classInfo);
    return test::SeedOf(XscWrite(project));
}

// Every listed instance names a path of the loaded projects, or none.
void CheckCreatedInstances()
{
    const int paths = static_cast<int>(g_machine->GetRealFileNames().size());
    for (const cVMachine::tInstanceInfo& instance : g_machine->GetCreatedInstances())
        if (instance.realFile < -1 || instance.realFile >= paths) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds({Seed()});
    ScripterRestart();
    // Made now so that they are destroyed after the machine.
    cScrStrings::GetLiveCount();
    ScrAddressOwnersLive();
    std::atexit([] { ScripterShutdown(); });
    g_machine = static_cast<cVMachine*>(g_pClassManager->GetVM());
    g_machine->m_stepLimit = kStepLimit;
    cVMachine::m_infoInstances = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every input fixes the engine imports afresh.
    cClassManager::m_coreC.clear();
    cClassManager::m_coreF.clear();
    cClassManager::m_coreV.clear();
    const std::vector<uint8_t> copy(data, data + size);
    if (!g_machine->LoadProjectBytes(copy.data(), copy.size(), cVMachine::kLoadFlags, "fuzz.spl"))
    {
        if (g_machine->GetFileCount() != 0 || g_machine->GetClassCount() != 0 ||
            g_machine->GetStringCount() != 0)
            std::abort();
        return 0;
    }
    CheckCreatedInstances();
    g_pClassManager->RemoveAllContainers();
    g_pClassManager->RemoveAllObjects(0);
    g_machine->UnloadAll();
    return 0;
}
