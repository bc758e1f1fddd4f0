// Joints: a constraint between two physics bodies, or a body and the world, stepped by the
// manager twice in every fixed step (ComputeConstraints after the forces, ApplyConstraints after
// the collisions) and written to its save stream. cJoint is the handle the game makes with a
// kind and hands to cPhysManager::AddJoint, which owns it from then on; the handle owns one
// constraint of the kind, whose own operations the game reaches through GetConstraint. The kinds
// are in physics_object_constraints.h, physics_object_hinge.h and physics_object_carry.h.
// Angles given by the game are in degrees.
#pragma once

#include "quorblet/matrix.h"

#include <cstdint>
#include <cstdio>

class cByteStream;
class cPhysicsObject;
class cPhysManager;
class cPhysObj;

enum PhysJointType : int32_t
{
    PHYS_JOINT_SPRING = 0,
    PHYS_JOINT_PLANAR = 1,
    PHYS_JOINT_PENDULUM = 2,
    PHYS_JOINT_PRISMATIC = 3,
    PHYS_JOINT_SWING_ROD = 4,
    PHYS_JOINT_HINGE = 5,
    PHYS_JOINT_ROD = 6,
    PHYS_JOINT_SPRING_HINGE = 7,
    PHYS_JOINT_CARRY = 8,
};
constexpr int32_t PHYS_JOINT_KIND_COUNT = 9;

// The inverse by cofactors; a singular matrix, or one whose inverse is not finite, gives o3x3.
m3x3 InvMat(const m3x3& m);
float Det(const m3x3& m);
// a = a * b, every element from the old a.
m3x3& operator*=(m3x3& a, const m3x3& b);
// The rotation by degrees about the line through point along axis (the point stays where it is);
// a zero axis gives i4x4.
void AxisAngleAboutPointToMat4x4(const tVect3& point, const tVect3& axis, float degrees, m4x4& out);

// The base of every kind: it does nothing to its bodies. bodyB null means the world.
class cConstraint
{
public:
    cConstraint() = default;
    virtual ~cConstraint() = default;
    cConstraint(const cConstraint&) = delete;
    cConstraint& operator=(const cConstraint&) = delete;

    virtual void Init() {}
    // Stores both bodies and marks each one's data JOINTED.
    virtual void SetBodies(cPhysicsObject* a, cPhysicsObject* b);
    virtual void ComputeConstraints() {}
    virtual void ApplyConstraints() {}
    // The kind's record; kinds without one write and read nothing. Load answers 0 for a record
    // cut short or holding values the kind cannot take, keeping what it had.
    virtual int Load(cByteStream* s);
    virtual int Load(FILE* f);
    virtual int Save(cByteStream* s);
    virtual int Save(FILE* f);
    virtual void Reserved() {}
    // Bytes of the kind's record.
    virtual int32_t RecordSize() const { return 0; }

    cPhysicsObject* bodyA = nullptr;
    cPhysicsObject* bodyB = nullptr;
    tVect3 force = nullVect;
    tVect3 torque = nullVect;
    m3x3 frame = i3x3;
    int32_t unusedFlag = 1;
    int32_t firstStep = 1;
    static constexpr int kMaxContactPoints = 6;
    tVect3 contactWorld[kMaxContactPoints] = {};
    int32_t contactCorner[kMaxContactPoints] = {};
    int32_t contactCount = 0;
    tVect3 contactOffset[kMaxContactPoints] = {};

protected:
    // The data of a body, null for none.
    static cPhysObj* Data(cPhysicsObject* body);
};

class cJoint
{
public:
    // A kind outside 0..8 is reported on the physics channel and leaves no constraint.
    explicit cJoint(PhysJointType jointType);
    virtual ~cJoint();
    // The handle owns its constraint: it is not copied.
    cJoint(const cJoint&) = delete;
    cJoint& operator=(const cJoint&) = delete;

    // Before AddJoint, and before Load.
    virtual void SetBodies(cPhysicsObject* a, cPhysicsObject* b);
    virtual cPhysManager* GetPhysManager() const { return physManager; }
    // The kind's record; 0 when there is no constraint or its record does not load.
    virtual int Load(cByteStream* s);
    virtual int Load(FILE* f);
    virtual int Save(cByteStream* s);
    virtual int Save(FILE* f);
    virtual void Draw() {}

    int32_t GetIndex() const { return index; }
    PhysJointType GetType() const { return type; }
    cConstraint* GetConstraint() const { return constraint; }

    cConstraint* constraint = nullptr;
    PhysJointType type;
    cPhysManager* physManager = nullptr; // set and cleared by the manager
    int32_t index = -1;                  // the slot in the manager
};
