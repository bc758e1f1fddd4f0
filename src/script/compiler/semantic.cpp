// The order of the semantic passes.
#include "script/compiler/semantic.h"

#include "quorblet/debug_system.h"
#include "quorblet/script_types.h"

// Runs the semantic passes over the tree at m_unit.root in one fixed order, from definitions to
// frame offsets. A negative result from a pass ends the run and becomes its result.
int cScrSemantics::DefinePass()
{
    return DefineList(m_unit.root);
}

int cScrSemantics::InheritPass()
{
    return InheritList(m_unit.root);
}

int cScrSemantics::CheckPass()
{
    m_stateCalls.clear();
    ResolveDeclaredClasses();
    DetermineLatentFunctions();
    const int checked = CheckList(m_unit.root);
    const int stateCalls = ApplyStateChanging();
    // State-changing calls are settled even after failed checks, but the checks' code wins: -3
    // from CheckList and -7 from ApplyStateChanging return -3.
    if (checked < 0) return checked;
    return stateCalls < 0 ? stateCalls : 0;
}

int cScrSemantics::Run()
{
    struct tPass
    {
        int (cScrSemantics::*run)();
        const char* failure;
    };
    static constexpr tPass kPasses[] = {
        {&cScrSemantics::DefinePass, "Error(s) generating definition header ...\n"},
        {&cScrSemantics::InheritPass, "Error(s) during inheritance ...\n"},
        {&cScrSemantics::CheckPass, "Error(s) during main checks ...\n"},
        {&cScrSemantics::SizePass, "Error(s) calculating class sizes ...\n"},
        {&cScrSemantics::OffsetPass, "Error(s) calculating offsets ...\n"},
    };
    for (const tPass& pass : kPasses)
    {
        const int result = (this->*pass.run)();
        // Zero and positive results both count as success, so Run returns 0 whenever it gets past
        // the last pass.
        if (result >= 0) continue;
        cDebugSystem::SendToLog(kScriptChannel, "%s", pass.failure);
        return result;
    }
    return 0;
}
