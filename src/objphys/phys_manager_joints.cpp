// cPhysManager: the joint slots and the step's two joint phases.
#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_joint.h"
#include "quorblet/physics_object_manager.h"

#include <algorithm>
#include <utility>
#include <vector>

// Holds joints in a fixed number of slots and runs their constraints in slot order. AddJoint ties
// a joint to this manager and a slot, and RemoveJoint undoes both, so a joint belongs to one
// manager at a time. jointsEnd lies past the last used slot and bounds the walks, which must skip
// the empty slots below it.
int cPhysManager::AddJoint(cJoint* joint)
{
    if (!joint || joint->GetPhysManager()) return 0;
    if (numJoints >= maxJoints)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] AddJoint: all %d joint slots are used\n",
                                maxJoints);
        return 0;
    }
    // The table is made at the first joint and again after ReleaseJointsAndLoadedBodies has
    // emptied it.
    if (joints.empty()) joints.assign(static_cast<size_t>(maxJoints), nullptr);
    // The count check above guarantees a free slot, and the lowest is taken. With slots 0 and 2 in
    // use the joint gets 1, and jointsEnd stays 3.
    const auto slot = static_cast<int32_t>(std::find(joints.begin(), joints.end(), nullptr) - joints.begin());
    joints[slot] = joint;
    joint->index = slot;
    joint->physManager = this;
    if (slot >= jointsEnd) jointsEnd = slot + 1;
    ++numJoints;
    return 1;
}

void cPhysManager::RemoveJoint(cJoint* joint, int deleteJoint)
{
    if (!joint || joint->GetPhysManager() != this) return;
    const int32_t slot = joint->GetIndex();
    if (slot < 0 || slot >= jointsEnd || joints[slot] != joint) return;
    joints[slot] = nullptr;
    joint->physManager = nullptr;
    joint->index = -1;
    // The end drops by one slot at most. With 0 and 2 in use, removing 2 leaves it at 2 although
    // slot 1 is empty; it remains a valid upper bound.
    if (slot + 1 == jointsEnd) --jointsEnd;
    --numJoints;
    if (deleteJoint) delete joint;
}

cJoint* cPhysManager::GetJoint(int32_t slot) const
{
    return slot >= 0 && slot < jointsEnd ? joints[slot] : nullptr;
}

void cPhysManager::ComputeConstraints()
{
    for (int32_t slot = 0; slot < jointsEnd; ++slot)
        if (joints[slot] && joints[slot]->GetConstraint())
            joints[slot]->GetConstraint()->ComputeConstraints();
}

void cPhysManager::ApplyConstraints()
{
    for (int32_t slot = 0; slot < jointsEnd; ++slot)
        if (joints[slot] && joints[slot]->GetConstraint()) joints[slot]->GetConstraint()->ApplyConstraints();
}

void cPhysManager::ReleaseJointsAndLoadedBodies()
{
    // Joints first: a hinge's own anchor body goes with it, and none reaches a deleted body.
    for (cJoint*& joint : joints)
    {
        delete joint;
        joint = nullptr;
    }
    joints.clear();
    numJoints = jointsEnd = 0;
    // Moved to a local list first, so the loop does not depend on loadedBodies while RemoveObject
    // runs.
    const std::vector<cPhysicsObject*> owned = std::move(loadedBodies);
    loadedBodies.clear();
    for (cPhysicsObject* body : owned)
        RemoveObject(body, 1, 1);
}
