// cPhysManager: the level's water. A swimming body in water takes its water friction in place of
// its air friction and a buoyant force against its gravity, by the share of its height under
// the surface.
#include "quorblet/physics_object_manager.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/obj_entity.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_world.h"

#include "phys_level_links.h"

namespace
{
constexpr float kNoSurface = 9.0e18f;
constexpr float kThin = 0.01f;
constexpr uint32_t kWaterBoxColour = 0xff77ff55;
constexpr float kBuoyancyScale = -10.0f;
// The walkers' damping factor of their air friction, which water drag takes up for the other kinds.
constexpr float kDragScale = 61.3f;

const char* TypeName(const cPhysicsObject* body)
{
    return body->entity ? body->entity->GetEntityType() : "physics_body";
}

void LogWater(const char* format, const cPhysicsObject* body)
{
    if (g_nPhysDebugDump == 1) cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, format, TypeName(body));
}
} // namespace

int cPhysManager::TestWater(cPhysicsObject* body)
{
    cPhysObj& data = *body->GetPhysData();
    if (!(data.flags & PHYS_STATE_CAN_SWIM))
    {
        LogWater("Object %s can't sweem\n", body);
        return 0;
    }
    cBspTree* tree = g_bsp;
    const tPhysLevelLink* link = tree ? levelLinks->Linked(data.index, tree) : nullptr;
    if (!link) return 0;
    const tAABB box(data.position, kThin, body->dimensions.y, kThin);
    if (g_nPhysDebugDump == 2) tree->AddDebugAABB(box, kWaterBoxColour);
    float h = kNoSurface;
    if (tree->EntInWater(link, box, h) != 0)
    {
        data.waterLevel = h;
        if (!(data.flags & PHYS_STATE_WATER_FRICTION))
        {
            data.savedAirFriction = data.airFriction;
            data.flags |= PHYS_STATE_WATER_FRICTION;
        }
        data.airFriction = data.waterFriction;
        data.flags |= PHYS_STATE_IN_WATER;
        ApplyBuoyancy(body, h);
        // Walkers damp their speed by their air friction themselves; other kinds only in water.
        if (body->GetType() != PHYS_OBJ_WALKER)
            data.AddInstForce(data.linVel * (-kDragScale * data.airFriction), 0);
        LogWater("Object %s in water\n", body);
        return 1;
    }
    data.flags &= ~PHYS_STATE_IN_WATER;
    if (data.flags & PHYS_STATE_WATER_FRICTION)
    {
        data.airFriction = data.savedAirFriction;
        data.flags &= ~PHYS_STATE_WATER_FRICTION;
    }
    LogWater("Object %s NOT in water\n", body);
    return 0;
}

void cPhysManager::ApplyBuoyancy(cPhysicsObject* body, float waterLevel)
{
    const cPhysObj& data = *body->GetPhysData();
    // A kind that installed no gravity gets no buoyancy either.
    if (data.gravityForceId < 0 || data.gravityForceId >= PHYS_MAX_PERM_FORCES) return;
    const float d = body->dimensions.y;
    tVect3 f = kBuoyancyScale * data.archimedicCoef * data.permForces[data.gravityForceId].force;
    const float s = d - data.position.y + waterLevel;
    if (s > 0.0f && s < 2.0f * d) f = f * (s * 0.5f / d);
    body->AddInstForce(f);
}
