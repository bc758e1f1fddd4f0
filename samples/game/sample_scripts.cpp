/*
 * Starts the script system, then tries each project in turn and carries on past one that fails.
 */
#include "sample_scripts.h"

#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_vm.h"

namespace
{
constexpr int kAppChannel = 4;
// The characters' body state machines, and the game's objects.
constexpr const char* kProjects[] = {"Scripts/viewer.spl", "Scripts/game.spl"};
} // namespace

int StartSampleScripts()
{
    InitScript();
    // Fetched only after InitScript. Without a class manager the pointer stays null, and each
    // project is logged as not loaded.
    auto* machine = g_pClassManager ? static_cast<cVMachine*>(g_pClassManager->GetVM()) : nullptr;
    int loaded = 0;
    for (const char* project : kProjects)
    {
        if (machine && machine->SmartLoadPrj(project, cVMachine::kLoadFlags))
        {
            cDebugSystem::SendToLog(kAppChannel, "Script project %s loaded\n", project);
            ++loaded;
        }
        else
            cDebugSystem::SendToLog(kAppChannel,
                                    "Script project %s not loaded: the game goes on without it\n", project);
    }
    // Loading one of the two projects still gives 0.
    return loaded == int(std::size(kProjects));
}
