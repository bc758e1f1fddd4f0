// cPhysManager: waking bodies and putting them to sleep.
#include "quorblet/physics_object_manager.h"

#include "quorblet/physics_object.h"

#include "phys_manager_sets.h"

// Wakes bodies and settles them to sleep by moving their slots between index sets. Settling starts
// in DeactivateObjects: StopCandidates collects the bodies that may stop, and SleepOrKeepAwake
// stops each one or keeps it awake according to its contacts. A body that stops leaves touches on
// itself and its neighbours, and ActivateBodiesInContact later follows them to wake those
// neighbours. The sets yield slots, so a member must be looked up again to reach its body.
int cPhysManager::IsInSet(const cPhysIndexSetHolder* set, const cPhysicsObject* body) const
{
    return set && set->set->Contains(body);
}

int cPhysManager::IsActive(const cPhysicsObject* body) const
{
    return IsInSet(activeObjects, body);
}

void cPhysManager::AddActiveObject2List(cPhysicsObject* body, int)
{
    activeObjects->set->Add(body);
}

void cPhysManager::RemoveObjectFromActiveList(cPhysicsObject* body, int)
{
    activeObjects->set->Remove(body);
}

void cPhysManager::AddObject2Activate(cPhysicsObject* body)
{
    // A body already in the active set needs no wake request, so it is not queued.
    if (!IsActive(body)) objectsToActivate->set->Add(body);
}

void cPhysManager::AddObject2ForceActivate(cPhysicsObject* body)
{
    // The forced queue replaces the ordinary one, so this call never leaves the body waiting in
    // both.
    objectsToActivate->set->Remove(body);
    objectsToForceActivate->set->Add(body);
}

void cPhysManager::AddObject2Deactivate(cPhysicsObject* body)
{
    objectsToDeactivate->set->Add(body);
}

void cPhysManager::ForgetWakeRequests(cPhysicsObject* body)
{
    activeObjects->set->Remove(body);
    objectsToActivate->set->Remove(body);
    movedObjects->set->Remove(body);
}

void cPhysManager::ActivateBodiesInContact(cPhysicsObject* body)
{
    cPhysObj& data = *body->GetPhysData();
    // Touches name neighbours by slot, and a slot means something only in the manager whose tag
    // was stored with it.
    if (data.managerTag != tag) return;
    for (int i = 0; i < data.touchCount; ++i)
    {
        if (data.touches[i].otherTag != tag) continue;
        cPhysicsObject* other = BodyAt(data.touches[i].otherIndex);
        // Neighbours that are awake or already queued are skipped, so only sleeping ones are
        // forced awake.
        if (!other || IsActive(other) || IsInSet(objectsToActivate, other)) continue;
        other->ForceActivate();
    }
    // The touches are used up here; a second call wakes nobody until new ones are recorded.
    data.touchCount = 0;
}

void cPhysManager::ActivateAllObjects()
{
    for (int32_t slot = 0; slot < objectsEnd; ++slot)
    {
        cPhysicsObject* body = objects[slot];
        if (!body) continue;
        cPhysObj& data = *body->GetPhysData();
        data.ResetContactEntries();
        data.ResetCollisionState();
        body->ForceActivate();
        data.touchCount = 0;
        // Adding to the active set directly makes the body active now, whatever queue
        // ForceActivate uses.
        AddActiveObject2List(body, 0);
    }
}

void cPhysManager::ActivateBodiesInContactIfNeeded()
{
    for (int32_t slot : PhysSetMembers(activeObjects))
        ActivateBodiesInContact(objects[slot]);
}

void cPhysManager::Prepare2DeactivateObjects()
{
    for (int32_t slot : PhysSetMembers(activeObjects))
    {
        cPhysicsObject* body = objects[slot];
        if (!body->TestStop()) continue;
        body->GetPhysData()->Stop(1);
        // Set after Stop, so the body still carries the active flag; this method does not take it
        // out of the active set.
        body->GetPhysData()->flags |= PHYS_STATE_ACTIVE;
    }
}

void cPhysManager::DeactivateObjects()
{
    LetSoftHumansRest();
    CorrectRestingPlayers();
    // Must come before the loop below, which decides only on the candidates gathered here.
    StopCandidates();
    for (int32_t slot : PhysSetMembers(stopCandidates))
        if (cPhysicsObject* body = BodyAt(slot)) SleepOrKeepAwake(body);
    // Whatever touches a body kept awake wakes for the next step.
    for (int32_t slot : PhysSetMembers(restingGroup))
    {
        const cPhysObj& data = *objects[slot]->GetPhysData();
        for (int i = 0; i < data.contactCount; ++i)
            if (cPhysicsObject* other =
                    data.contacts[i].otherIndex >= 0 ? BodyAt(data.contacts[i].otherIndex) : nullptr)
                other->ForceActivate();
    }
    stopCandidates->Clear();
    restingGroup->Clear();
    objectsToDeactivate->Clear();
}

void cPhysManager::StopCandidates()
{
    // Bodies in objectsToDeactivate become candidates without passing TestStop, while those in the
    // other two sets must pass it. A forced wake beats both.
    for (const cPhysIndexSetHolder* set : {activeObjects, objectsToActivate, objectsToDeactivate})
        for (int32_t slot : PhysSetMembers(set))
        {
            cPhysicsObject* body = BodyAt(slot);
            if (!body || IsInSet(objectsToForceActivate, body)) continue;
            if (set == objectsToDeactivate || body->TestStop()) stopCandidates->set->Add(body);
        }
}

// Candidates are judged one by one, so a chain can be split. Say A touches B, B touches awake C,
// and A comes first: A sees only a fellow candidate and stops. B then meets C, and both join
// restingGroup. The last loop of DeactivateObjects follows B's contacts and wakes A again if they
// list it.
void cPhysManager::SleepOrKeepAwake(cPhysicsObject* candidate)
{
    cPhysObj& data = *candidate->GetPhysData();
    if (data.managerTag != tag) return;
    for (int i = 0; i < data.contactCount; ++i)
    {
        const tPhysContact& c = data.contacts[i];
        cPhysicsObject* other = c.otherIndex >= 0 && c.otherTag == tag ? BodyAt(c.otherIndex) : nullptr;
        if (!other)
        {
            data.AddTouch(nullptr, c.normal);
            continue;
        }
        // A candidate kept awake earlier stays in stopCandidates, so restingGroup has to be
        // checked as well.
        if (!IsInSet(stopCandidates, other) || IsInSet(restingGroup, other))
        {
            // Touching an awake body keeps both awake.
            restingGroup->set->Add(candidate);
            restingGroup->set->Add(other);
            candidate->ActivateObject();
            other->ActivateObject();
            return;
        }
        data.AddTouch(other->GetPhysData(), -c.normal);
        // The touch is stored on both bodies, so whichever wakes first can wake the other.
        other->GetPhysData()->AddTouch(&data, c.normal);
    }
    candidate->Stop();
}
