// The hinge and the swing rod: body B carried about an anchor on body A within an angle range,
// turned so that its frame follows the arm. Angles are degrees.
#pragma once

#include "quorblet/physics_object_joint.h"

// B swings in the plane across an axis through an anchor on A, at its set-up radius, between
// two limits, bouncing off them and damped. Without a bodyA the hinge makes its own anchor body
// at the world origin (never registered in a manager): a hinge to the world, whose door sleeps
// when slow on an upright axis.
class cHinge : public cConstraint
{
public:
    ~cHinge() override;
    // axis and anchor in A's frame. Give B first (SetBodies(null or A, B)).
    virtual void Set(const tVect3& axis, const tVect3& anchor);
    // b below a swaps them and reverses the axis.
    virtual void SetLimits(float a, float b);
    // back degrees behind the closed place and forward ahead of it.
    virtual void SetOpenLimits(float back, float forward);
    virtual void SetReference(const tVect3& v);
    virtual void SetRestitution(float r) { restitution = r; }
    virtual void SetDamping(float d) { damping = d; }
    // 0 within the limits; else 1 below the lower and 2 above the upper (swapped by a flip).
    virtual int GetLimitState() const;
    void ComputeConstraints() override;
    void ApplyConstraints() override;
    int Load(cByteStream* s) override;
    int Save(cByteStream* s) override;
    int32_t RecordSize() const override { return kRecordSize; }

    static constexpr int32_t kRecordSize = 72;

    tVect3 axis = nullVect;
    tVect3 anchor = nullVect;
    tVect3 reference = nullVect;
    tVect3 setUpPositionB = nullVect;
    float radius = 0.0f;
    float lower = 0.0f, upper = 0.0f;
    float angle = 0.0f;
    float startAngle = 0.0f;
    int32_t limitReached = 0;
    int32_t atLimit = 0;
    int32_t ownsAnchor = 0;
    int32_t flip = 0; // 0 none, 1 axis reversed, 2 reference reversed
    float restitution = 0.0f;
    float damping = 0.75f;
    int32_t isSet = 0; // by Set or a loaded record

private:
    void MakeAnchorBody();
    void GatherContactPoints();
    // Brings B back within the limits; answers the new direction from the hinge point to B.
    tVect3 ApplyLimits(const tVect3& h, const tVect3& a, tVect3 d);
};

// B at a fixed length from an anchor on A, the rod's angle to a reference axis kept in a range.
class cSwingRod : public cConstraint
{
public:
    // offset: the anchor's offset from A's centre in world axes.
    virtual void Set(const tVect3& offset, float minAngle, float maxAngle);
    virtual void SetAxis(const tVect3& v);
    void ComputeConstraints() override;
    void ApplyConstraints() override;

    tVect3 localAnchor = nullVect;
    tVect3 worldAnchor = nullVect;
    tVect3 rod = nullVect;
    float length = 0.0f;
    float minAngle = 0.0f, maxAngle = 0.0f;
    float angle = 0.0f;
    tVect3 axis = nullVect;
    int32_t isSet = 0;

private:
    float MeasureAngle(const tVect3& d, const m3x3& turnA) const;
};
