#include "sample_scripts.h"

#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_vm.h"

namespace
{
constexpr int kAppChannel = 4;
constexpr char kViewerProject[] = "Scripts/viewer.spl";
} // namespace

int StartSampleScripts()
{
    InitScript();
    auto* machine = g_pClassManager ? static_cast<cVMachine*>(g_pClassManager->GetVM()) : nullptr;
    if (!machine || !machine->SmartLoadPrj(kViewerProject, cVMachine::kLoadFlags))
    {
        cDebugSystem::SendToLog(
            kAppChannel, "Script project %s not loaded: the characters have no machines\n", kViewerProject);
        return 0;
    }
    cDebugSystem::SendToLog(kAppChannel, "Script project %s loaded\n", kViewerProject);
    return 1;
}
