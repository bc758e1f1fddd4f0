// Start-up and shut-down of the script system: the class manager, the export of the engine
// classes, the machine, the "Globals" container and the stack pools.
#include "quorblet/class_manager.h"

#include "quorblet/debug_system.h"
#include "quorblet/scr_container.h"
#include "quorblet/script_machine.h"
#include "script/script_constants.h"

cVMInterface* (*cVMInterface::m_create)(int, int) = nullptr;

namespace
{
const char* const kExportFileName = "Scripts\\scripter.exp";

// The class manager, its machine when one is registered, and the container "Globals".
void StartManager(bool writeExportFile)
{
    CreateStackMemoryPool();
    g_pClassManager = new cClassManager;
    if (writeExportFile)
        g_pClassManager->ExportClasses(kExportFileName);
    else
        g_pClassManager->ExportClassesNoSave(nullptr);

    cVMInterface* machine = cVMInterface::m_create
                                ? cVMInterface::m_create(script::kMachineStackSize, script::kMachineStackSize)
                                : nullptr;
    if (machine) machine->SetClassManager(g_pClassManager);
    g_pClassManager->SetVM(machine);

    auto* globals = new cScrContainer;
    globals->SetName("Globals");
    g_pClassManager->SetGlobals(globals);
    if (machine) machine->SetGlobals(globals);
}

void DeleteMachine()
{
    if (!g_pClassManager) return;
    delete g_pClassManager->GetVM();
    g_pClassManager->SetVM(nullptr);
}

tTermInfo g_doneScript{DoneScript, "DoneScript", nullptr};
} // namespace

void InitScript()
{
    cExportKey::CreateAllocator();
    StartManager(true);
    cDebugSystem::RegisterShutdownFunction(&g_doneScript);
}

void DoneScript()
{
    DeleteMachine();
    cClassManager::FinalRelease();
    delete g_pClassManager;
    g_pClassManager = nullptr;
    DestroyStackMemoryPool();
}

void ScripterRestart()
{
    StartManager(false);
}

void ScripterShutdown()
{
    DeleteMachine();
    delete g_pClassManager;
    g_pClassManager = nullptr;
    DestroyStackMemoryPool();
}

void RestartScript()
{
    ScripterShutdown();
    ScripterRestart();
}
