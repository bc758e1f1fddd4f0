// cPhysManager: a brush model of the level carried by a body. The body takes the model's box:
// its axes and half extents, or for a walker, which stays upright, half the model's bound.
#include "quorblet/physics_object_manager.h"

#include "quorblet/box.h"
#include "quorblet/bsp_model.h"
#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/physics_object.h"

#include <cmath>

// Gives a body's slot a brush model and reshapes the body to the model's box. SetColModel stores
// the model, and TakeModelBox copies the size into the physics data, the body's dimensions and its
// box shape. Only then is the body flushed and woken, so both steps work on the new box. GetBBox
// later reads the stored axes to build a box for the body's present orientation.
void cPhysManager::SetColModel(int32_t slot, cBspModel* model)
{
    if (slot < 0 || slot >= maxObjects)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "Object index is not valid - index = %d\n", slot);
        return;
    }
    cPhysicsObject* body = objects[slot];
    if (!body) return;
    colModels[slot] = model;
    if (model) TakeModelBox(*body, *model);
    Flush(body);
    body->ForceActivate();
}

cBspModel* cPhysManager::GetColModel(int32_t slot) const
{
    return slot >= 0 && slot < maxObjects ? colModels[slot] : nullptr;
}

void cPhysManager::TakeModelBox(cPhysicsObject& body, cBspModel& model)
{
    cPhysObj& data = *body.GetPhysData();
    // GetBBox and the level pass check the first flag. The second lets a later SetObjEntity take
    // the brush model of the entity it links.
    data.flags |= PHYS_STATE_COL_MODEL | PHYS_STATE_COL_MODEL_WANTED;
    tVect3 half;
    if (body.GetType() == PHYS_OBJ_WALKER)
    {
        tAABB bound;
        model.GetAABB(bound);
        // Only the size of the bound is kept, not its place: a bound from 0 to 4 and one from -2
        // to 2 both give a half extent of 2.
        half = (bound.max - bound.min) * 0.5f;
        body.dimensions = half;
    }
    else
    {
        half = tVect3(model.GetBoxExtent(0), model.GetBoxExtent(1), model.GetBoxExtent(2));
        for (int axis = 0; axis < 3; ++axis)
            data.boxAxes.SetRow(axis, model.GetBoxAxis(axis));
    }
    data.halfExtents = half;
    body.SetDimensions(half.x, half.y, half.z);
    tGeometricObject* shape = geometricObjects[body.GetIndex()];
    // A body without a shape, or with one of another kind, keeps its geometry; only its data and
    // dimensions have changed by now.
    if (!shape || shape->kind != PHYS_GEOM_BOX) return;
    const float sizes[3] = {half.x, half.y, half.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        shape->box.halfSize[axis] = sizes[axis];
        shape->box.axis[axis] = model.GetBoxAxis(axis);
    }
}

_tBox cPhysManager::GetBBox(const cPhysicsObject* body) const
{
    const cPhysObj& data = *body->GetPhysData();
    // Without a carried model the body's own axes serve, so the turned rows are simply the rows of
    // its orientation.
    const m3x3 axes = data.flags & PHYS_STATE_COL_MODEL ? data.boxAxes : i3x3;
    float reach[3] = {};
    for (int row = 0; row < 3; ++row)
    {
        const tVect3 turned = axes.Row(row) * data.orientation;
        const float parts[3] = {turned.x, turned.y, turned.z};
        for (int axis = 0; axis < 3; ++axis)
            reach[axis] = std::fmax(reach[axis], std::fabs(parts[axis]));
    }
    _tBox box;
    MakeBox(reach[0], reach[1], reach[2], box);
    return box;
}
