// cPhysManager: the fixed-step update and its phases.
#include "quorblet/physics_object_manager.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/phys_bridge.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_world.h"

#include "phys_manager_sets.h"

#include <cmath>
#include <vector>

// Returns 1 when at least one step ran or there are no bodies, and 0 when the input was refused or
// the time gathered does not yet fill a step.
int cPhysManager::Update(float dt)
{
    // Runs ahead of the early returns, so the bridge is updated even with no bodies or a refused
    // frame time.
    if (g_pPhysBridge) g_pPhysBridge->Update(dt);
    if (numObjects == 0) return 1;
    const float step = PHYS_DELTA_TIME;
    // Written as a negated comparison so that a NaN step is refused too.
    if (!(step > 0.0f) || !std::isfinite(dt) || dt < 0.0f)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] physics update refused: step %g, frame %g\n",
                                step, dt);
        return 0;
    }
    stepScale = 1.0f;
    const float total = dt + timeRemainder;
    // With a step of 0.01, a frame of 0.025 and a remainder of 0.007 make 0.032: three steps run
    // and 0.002 is carried. The count stays a double until it is capped, because casting a huge
    // one to int would be undefined.
    const double wanted = std::trunc(double(total) / step);
    const int steps = wanted > kMaxStepsPerUpdate ? kMaxStepsPerUpdate : static_cast<int>(wanted);
    for (int i = 0; i < steps; ++i)
    {
        numActive = 0;
        ActivateUserObjects();
        ActivateObjects();
        ComputeForcesAndTorques();
        ComputeConstraints();
        Integrate(step);
        // The shapes must follow the integrated bodies before they are tested. The second Flush
        // brings them up to date again after the contacts and constraints have been answered.
        Flush();
        TestColisions();
        SolveColisions();
        ApplyConstraints();
        DeactivateObjects();
        Flush();
        SetState();
    }
    timeRemainder = total - step * float(steps);
    if (wanted > kMaxStepsPerUpdate)
    {
        // A stalled frame: the steps beyond the cap are dropped, not carried.
        ++droppedSteps;
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS,
                                "[WARNING] physics dropped %.3f s of a long frame (%d times)\n",
                                timeRemainder, droppedSteps);
        // Only the part below one step is kept: 0.057 left over at a step of 0.01 becomes 0.007.
        // The log line above needs the full amount, so it comes first.
        timeRemainder = std::fmod(timeRemainder, step);
    }
    if (steps == 0) return 0;
    numActive = activeObjects->set->count;
    return 1;
}

// Drops the gathered records without answering them.
void cPhysManager::EndColisionStep()
{
    numColisionRecords = 0;
    RemoveExternalObjects();
}

void cPhysManager::ActivateUserObjects()
{
    for (int32_t slot : PhysSetMembers(activeObjects))
    {
        cPhysObj& data = *objects[slot]->GetPhysData();
        // A flying body keeps no speed between steps; what ApplyUserSpeeds adds later in the step
        // starts from zero.
        if (data.flags & PHYS_STATE_FLYING) data.linVel = nullVect;
    }
    for (const cPhysIndexSetHolder* set : {objectsToActivateByPlayer, movedObjects})
        for (int32_t slot : PhysSetMembers(set))
        {
            cPhysicsObject* body = objects[slot];
            const cPhysObj& data = *body->GetPhysData();
            // ApplyUserSpeeds scales the user's speed by this, so it must be set before Integrate.
            // On the ground or flying, control is full.
            body->controlCoef = data.IsOnGround() || (data.flags & PHYS_STATE_FLYING)
                                    ? 1.0f
                                    : cPhysicsObject::speed.onAirCoef;
            body->ForceActivate();
        }
}

void cPhysManager::ActivateObjects()
{
    // The requests are taken first: the neighbours these bodies wake are requests for the next step.
    std::vector<int32_t> requested = PhysSetMembers(objectsToActivate);
    // A body in both sets is listed twice, and Start is then called twice on it.
    const std::vector<int32_t> forced = PhysSetMembers(objectsToForceActivate);
    requested.insert(requested.end(), forced.begin(), forced.end());
    objectsToActivate->Clear();
    objectsToForceActivate->Clear();
    for (int32_t slot : requested)
        if (cPhysicsObject* body = BodyAt(slot)) body->Start();
}

void cPhysManager::ComputeForcesAndTorques()
{
    for (int32_t slot : PhysSetMembers(activeObjects))
        objects[slot]->ComputeForcesAndTorques();
}

void cPhysManager::Integrate(float step)
{
    // The speeds go into linVel first so that this same step's integration carries them.
    ApplyUserSpeeds();
    for (int32_t slot : PhysSetMembers(activeObjects))
        objects[slot]->Integrate(step);
}

void cPhysManager::Flush()
{
    for (int32_t slot : PhysSetMembers(activeObjects))
    {
        cPhysicsObject* body = objects[slot];
        cPhysObj& data = *body->GetPhysData();
        // A jointed body keeps its refOrientation unless it also carries the follow flag.
        if (!(data.flags & PHYS_STATE_JOINTED) || (data.flags & PHYS_STATE_FOLLOW_ORIENTATION))
            data.refOrientation = data.orientation;
        tGeometricObject* shape = geometricObjects[slot];
        if (!(data.flags & PHYS_STATE_HAS_GEOMETRY) || !shape) continue;
        shape->box.center = shape->cylinder.center = shape->sphere.centre = data.position;
        if (shape->kind != PHYS_GEOM_BOX || body->GetType() == PHYS_OBJ_UNBUILT_8) continue;
        // The axes are rebuilt from boxAxes each time instead of turning the last result, so
        // rounding does not build up over the steps.
        for (int axis = 0; axis < 3; ++axis)
            shape->box.axis[axis] = data.boxAxes.Row(axis) * data.refOrientation;
        TransformBox(shape->box);
    }
}

// The version for one body differs from the pass over the active set: it places the shape at
// positionRef, leaves refOrientation as it is, and makes no exception for kind 8.
void cPhysManager::Flush(cPhysicsObject* body)
{
    const int32_t slot = body->GetIndex();
    tGeometricObject* shape = GetGeometricObject(slot);
    const cPhysObj& data = *body->GetPhysData();
    if (!(data.flags & PHYS_STATE_HAS_GEOMETRY) || !shape) return;
    shape->box.center = shape->cylinder.center = shape->sphere.centre = *body->positionRef;
    if (shape->kind != PHYS_GEOM_BOX) return;
    if (data.flags & PHYS_STATE_COL_MODEL)
    {
        for (int axis = 0; axis < 3; ++axis)
            shape->box.axis[axis] = data.boxAxes.Row(axis) * data.refOrientation;
        TransformBox(shape->box);
        return;
    }
    // Boxes without a model are turned by TransformBoxAbs and do not use boxAxes here.
    TransformBoxAbs(shape->box, data.refOrientation);
}

void cPhysManager::ComputeTotaImpulseReceived()
{
    for (int32_t slot : PhysSetMembers(activeObjects))
        objects[slot]->ComputeTotalImpulseReceived();
}

void cPhysManager::SetObjectDeltaTime(float dt)
{
    // Covers every registered body, resting ones and soft humans included; slots emptied by
    // removals are skipped.
    for (int32_t slot = 0; slot < objectsEnd; ++slot)
        if (objects[slot]) objects[slot]->GetPhysData()->lastStep = dt;
}

void cPhysManager::SetState()
{
    for (int32_t slot : PhysSetMembers(activeObjects))
        objects[slot]->SetState();
}
