// cJoint: the handle that makes and owns one constraint of a kind; cConstraint: the base.
#include "quorblet/physics_object_joint.h"

#include "quorblet/byte_stream.h"
#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_carry.h"
#include "quorblet/physics_object_constraints.h"
#include "quorblet/physics_object_hinge.h"

#include <memory>
#include <vector>

namespace
{
// The caller owns the result, which is null for a type without a case here.
cConstraint* NewConstraint(PhysJointType type)
{
    switch (type)
    {
    case PHYS_JOINT_SPRING:
        return new cSpring();
    case PHYS_JOINT_PLANAR:
        return new cPlanar();
    case PHYS_JOINT_PENDULUM:
        return new cPendulum();
    case PHYS_JOINT_PRISMATIC:
        return new cPrismatic();
    case PHYS_JOINT_SWING_ROD:
        return new cSwingRod();
    case PHYS_JOINT_HINGE:
        return new cHinge();
    case PHYS_JOINT_ROD:
        return new cRod();
    case PHYS_JOINT_SPRING_HINGE:
        return new cSpringHinge();
    case PHYS_JOINT_CARRY:
        return new cCarry();
    default:
        return nullptr;
    }
}
} // namespace

cPhysObj* cConstraint::Data(cPhysicsObject* body)
{
    return body ? body->GetPhysData() : nullptr;
}

// Either body may be null. Each one given is marked as jointed in its physics state.
void cConstraint::SetBodies(cPhysicsObject* a, cPhysicsObject* b)
{
    bodyA = a;
    bodyB = b;
    for (cPhysicsObject* body : {a, b})
        if (body) body->GetPhysData()->flags |= PHYS_STATE_JOINTED;
}

// The base has no fields to carry, so reading or writing nothing counts as success.
int cConstraint::Load(cByteStream*)
{
    return 1;
}

int cConstraint::Save(cByteStream*)
{
    return 1;
}

// The file forms carry the same bytes as the stream forms.
int cConstraint::Save(FILE* f)
{
    cByteStream s(8192, 0);
    // The record is built in memory first, so a failed Save puts nothing in the file.
    if (!Save(&s) || !f) return 0;
    const unsigned size = s.GetSize();
    // An empty record succeeds without a write, because fwrite of zero bytes would return 0 and
    // look like a failure.
    return size == 0 || std::fwrite(s.GetBuf(), size, 1, f) == 1;
}

int cConstraint::Load(FILE* f)
{
    // No size is stored in the file, so RecordSize must match the byte count that the stream Save
    // writes, or later reads start at the wrong place.
    const int32_t size = RecordSize();
    if (size == 0) return 1;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A record cut short fails here, before any field of the constraint is touched.
    if (!f || std::fread(bytes.data(), bytes.size(), 1, f) != 1) return 0;
    cByteStream s;
    s.SetBuf(bytes.data(), size, size);
    return Load(&s);
}

cJoint::cJoint(PhysJointType jointType) : type(jointType)
{
    // An unknown type only logs a warning and leaves a handle without a constraint: SetBodies then
    // does nothing, and every Load and Save returns 0.
    constraint = NewConstraint(jointType);
    if (!constraint)
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS,
                                "[WARNING] cJoint: type %d: This type of joint is not yet implemented\n",
                                static_cast<int>(jointType));
}

cJoint::~cJoint()
{
    // The joint owns its constraint, but not the bodies handed to it.
    delete constraint;
    constraint = nullptr;
}

void cJoint::SetBodies(cPhysicsObject* a, cPhysicsObject* b)
{
    if (constraint) constraint->SetBodies(a, b);
}

int cJoint::Load(cByteStream* s)
{
    return constraint ? constraint->Load(s) : 0;
}

int cJoint::Load(FILE* f)
{
    return constraint ? constraint->Load(f) : 0;
}

int cJoint::Save(cByteStream* s)
{
    return constraint ? constraint->Save(s) : 0;
}

int cJoint::Save(FILE* f)
{
    return constraint ? constraint->Save(f) : 0;
}
