// cPhysObj: the physics data of one body, the base of every data kind. It holds the body's state
// (cPhysObjState) with two snapshots of it, the force lists, the contact, touch and support-point
// lists and the body's parameters, and integrates the body in fixed steps. Positions are in world
// units, speeds per second, angles in radians; forces and masses are in data units (a tenth of
// what the game gives cPhysicsObject). Every list is a fixed array: full lists ignore further
// entries, removal moves the last entry into the hole.
#pragma once

#include "quorblet/collision_shapes.h"
#include "quorblet/physics_object_state.h"

#include <cstdint>

// State bits of a body's data (`flags`).
constexpr uint32_t PHYS_STATE_JOINTED = 0x1;
constexpr uint32_t PHYS_STATE_FOLLOW_ORIENTATION = 0x2;
constexpr uint32_t PHYS_STATE_FROZEN = 0x4;
constexpr uint32_t PHYS_STATE_IN_WATER = 0x8;
constexpr uint32_t PHYS_STATE_CAN_SWIM = 0x10;
constexpr uint32_t PHYS_STATE_PLAYER = 0x20;
constexpr uint32_t PHYS_STATE_ACTIVE = 0x40;
constexpr uint32_t PHYS_STATE_EXTERNAL = 0x80;
constexpr uint32_t PHYS_STATE_COLLIDED = 0x100;
constexpr uint32_t PHYS_STATE_WALL_TOUCH = 0x200;
constexpr uint32_t PHYS_STATE_TAKES_DAMAGE = 0x400;
constexpr uint32_t PHYS_STATE_HIT = 0x800;
constexpr uint32_t PHYS_STATE_AT_DESTINATION = 0x1000;
constexpr uint32_t PHYS_STATE_FLYING = 0x2000;
constexpr uint32_t PHYS_STATE_MOVE_APPLIED = 0x4000;
constexpr uint32_t PHYS_STATE_HAS_GEOMETRY = 0x8000;
constexpr uint32_t PHYS_STATE_COL_MODEL = 0x10000;
constexpr uint32_t PHYS_STATE_COL_MODEL_WANTED = 0x20000;
constexpr uint32_t PHYS_STATE_SPEED_APPLIED = 0x40000;
constexpr uint32_t PHYS_STATE_SLIDE_ON_CONTACTS = 0x80000;
constexpr uint32_t PHYS_STATE_WATER_FRICTION = 0x100000;
constexpr uint32_t PHYS_STATE_RAY_GROUND_TEST = 0x200000;
// The bits of a new data object.
constexpr uint32_t PHYS_STATE_START = 0x44440;

// Capacities of the data's fixed lists.
constexpr int PHYS_MAX_PERM_FORCES = 4;
constexpr int PHYS_MAX_INST_FORCES = 16;
constexpr int PHYS_MAX_USER_FORCES = 4;
constexpr int PHYS_MAX_CONTACTS = 16;
constexpr int PHYS_MAX_TOUCHES = 16;
constexpr int PHYS_MAX_SUPPORT_POINTS = 16;
// A contact is a floor when its normal's y exceeds this (cos 45 degrees).
constexpr float PHYS_FLOOR_NORMAL_Y = 0.70710677f;

class cPhysObj;

// One force entry: its place in its list, the force and its point relative to the body's centre.
struct tPhysObjForce
{
    int32_t id;
    tVect3 force;
    tVect3 point;
};

// A user force, asked for each step: adds its force to `force`; `second` is not used.
using tPhysUserForceFn = void (*)(cPhysObj* body, float dt, tVect3& force, tVect3& second, void* data);

// A registered user force with its own user pointer.
struct tPhysUserForce
{
    tPhysUserForceFn callback;
    void* data;
};

// One contact: with another body (its manager index and tag) or with the level (index -1).
struct tPhysContact
{
    int32_t stale; // 0 when written or refreshed this step
    tVect3 normal;
    float depth;
    tVect3 relVelocity; // speed of the touched surface
    tVect3 point;
    int32_t otherIndex; // -1 the level, -2 an empty entry
    int32_t otherTag;
};

// One body or level surface in contact.
struct tPhysTouch
{
    int32_t otherIndex; // -1 the level
    tVect3 vector;
    int32_t otherTag;
};

// Truncates value toward zero to `decimals` decimals (0 to 9); values too large for that, and
// other decimal counts, are kept as they are.
void RoundValue(float& value, int decimals);
void RoundVector(tVect3& value, int decimals);

class cPhysObj : public cPhysObjState
{
public:
    cPhysObj();
    // Every start value, then the mass: 0 gives an immovable body (so does any mass that is not
    // a positive finite number).
    explicit cPhysObj(float mass);
    cPhysObj(float mass, const tVect3& startPosition);
    cPhysObj(float mass, const tVect3& startPosition, const tVect3& startLinVel);
    ~cPhysObj() override;
    cPhysObj(const cPhysObj&) = delete;
    cPhysObj& operator=(const cPhysObj&) = delete;

    // --- parameters ---
    void SetSpeedLimits(float maxLinear, float maxAngular);
    // The body becomes immovable and still.
    void MakeStatic();
    void RefreshMass() { SetMass(mass); }
    void SetType(int t) { type = t; }
    void TakeNoDamage() { flags &= ~PHYS_STATE_TAKES_DAMAGE; }
    void TakeDamage() { flags |= PHYS_STATE_TAKES_DAMAGE; }
    // Lowers the two decaying limits one notch toward their floors.
    void DecayLimits();

    // --- forces (data units) ---
    // Forces in body axes are not kept.
    void AddInstForceLocal(const tVect3&) {}
    void AddInstForceLocal(const tVect3&, const tVect3&) {}
    int AddPermForceLocal(const tVect3&) { return -1; }
    int AddPermForceLocal(const tVect3&, const tVect3&) { return -1; }
    // An instant force acts in the next integration only; at most 16, forces of 0.001 or less
    // are dropped. A non-zero wake makes the body active.
    void AddInstForce(const tVect3& f, int wake);
    void AddInstForce(const tVect3& f) { AddInstForce(f, 1); }
    void AddInstForce(const tVect3& f, const tVect3& p, int wake);
    void AddInstForce(const tVect3& f, const tVect3& p) { AddInstForce(f, p, 1); }
    // A permanent force acts every step until changed; answers its id, or -1 when all 4 are used.
    int AddPermForce(const tVect3& f) { return AddPermForce(f, nullVect); }
    int AddPermForce(const tVect3& f, const tVect3& p);
    // Id -1 is ignored; ids outside 0..3 are refused with a warning.
    void ModifyPermForce(int id, const tVect3& f, const tVect3& p);
    void ModifyPermForce(int id, const tVect3& f);
    // The force of permanent entry id, zero for an id outside 0..3.
    tVect3 GetPermForce(int id) const;
    // A fifth user force is ignored.
    void AddUserForce(tPhysUserForceFn callback, void* data);

    // --- speeds ---
    void SetLinearSpeed(float x, float y, float z) { SetLinearSpeed(tVect3(x, y, z)); }
    virtual void SetLinearSpeed(const tVect3& v);
    void SetAngularSpeed(float x, float y, float z) { SetAngularSpeed(tVect3(x, y, z)); }
    void SetAngularSpeed(const tVect3& v);

    // --- motion ---
    // Installs gravity and the kind's inertia.
    virtual void ComputeMassProperties();
    virtual void Update(float dt);
    virtual void ComputeForcesAndTorques();
    virtual void Integrate(float dt);
    void ComputeForces();
    void ComputeTorques();
    void SumInstForces();
    void SumPermForces();
    void SumInstTorques(const tVect3& centre);
    void SumPermTorques(const tVect3& centre);
    void GetLinearAcceleration(tVect3& out);
    void GetAngularAcceleration(tVect3& out);
    void ComputeForceCentre();
    // A mass of 0.00001 or less makes the body immovable.
    virtual void SetMass(float m);
    void UpdateWorldInertia();
    void Rotate(const tVect3& rotationVector);
    void RotateAround(float angle, const tVect3& axis) { Rotate(angle * axis); }
    // curState takes the present state; prevState then holds the save before.
    void SaveState();
    void SwapStates();
    // Pose of the save before the last one; speeds are kept.
    void RestoreState();
    // A speed change at once (asForce 0) or as an instant force in the next integration.
    virtual void AddImpulse(const tVect3& impulse, int asForce, const tVect3& point, int record);
    virtual void AccumulateDamage(const float& impulse, int asForce, int record);
    void ClampComponent(float& value, float limit);
    void ClampVector(tVect3& value, float limit);
    // Speeds longer than the limits are scaled down to them (the numbers are not used).
    void ClampSpeeds(int flag, float, float);
    virtual void DampLinearSpeed();
    void DampAngularSpeed();
    void AfterCollision();

    // --- activation and support ---
    virtual void StopMotion(int zeroSpeeds);
    void Stop(int zeroSpeeds) { StopMotion(zeroSpeeds); }
    virtual void Activate() { flags |= PHYS_STATE_ACTIVE; }
    virtual void Wake() { flags |= PHYS_STATE_ACTIVE; }
    virtual void ResetLevelFromGround();
    virtual int GetSupportLevel() const { return supportLevel; }
    virtual void SetSupportLevel(int level);
    // 1 while resting (not ACTIVE) or supported.
    int IsOnGround() const;
    // 1 in the step the body lands from an unsupported state.
    int FalledOnGround() const;
    // 1 when the body may be stopped: not moving, or slow and resting on firm support.
    virtual int TestStop();
    void ClearLastImpulses() { lastImpulse = lastHitStrength = 0.0f; }
    void ResetCollisionState();

    // --- contact response ---
    // Answers a contact with another body (n from this body toward it) or, with none, with the
    // level moving at surfaceSpeed (n out of the surface).
    virtual void SolveColisions(cPhysObj* other, _tColision& col, const tVect3& surfaceSpeed);
    virtual void SolveWorldColision(_tColision& col, const tVect3& surfaceSpeed);
    // Out of the level along n, recording the level contact; the depth becomes 0.
    virtual void PushOut(_tColision& col, tVect3 surfaceSpeed);
    // Resolves the overlap of two bodies; the blocked flags name a body the level holds.
    virtual void SeparateBodies(_tColision& col, cPhysObj* other, int& blockedThis, int& blockedOther);
    // A body the level holds acts as level for the other, which rests one support level higher.
    void PropagateSupport(int blockedThis, int blockedOther, cPhysObj* other, _tColision& col);
    void ComputeBodyImpulse(const tVect3& n, const tVect3& p, tVect3& out, cPhysObj* other);
    // n becomes the impulse that answers the level contact along n.
    void ComputeWorldImpulse(tVect3& n, const tVect3& surfaceSpeed);
    virtual void ComputeFrictionImpulse(const tVect3& J, float dt, tVect3& out, const tVect3& t,
                                        const tVect3& Jt, int& stick);
    // Damps the spin along and across n; transfer turns the lost spin into speed at the contact.
    virtual void DampSpin(const tVect3& n, int transfer);
    // t becomes the unit tangent of the contact at contactOffset (the way the contact slides, or
    // any direction across n when it does not); answers the effective mass along t, 0 for a body
    // that impulses do not move.
    virtual float ComputeTangent(const tVect3& n, tVect3& t);
    // The time within the last step at which the body point (in body axes) reached the plane
    // through planePoint along n, to 0.002 in distance or 0.0002 s; contactOffset becomes the point
    // reached. 0 when it was behind the plane at the start, lastStep when it never reached it.
    virtual float FindImpactTime(const tVect3& bodyPoint, const tVect3& planePoint, const tVect3& n);
    // A spinning body turns half the angle still between the contact offset and the plane's way
    // down, at most its spin over lastStep; contactOffset follows.
    virtual void RollOnContact(_tColision& col);
    // Turns the body axis closest to n exactly along it and squares the others to it.
    virtual void AlignToPlane(const tVect3& n);
    // 1 when two opposing level surfaces close in on the body.
    int IsCrushed() const;
    int IsSlowerAlongNormal(const cPhysObj* other, const _tColision& col) const;

    // --- contacts, touches and support points ---
    void AddContact(cPhysObj* other, const tVect3& normal, const tVect3& relVelocity, float depth, float px,
                    float py, float pz);
    void AddWorldContact(const _tColision& c);
    void AddWorldContactNormal(const tVect3& normal, int both);
    void AddTouch(cPhysObj* other, const tVect3& v);
    void AddSupportPoint(const tVect3& p);
    // A level contact along n (no other body) or the contact with other.
    void RemoveContact(cPhysObj* other, const tVect3& n);
    void RemoveContact(int otherIndex, int otherTag);
    void RemoveTouch(cPhysObj* other);
    void RemoveTouch(int otherIndex, int otherTag);
    void ClearContacts() { contactCount = touchCount = 0; }
    void RemoveForeignContacts();
    void RemoveForeignTouches();
    void FindForeignContact(int& index, int& tag) const;
    void FindForeignTouch(int& index, int& tag) const;
    // Entry index, or -2 when none.
    int FindTouch(const cPhysObj* other, const tVect3& n) const;
    int FindContact(const cPhysObj* other, const tVect3& n, const tVect3& speed) const;
    int HasContactWith(int otherIndex) const;
    int HasContactWith(const cPhysObj* other) const;
    int IsTouching(int otherIndex) const;
    int IsTouching(const cPhysObj* other) const;
    void RemoveStaleLevelContacts();
    void ResetContactEntries();
    // 1 when the support points surround the centre across gravity.
    int IsSupported();
    void ProjectSupportPoints();
    void SortSupportAngles();

    uint32_t flags = PHYS_STATE_START;
    cPhysObjState* curState = nullptr;
    cPhysObjState* prevState = nullptr;
    tVect3 torque = nullVect;
    tVect3 force = nullVect;
    tVect3 permTorqueSum = nullVect;
    tVect3 instTorqueSum = nullVect;
    tVect3 instForceSum = nullVect;
    tVect3 permForceSum = nullVect;
    float invMass = 1.0f;
    int32_t type = 4;
    m3x3 boxAxes = i3x3;
    tVect3 halfExtents = nullVect;
    float airFriction;
    float waterFriction = 0.2f;
    float savedAirFriction;
    float waterLevel = 0.0f;
    float archimedicCoef = 1.085f;
    int32_t index = -1;
    int32_t managerTag = -1;
    int32_t groundSteps = 1;
    float lastStep = 0.02f;
    float restitution = 0.0f;
    float friction = 0.7f;
    float slowFrictionFactor = 7.0f;
    float spinDampNormal = 0.9f;
    float spinDampNormalDiv = 1.15f;
    float spinDampTangent = 0.9f;
    float spinDampTangentDiv = 1.15f;
    float limitA = 12.0f;
    float limitB = 6.0f;
    float maxLinSpeed = 24.0f;
    float maxAngSpeed = 8.0f;
    float spareParam1 = 0.05f;
    float spareParam2 = 0.01f;
    float spareParam3 = 0.00001f;
    int32_t roundDecimals = 5;
    tPhysObjForce permForces[PHYS_MAX_PERM_FORCES];
    tPhysObjForce instForces[PHYS_MAX_INST_FORCES];
    int32_t permForceCount = 0;
    int32_t instForceCount = 0;
    tVect3 lastPosition = nullVect;
    tVect3 lastLinVel = nullVect;
    tVect3 receivedImpulseVec = nullVect;
    float receivedImpulse = 0.0f;
    float lastImpulse = 0.0f;
    float lastHitStrength = 0.0f;
    float mass = 0.0f;
    tPhysUserForce userForces[PHYS_MAX_USER_FORCES] = {};
    int32_t userForceCount = 0;
    int32_t contactCount = 0;
    int32_t onGround = 0;
    tPhysContact contacts[PHYS_MAX_CONTACTS];
    tPhysTouch touches[PHYS_MAX_TOUCHES];
    int32_t touchCount = 0;
    tVect3 forceCentre = nullVect;
    tVect3 lastRotationVec = nullVect;
    tVect3 contactOffset = nullVect;
    int32_t secondForceId = -1;
    int32_t gravityForceId = -1;
    int32_t thirdForceId = -1;
    int32_t supportCount = 0;
    tVect3 speedIncrement = nullVect;
    int32_t supportValid = 0;
    tVect3 supportProjected[PHYS_MAX_SUPPORT_POINTS] = {};
    tVect3 supportPoints[PHYS_MAX_SUPPORT_POINTS] = {};
    float supportAngles[PHYS_MAX_SUPPORT_POINTS] = {};

protected:
    // The gravity force for the present mass, installed the first time and changed after; the
    // second force reset to zero.
    void InstallGravity();
    // One semi-implicit Euler step, whatever FROZEN says.
    void IntegrateStep(float dt);
    // The end of an integration: instant forces, accumulators and the speed increment are spent.
    void ClearStepForces();
    // A floor contact along n: the body rests on the level.
    void StandOn(const tVect3& n);
    // The first part of a level response: out of the surface, standing on a floor, the contact
    // offset, spin and speed damping.
    void MeetWorldSurface(_tColision& col);
    // The rest of it: the collision impulse with the bounce factor (1 + restitution for a plain
    // body) and friction, or the speed along n taken away. False when the contact is not closing.
    bool StrikeWorldSurface(const tVect3& n, const tVect3& surfaceSpeed, float bounce);
    // ComputeFrictionImpulse with the given friction coefficient in place of `friction`.
    void FrictionImpulseWith(float coefficient, const tVect3& J, float dt, tVect3& out, const tVect3& t,
                             const tVect3& Jt, int& stick);
    // The collision matrix at offset r: the speed change at r per unit impulse.
    m3x3 CollisionMatrix(const tVect3& r) const;
    // The impulse k^-1 wanted; for a singular k, the impulse without the turning part.
    static tVect3 ImpulseFor(const m3x3& k, const tVect3& wanted, float translationalInvMass);

private:
    void CommonInit(float startMass);
    // 1 for an id of the permanent list; -1 silently and other ids with a warning give 0.
    int IsPermForceId(int id) const;
    void RemoveContactAt(int i);
    void RemoveTouchAt(int i);
};
