// cPhysManager and entities: a body linked to the entity that owns it, and the mass a body takes
// from the brush model it carries.
#include "quorblet/physics_object_manager.h"

#include "quorblet/bsp_model.h"
#include "quorblet/obj_entity.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_entities.h"

#include <algorithm>

namespace
{
constexpr float kMassPerBoxVolume = 300.0f;
// A body this many times as big as the model's boxes weighs twice as much.
constexpr float kHollowVolumeRatio = 10.0f;
} // namespace

void cPhysManager::SetObjEntity(int32_t slot, cObjEntity* entity)
{
    cPhysicsObject* body = GetObjectA(slot);
    if (!entity || !body) return;
    SetObjEntity(body, entity);
    std::erase(loadedBodies, body);
    auto* brush = dynamic_cast<cBspModel*>(entity->GetModel());
    if (brush && body->GetPhysData()->flags & PHYS_STATE_COL_MODEL_WANTED) SetColModel(slot, brush);
}

void cPhysManager::SetObjEntity(cPhysicsObject* body, cObjEntity* entity)
{
    if (body) body->SetEntity(entity);
}

float ComputeMassFromModel(const cPhysicsObject& body, const cBspModel& model)
{
    if (body.GetPhysData()->invMass == 0.0f) return 0.0f;
    float boxes = 0.0f;
    for (int i = 0; i < model.GetNumBrushes(); ++i)
    {
        const float* half = model.GetBrush(i).extents;
        boxes += 8.0f * half[0] * half[1] * half[2];
    }
    const float mass = kMassPerBoxVolume * boxes;
    return boxes > 0.0f && body.volume >= kHollowVolumeRatio * boxes ? 2.0f * mass : mass;
}
