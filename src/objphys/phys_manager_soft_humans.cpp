// cPhysManager: soft humans, bodies the manager registers but never steps: their own solver
// moves them, and the manager only asks each step whether they came to rest.
#include "quorblet/physics_object_manager.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/physics_object.h"

#include "phys_manager_sets.h"

int cPhysManager::AddSoftHuman(cPhysicsObject* body)
{
    // A body that already has a manager is refused, since taking it would overwrite its index
    // while its first manager still uses the old one.
    if (!body || !body->GetPhysData() || body->GetPhysManager() || body->GetType() != PHYS_OBJ_SOFT_HUMAN)
        return 0;
    const int32_t slot = FirstEmptySlot();
    if (slot < 0)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL,
                                "PHYS - No memory left for alocating objects - soft Human\n");
        return 0;
    }
    objects[slot] = body;
    body->GetPhysData()->index = slot;
    body->GetPhysData()->flags &= ~PHYS_STATE_HAS_GEOMETRY;
    body->SetPhysManager(this);
    softHumans->set->Add(body);
    // objectsEnd is the exclusive bound of slot scans such as SetObjectDeltaTime, so it grows only
    // when the new slot lies right at it: filling slot 3 while it is 7 leaves it at 7.
    if (slot == objectsEnd) ++objectsEnd;
    ++numObjects;
    return 1;
}

void cPhysManager::RemoveSoftHuman(cPhysicsObject* body)
{
    // The slot is read first because the index is set to -1 below.
    const int32_t slot = body->GetIndex();
    RemoveObjectFromLists(body);
    softHumans->set->Remove(body);
    body->SetPhysManager(nullptr);
    body->GetPhysData()->index = -1;
    objects[slot] = nullptr;
    if (slot + 1 == objectsEnd) --objectsEnd;
    --numObjects;
}

void cPhysManager::LetSoftHumansRest()
{
    // Only the active bit goes; the body stays in softHumans and is asked again on the next call.
    for (int32_t slot : PhysSetMembers(softHumans))
        if (objects[slot]->TestStop()) objects[slot]->GetPhysData()->flags &= ~PHYS_STATE_ACTIVE;
}
