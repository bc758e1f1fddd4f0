// The static body and the pusher: immovable kinds that answer contacts as moving surfaces.
#include "quorblet/physics_object_kinds.h"

#include "phys_obj_math.h"

namespace
{
constexpr float kStillSpeed2 = 0.01f;
// Bodies higher in a stack than this are not pushed.
constexpr int32_t kPushableSupport = 100;

// Static bodies and pushers never answer each other.
bool IsImmovableKind(const cPhysObj* body)
{
    return body->type == 0 || body->type == 1;
}
} // namespace

cPhysObjStatic::cPhysObjStatic()
{
    cPhysObjStatic::ComputeMassProperties();
}

void cPhysObjStatic::ComputeMassProperties()
{
    invMass = 0.0f;
    mass = 0.0f;
    InstallGravity();
    bodyInertia = kZero3x3;
    invInertia = kZero3x3;
    supportLevel = 0;
}

void cPhysObjStatic::Integrate(float dt)
{
    position += dt * linVel;
    Rotate(dt * angVel);
}

int cPhysObjStatic::TestStop()
{
    return VectLenSquared(linVel) < kStillSpeed2 && VectLenSquared(angVel) < kStillSpeed2;
}

void cPhysObjStatic::SolveColisions(cPhysObj* other, _tColision& col, const tVect3&)
{
    if (!other || IsImmovableKind(other)) return;
    int blockedThis = 0, blockedOther = 0;
    SeparateBodies(col, other, blockedThis, blockedOther);
    if (blockedOther) return;
    // The other body meets this one as a piece of level moving with it.
    SetSurfacePoint(col, other->position);
    other->SolveColisions(nullptr, col, linVel);
}

cPhysObjPusher::cPhysObjPusher()
{
    cPhysObjPusher::ComputeMassProperties();
}

void cPhysObjPusher::ComputeMassProperties()
{
    cPhysObjStatic::ComputeMassProperties();
    pushDir = pushDirHorizontal = nullVect;
    pushSpeed = 0.0f;
}

void cPhysObjPusher::SetLinearSpeed(const tVect3& v)
{
    pushDir = Unit(v);
    pushDirHorizontal = Unit(tVect3(pushDir.x, pushDir.y > 0.0f ? 0.0f : pushDir.y, pushDir.z));
    pushSpeed = VectLen(v);
    cPhysObjStatic::SetLinearSpeed(v);
}

void cPhysObjPusher::SolveColisions(cPhysObj* other, _tColision&, const tVect3&)
{
    if (!other || IsImmovableKind(other) || other->supportLevel > kPushableSupport) return;
    other->AddContact(this, nullVect, nullVect, 0.0f, 0.0f, 0.0f, 0.0f);
    other->speedIncrement = pushSpeed * Unit(Unit(other->speedIncrement) + linVel);
}
