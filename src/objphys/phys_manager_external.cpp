// cPhysManager: external objects, bodies registered for one step only. The collision answer of
// each step ends by unregistering them, so they leave no slot, contact or touch behind.
#include "quorblet/physics_object_manager.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/physics_object.h"

#include <algorithm>

// Keeps a list of the slots of external bodies and takes those bodies out of the manager again. A
// body must already hold a slot here before AddExternalObject2List accepts and flags it.
// RemoveExternalObjects drains the list: each body gives up its slot, loses the flag and drops its
// foreign contacts and touches.
int cPhysManager::AddExternalObject2List(cPhysicsObject* body)
{
    if (!body || body->GetPhysManager() != this || BodyAt(body->GetIndex()) != body)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS,
                                "[WARNING] AddExternalObject2List: not a body of this manager\n");
        return 0;
    }
    const int32_t slot = body->GetIndex();
    // Registering a body twice keeps one entry and still returns 1.
    if (std::find(externalObjects.begin(), externalObjects.end(), slot) == externalObjects.end())
        externalObjects.push_back(slot);
    BackUpExternalData(body);
    return 1;
}

void cPhysManager::BackUpExternalData(cPhysicsObject* body)
{
    body->GetPhysData()->flags |= PHYS_STATE_EXTERNAL;
}

void cPhysManager::RestoreDataFromExternData(cPhysicsObject* body)
{
    body->GetPhysData()->flags &= ~PHYS_STATE_EXTERNAL;
}

void cPhysManager::RemoveExternalObjects()
{
    // The loop ends because RemoveExternalObject takes the slot off the list before it can return
    // early, even when the slot holds no body.
    while (!externalObjects.empty())
        RemoveExternalObject(externalObjects.front());
}

void cPhysManager::RemoveExternalObject(int32_t slot)
{
    RemoveExternalObjectFromExternObjectList(slot);
    // Looked up before RemoveObject, since the pointer is still needed for the cleanup after the
    // slot is given up.
    cPhysicsObject* body = BodyAt(slot);
    if (!body) return;
    RemoveObject(body, 0, 0);
    RestoreDataFromExternData(body);
    body->GetPhysData()->RemoveForeignContacts();
    body->GetPhysData()->RemoveForeignTouches();
}

void cPhysManager::RemoveExternalObjectFromExternObjectList(int32_t slot)
{
    // The last entry fills the gap, so order is not kept: removing 4 from 4, 7, 9 leaves 9, 7. A
    // slot not in the list changes nothing.
    const auto found = std::find(externalObjects.begin(), externalObjects.end(), slot);
    if (found == externalObjects.end()) return;
    *found = externalObjects.back();
    externalObjects.pop_back();
}
