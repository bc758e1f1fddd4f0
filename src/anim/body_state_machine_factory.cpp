// Making body state machines from their model class records, through a factory tests may replace.
#include "quorblet/body_state_machine.h"

#include "quorblet/debug_system.h"
#include "quorblet/model_log.h"

namespace
{
// Null means machines are made from their own model class record.
tBodyStateMachineFactory g_bodyStateMachineFactory = nullptr;
} // namespace

tBodyStateMachineFactory SetBodyStateMachineFactory(tBodyStateMachineFactory factory)
{
    // The previous factory is returned so that a test can put it back afterwards.
    const tBodyStateMachineFactory previous = g_bodyStateMachineFactory;
    g_bodyStateMachineFactory = factory;
    return previous;
}

cBodyStateMachine* CreateBodyStateMachine(const cModelReplicator* record)
{
    if (!record) return nullptr;
    // This test comes before the factory is used, so a replacement sees only machine records, and
    // the static_cast below can rely on it.
    if (!record->IsKindOf(MODEL_REPLICATOR(cBodyStateMachine)))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Class %s is not a body state machine\n", record->GetName());
        return nullptr;
    }
    if (g_bodyStateMachineFactory) return g_bodyStateMachineFactory(*record);
    return static_cast<cBodyStateMachine*>(record->CreateInstance());
}
