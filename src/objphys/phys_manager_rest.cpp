// cPhysManager: the rest correction of a user-driven body standing on the level. The contacts
// of the step decide how the body is set back on its feet: one surface needs nothing, two or
// three lift it along the steepest of them, more than three undo the step's move.
#include "quorblet/physics_object_manager.h"

#include "quorblet/physics_object.h"
#include "quorblet/physics_object_index_set.h"
#include "quorblet/physics_object_world.h"

#include "phys_constants.h"
#include "phys_obj_math.h"

#include <algorithm>

namespace
{
constexpr float kMinLift = 0.05f;

struct tRestDirection
{
    tVect3 direction;
    float weight;
};

// A wall or ceiling that the body is not moving into lifts it along the surface instead.
tVect3 RestDirection(const tVect3& n, const tVect3& lastSpeed)
{
    if (Dot(n, lastSpeed) < 0.0f) return n;
    tVect3 along = Cross(yAxis, n);
    const float length = VectLen(along);
    return length > 0.0f ? along / length : along;
}
} // namespace

void cPhysManager::CorrectRestingPlayers()
{
    // The correction moves bodies only, so the set is walked in place.
    const cPhysIndexSet& active = *activeObjects->set;
    for (int32_t i = 0; i < active.count; ++i)
    {
        cPhysObj& data = *objects[active.items[i]]->GetPhysData();
        if ((data.flags & PHYS_STATE_PLAYER) && !(data.flags & PHYS_STATE_FLYING) && data.IsOnGround())
            CorrectRestingPlayer(data);
    }
}

void cPhysManager::CorrectRestingPlayer(cPhysObj& data)
{
    tRestDirection levels[PHYS_MAX_CONTACTS];
    int count = 0;
    tVect3 surfacePush = nullVect, bodyPush = nullVect;
    const tVect3 u = data.lastLinVel;
    for (int i = 0; i < data.contactCount && i < PHYS_MAX_CONTACTS; ++i)
    {
        const tPhysContact& c = data.contacts[i];
        if (c.otherIndex != -1)
        {
            bodyPush += c.depth * c.normal;
            continue;
        }
        const float surfaceSpeed = Dot(c.normal, c.relVelocity);
        if (Dot(c.normal, u) < surfaceSpeed) surfacePush += surfaceSpeed * c.normal;
        levels[count++] = {RestDirection(c.normal, u), c.depth};
    }
    std::stable_sort(levels, levels + count,
                     [](const tRestDirection& a, const tRestDirection& b)
                     { return a.direction.y > b.direction.y; });
    switch (count)
    {
    case 0:
    case 1:
        return;
    case 2:
        if (levels[1].direction.y < PHYS_FLOOR_NORMAL_Y && levels[0].weight > kMinLift)
            data.position += levels[0].weight * levels[0].direction;
        break;
    case 3:
        if (levels[0].weight > kMinLift) data.position += levels[0].weight * levels[0].direction;
        break;
    default:
        // Wedged among too many surfaces: the step's move is undone.
        data.position = data.curState->position;
        break;
    }
    data.position += surfacePush * PHYS_DELTA_TIME;
    data.position += bodyPush;
}
