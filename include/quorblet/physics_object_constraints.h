// The simple joint kinds: spring, plane, pendulum, slider (prismatic), rod and the spring hinge.
// Each works straight on the state of its bodies' physics data. Offsets named "in A's frame"
// turn with body A. A kind that needs bodies it was not given, or parameters it was never set,
// does nothing in the step; zero-length directions never divide.
#pragma once

#include "quorblet/physics_object_joint.h"

// A damped spring between an anchor on each body, or on A and a world point (no bodyB). Equal
// and opposite forces reach the bodies as instant forces of the next step.
class cSpring : public cConstraint
{
public:
    // anchorA in A's frame; anchorB in B's frame, or a world point without bodyB. The rest length
    // is the anchors' present distance.
    virtual void Set(float stiffness, float damping, const tVect3& anchorA, const tVect3& anchorB);
    void ComputeConstraints() override;
    void ApplyConstraints() override;

    float stiffness = 0.0f;
    float damping = 0.0f;
    float restLength = 0.0f;
    tVect3 anchorA = nullVect;
    tVect3 anchorB = nullVect;
};

// Keeps body A on a plane through its position.
class cPlanar : public cConstraint
{
public:
    // bodyA = a, no bodyB; the body's flags are left alone.
    virtual void SetBody(cPhysicsObject* a);
    // The normal from the first three floats; the plane goes through A's present position.
    virtual void SetPlane(const float plane[4]);
    void ComputeConstraints() override;
    void ApplyConstraints() override;

    tVect3 normal = nullVect;
    float planeOffset = 0.0f;
    tVect3 normalForce = nullVect;
};

// Hangs A from a world point at its present distance and turns it along the rope (A's second
// axis up the rope).
class cPendulum : public cConstraint
{
public:
    // anchor in A's frame; no bodyB.
    virtual void Set(const tVect3& pivot, tVect3 anchor);
    void ComputeConstraints() override;
    void ApplyConstraints() override;

    tVect3 pivot = nullVect;
    tVect3 anchor = nullVect;
    float length = 0.0f;
    tVect3 worldAnchor = nullVect;
    int32_t isSet = 0;
};

// Slides A along a segment with end stops, or along an unbounded axis through its set-up place.
class cPrismatic : public cConstraint
{
public:
    virtual void Set(const tVect3& start, const tVect3& end);
    virtual void SetAxis(const tVect3& direction);
    // 1 when A lies within the end tolerance of the start (which 1) or the end (any other).
    virtual int IsAtEnd(int which);
    void ComputeConstraints() override;
    void ApplyConstraints() override;
    int Load(cByteStream* s) override;
    int Save(cByteStream* s) override;
    int32_t RecordSize() const override { return kRecordSize; }

    static constexpr int32_t kRecordSize = 72;
    // limitState: free, stopped at the start, stopped at the end.
    static constexpr int32_t kFree = 0, kAtStart = 1, kAtEnd = 2;

    tVect3 direction = nullVect;
    tVect3 start = nullVect;
    tVect3 end = nullVect;
    tVect3 origin = nullVect;
    float length = 0.0f; // 0: unbounded axis
    float endTolerance = 0.1f;
    int32_t limitState = kFree;
    int32_t reserved = 0;
};

// Two bodies at a fixed distance, both moved about their midpoint. The distance is theirs when
// they are given (SetBodies, which a loaded joint also goes through) or when Init is called.
class cRod : public cConstraint
{
public:
    void Init() override;
    void SetBodies(cPhysicsObject* a, cPhysicsObject* b) override;
    void ApplyConstraints() override;

    float halfLength = 0.0f;
};

class cHinge;

// A spring and a hinge on the same bodies, both stepped.
class cSpringHinge : public cConstraint
{
public:
    cSpringHinge();
    ~cSpringHinge() override;
    void SetBodies(cPhysicsObject* a, cPhysicsObject* b) override;
    // Keeps both; the spring's rest length becomes |point - B's position|.
    virtual void Set(const tVect3& point, const tVect3& vector);
    void ComputeConstraints() override;
    void ApplyConstraints() override;
    cSpring* GetSpring() const { return spring; }
    cHinge* GetHinge() const { return hinge; }

    cSpring* spring = nullptr;
    cHinge* hinge = nullptr;
    tVect3 vector = nullVect;
    tVect3 point = nullVect;
};
