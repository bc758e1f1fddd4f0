// What a reload offers the stream reader before it makes a body or joint anew, and what the
// manager held before the reload.
#pragma once

#include "quorblet/physics_object.h"
#include "quorblet/physics_object_joint.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

class cJoint;
class cPhysicsObject;

struct tPhysReuse
{
    // A body, out of every manager, to take the record of the slot and kind; null: make one.
    std::function<cPhysicsObject*(int32_t slot, int32_t type)> body;
    // A joint, out of every manager, to take the record of the slot and type; null: make one.
    std::function<cJoint*(int32_t slot, int32_t type)> joint;
};

// What the manager held before a reload, by slot (the bodies and joints it held there first,
// then those set aside); taken one by one as the stream names them.
struct tPhysHeld
{
    std::multimap<int32_t, cPhysicsObject*> bodies;
    std::multimap<int32_t, cJoint*> joints;
    std::set<const cPhysicsObject*> managerOwned;

    cPhysicsObject* TakeBody(int32_t slot, int32_t type)
    {
        // A vehicle's record rebuilds its wheels: it is made anew.
        if (type == PHYS_OBJ_VEHICLE) return nullptr;
        return Take(bodies, slot, [&](const cPhysicsObject* body) { return body->GetType() == type; });
    }
    cJoint* TakeJoint(int32_t slot, int32_t type)
    {
        // A hinge's record may bring an anchor body of its own: it is made anew.
        if (type == PHYS_JOINT_HINGE) return nullptr;
        return Take(joints, slot, [&](const cJoint* joint) { return joint->GetType() == type; });
    }

private:
    template <class T, class Match>
    static T* Take(std::multimap<int32_t, T*>& held, int32_t slot, Match match)
    {
        const auto [first, last] = held.equal_range(slot);
        const auto found = std::find_if(first, last, [&](const auto& entry) { return match(entry.second); });
        if (found == last) return nullptr;
        T* taken = found->second;
        held.erase(found);
        return taken;
    }
};
