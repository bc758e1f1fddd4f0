// cPhysWhinch: hooking and the cable's pull in one step.
#include "quorblet/physics_object_winch.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/physics_object.h"

namespace
{
// A hooked point closer than this to the winch has no cable direction.
constexpr float kMinCable = 1e-4f;

tVect3 WorldPoint(const tVect3& local, const cPhysicsObject& body)
{
    const cPhysObj& data = *body.GetPhysData();
    return local * data.refOrientation + data.position;
}

cPhysManager* ManagerOf(const cPhysicsObject* body)
{
    return body ? body->GetPhysManager() : nullptr;
}
} // namespace

// A null body ties the cable to a fixed world point; otherwise p is in the body's own frame. A
// refused body leaves the earlier tie unchanged.
int cPhysWhinch::Tie(const tVect3& p, cPhysicsObject* o)
{
    cPhysManager* manager = ManagerOf(parent);
    if (o && (!manager || ManagerOf(o) != manager || manager->GetObjectA(o->GetIndex()) != o))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS,
                                "[WARNING] winch: the hooked body is not in the vehicle's manager\n");
        return 0;
    }
    tiePoint = p;
    hooked = o;
    // The slot lets GetHooked notice later that the body has left the manager.
    hookedSlot = o ? o->GetIndex() : -1;
    relinkPending = false;
    return 1;
}

cPhysicsObject* cPhysWhinch::GetHooked()
{
    cPhysManager* manager = ManagerOf(parent);
    // The slot is resolved to a body again, except where it holds the vehicle itself.
    if (relinkPending && manager && manager->GetObjectA(hookedSlot) != parent)
        hooked = manager->GetObjectA(hookedSlot);
    relinkPending = false;
    if (!hooked) return nullptr;
    // The pointer is compared with the slot and not followed, so this works even after the body
    // was deleted.
    if (!manager || manager->GetObjectA(hookedSlot) != hooked) hooked = nullptr;
    return hooked;
}

int cPhysWhinch::Update()
{
    if (!parent) return 1;
    winchWorld = WorldPoint(winchPoint, *parent);
    // Must be read before GetHooked, which clears both values it depends on.
    const bool wasHooked = hooked != nullptr || relinkPending;
    cPhysicsObject* body = GetHooked();
    if (!body)
    {
        // A body that went away leaves the cable slack, not tied to where it was.
        if (wasHooked) return 0;
        hookedPoint = tiePoint;
        cableDir = hookedPoint - winchWorld;
        // cableDir is not normalised here, so the pull grows with distance: power 10 at 3 units
        // gives 30.
        parent->AddInstForce(power * cableDir);
        return 1;
    }
    hookedPoint = WorldPoint(tiePoint, *body);
    const tVect3 cable = hookedPoint - winchWorld;
    const float length = VectLen(cable);
    // Avoids dividing by a zero length, and leaves on NaN as well.
    if (!(length > kMinCable)) return 1;
    cableDir = cable / length;
    // One unit beyond kCableLength with power 2 gives -2 along cableDir, a pull towards the winch.
    body->AddInstForce(power * (kCableLength - length) * cableDir);
    return 1;
}
