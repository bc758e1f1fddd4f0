// cPhysManager: a save loaded over the bodies and joints the game holds. Bodies keep their owners
// (entities hold them by pointer) and joints their addresses (entities hold those too); what the
// save leaves out waits aside until a later load of its slot, so that loading the state from
// before a failed game load gives the world back its own bodies and joints.
#include "quorblet/byte_stream.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_entities.h"
#include "quorblet/physics_object_joint.h"
#include "quorblet/physics_object_manager.h"

#include "phys_man_reuse.h"

#include <algorithm>
#include <memory>
#include <vector>

int cPhysManager::Reload(cByteStream* s)
{
    const unsigned start = s->GetPos();
    // A stream that does not load into a manager like this one changes nothing.
    if (!std::make_unique<cPhysManager>(maxObjects, maxJoints)->Load(s) || !s->Seek(int(start))) return 0;
    tPhysHeld held;
    TakeEverythingAside(held);
    // As a new manager: fresh sets, no records, no time carried.
    Clean();
    std::vector<cPhysicsObject*> reusedOwned;
    const tPhysReuse reuse{[&](int32_t slot, int32_t type)
                           {
                               cPhysicsObject* body = held.TakeBody(slot, type);
                               if (body && held.managerOwned.count(body)) reusedOwned.push_back(body);
                               return body;
                           },
                           [&](int32_t slot, int32_t type) { return held.TakeJoint(slot, type); }};
    // The stream loaded once already: it loads again.
    const bool loaded = ReadStream(s, &reuse) == nullptr;
    loadedBodies.insert(loadedBodies.end(), reusedOwned.begin(), reusedOwned.end());
    SetAsideWhatIsLeft(held);
    return loaded ? 1 : 0;
}

void cPhysManager::TakeEverythingAside(tPhysHeld& held)
{
    held.managerOwned.insert(loadedBodies.begin(), loadedBodies.end());
    for (int32_t slot = 0; slot < objectsEnd; ++slot)
        if (cPhysicsObject* body = objects[slot])
        {
            RemoveObject(body, 0, 1);
            held.bodies.emplace(slot, body);
        }
    for (int32_t slot = 0; slot < jointsEnd; ++slot)
        if (cJoint* joint = joints[slot])
        {
            RemoveJoint(joint, 0);
            held.joints.emplace(slot, joint);
        }
    for (const tParkedBody& parked : parkedBodies)
    {
        parked.body->physManager = nullptr;
        held.bodies.emplace(parked.slot, parked.body);
    }
    parkedBodies.clear();
    for (const tParkedJoint& parked : parkedJoints)
        held.joints.emplace(parked.slot, parked.joint);
    parkedJoints.clear();
}

void cPhysManager::SetAsideWhatIsLeft(const tPhysHeld& held)
{
    for (const auto& [slot, body] : held.bodies)
    {
        if (held.managerOwned.count(body))
        {
            delete body;
            continue;
        }
        body->physManager = this;
        parkedBodies.push_back({slot, body});
    }
    for (const auto& [slot, joint] : held.joints)
        parkedJoints.push_back({slot, joint});
}

bool cPhysManager::Unpark(cPhysicsObject* body)
{
    const auto found = std::find_if(parkedBodies.begin(), parkedBodies.end(),
                                    [&](const tParkedBody& p) { return p.body == body; });
    if (found == parkedBodies.end()) return false;
    parkedBodies.erase(found);
    body->physManager = nullptr;
    return true;
}

void cPhysManager::ReleaseParked()
{
    for (const tParkedBody& parked : parkedBodies)
        parked.body->physManager = nullptr;
    parkedBodies.clear();
    for (const tParkedJoint& parked : parkedJoints)
        delete parked.joint;
    parkedJoints.clear();
}

int SavePhysManagerSection(cByteStream& stream, void* manager)
{
    return static_cast<cPhysManager*>(manager)->Save(&stream);
}

int LoadPhysManagerSection(cByteStream& stream, void* manager)
{
    return static_cast<cPhysManager*>(manager)->Reload(&stream);
}
