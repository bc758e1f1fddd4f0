// cCarry: a held body follows a holder body until it is released or thrown.
#include "quorblet/physics_object_carry.h"

#include "quorblet/physics_object.h"

#include <cmath>

namespace
{
// Holds a body in a fixed pose relative to a carry frame placed at a target point, and gives it
// back its own orientation when let go. Grab sets the frame and then attaches the body, whose
// position and orientation are rewritten relative to that frame. SetOffset moves the frame, and
// ComputeConstraints rebuilds the world pose from it through Follow. ApplyConstraints records
// whether the body collided, and Throw is an impulse followed by Release.
m3x3 Transposed3(const m3x3& m)
{
    return {m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]};
}

bool Collided(const cPhysicsObject* body)
{
    return body && (body->GetPhysData()->flags & PHYS_STATE_COLLIDED);
}

// 1 when a joint of the manager other than a carry holds the body.
bool HeldByAnotherJoint(const cPhysManager& manager, const cPhysicsObject* body)
{
    for (int32_t slot = 0; slot < manager.GetJointsEnd(); ++slot)
    {
        const cJoint* joint = manager.GetJoint(slot);
        if (!joint || joint->GetType() == PHYS_JOINT_CARRY || !joint->GetConstraint()) continue;
        const cConstraint& c = *joint->GetConstraint();
        if (c.bodyA == body || c.bodyB == body) return true;
    }
    return false;
}
} // namespace

void cCarry::Attach(cPhysicsObject* body)
{
    held = body;
    if (!held) return;
    cPhysObj& data = *held->GetPhysData();
    data.flags |= PHYS_STATE_JOINTED;
    // The transpose undoes the rotation, so this is the offset in carry space. With an unrotated
    // frame, target (0,1,0) and body (0,1,2) give (0,0,2); a target moved to (5,1,0) then puts the
    // body at (5,1,2).
    offset = (data.position - target) * Transposed3(carryFrame);
    data.orientation *= Transposed3(carryFrame);
}

void cCarry::SetOffset(const tVect3& newTarget, const tVect3& angles, const tVect3& newAim)
{
    target = newTarget;
    // Must read the old frame before it is overwritten below, so lastAngles keeps the last angles
    // that were free of collision.
    if (!collidedBeforeStep && !Collided(held))
        MatToAngles(carryFrame, lastAngles.z, lastAngles.x, lastAngles.y);
    carryFrame.AnglesToMat3x3(angles.z, angles.x, angles.y);
    aim = newAim;
}

void cCarry::Grab(cPhysicsObject* newHolder, cPhysicsObject* body, const tVect3& newTarget,
                  const tVect3& angles)
{
    // Attach measures against target and carryFrame, so both must be set first.
    SetOffset(newTarget, angles, nullVect);
    holder = newHolder;
    Attach(body);
    if (held && holder && holder->contactSet) holder->contactSet->set->Add(held);
}

int cCarry::GetAngles(tVect3& out)
{
    if (!held) return 0;
    const tVect3 d = Unit(held->GetPhysData()->position - target);
    const tVect3 s = Cross(tVect3(0.0f, 1.0f, 0.0f), d);
    const tVect3 t = Cross(d, s);
    const m3x3 m{s.x, s.y, s.z, t.x, t.y, t.z, d.x, d.y, d.z};
    MatToAngles(m, out.z, out.x, out.y);
    return 0;
}

void cCarry::ComputeConstraints()
{
    if (!held) return;
    collidedBeforeStep = Collided(held);
    Follow();
    collidedThisStep = 0;
}

void cCarry::Follow()
{
    if (!held) return;
    cPhysObj& data = *held->GetPhysData();
    held->SetLinearSpeed(holder ? holder->GetPhysData()->linVel : nullVect);
    held->SetAngularSpeed(nullVect);
    held->ForceActivate();
    // The weight is cancelled in data units, as the gravity force is kept.
    data.AddInstForce(-data.GetPermForce(data.gravityForceId));
    // While held, orientation is relative to the carry frame and refOrientation is the world one.
    data.refOrientation = data.orientation * carryFrame;
    data.position = target + offset * carryFrame;
}

void cCarry::ApplyConstraints()
{
    collidedThisStep = Collided(held);
}

void cCarry::Release()
{
    if (!held) return;
    if (holder && holder->contactSet) holder->contactSet->set->Remove(held);
    cPhysObj& data = *held->GetPhysData();
    // Turns the carry-relative orientation back into the world one that Follow last computed.
    data.orientation = data.refOrientation;
    if (const cPhysManager* manager = held->GetPhysManager())
    {
        data.flags &= ~PHYS_STATE_JOINTED;
        // Another joint may still need the flag that was just cleared.
        if (HeldByAnotherJoint(*manager, held)) data.flags |= PHYS_STATE_JOINTED;
    }
    held = nullptr;
}

void cCarry::Throw()
{
    if (!held) return;
    // Must come before Release, which clears held.
    held->AddImpulse(tVect3(0.0f, 0.0f, 1.0f) * carryFrame * kThrowImpulse, nullVect);
    Release();
}
