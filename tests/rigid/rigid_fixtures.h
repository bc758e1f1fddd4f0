// Shared helpers of the rigid-body tests: bodies placed at random poses, the row arrays of one
// joint as the step lays them out, and the relative velocity a joint's rows measure.
#pragma once

#include "quorblet/phys_joint.h"
#include "quorblet/phys_rigid_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace rigid_test
{
using namespace PHYSICS;

// A unit quaternion from an axis and an angle.
inline void AxisAngle(float* q, float x, float y, float z, float angle)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    q[0] = std::cos(0.5f * angle);
    const float s = std::sin(0.5f * angle) / l;
    q[1] = x * s;
    q[2] = y * s;
    q[3] = z * s;
}

// A body of unit mass (a 1 x 1 x 1 box) at a position and orientation.
inline void Place(cPhysObject& body, tVect3 position, const float* q)
{
    cPhysMass mass;
    mass.SetBox(1.0f, 1.0f, 1.0f, 1.0f);
    body.SetMass(mass);
    body.SetPosition(position);
    body.SetRotation(q);
}

// Random values from a fixed seed so a failure repeats.
class cDice
{
public:
    explicit cDice(unsigned seed) : m_engine(seed) {}
    float Uniform(float low, float high)
    {
        return std::uniform_real_distribution<float>(low, high)(m_engine);
    }
    tVect3 Vector(float range)
    {
        return {Uniform(-range, range), Uniform(-range, range), Uniform(-range, range)};
    }
    void Quaternion(float* q)
    {
        for (int i = 0; i < 4; ++i)
            q[i] = Uniform(-1.0f, 1.0f);
        NormalizeQuat(q);
    }
    void PlaceBody(cPhysObject& body)
    {
        float q[4];
        Quaternion(q);
        Place(body, Vector(2.0f), q);
    }

private:
    std::mt19937 m_engine;
};

// The row arrays of one joint, laid out as the steps lay them out (8 floats per Jacobian row).
struct tJointRows
{
    static constexpr int MAX_ROWS = 6;
    tPhysJointInfo info{};
    float J1[MAX_ROWS * 8] = {};
    float J2[MAX_ROWS * 8] = {};
    float c[MAX_ROWS] = {};
    float cfm[MAX_ROWS] = {};
    float lo[MAX_ROWS] = {};
    float hi[MAX_ROWS] = {};
    int findex[MAX_ROWS] = {};

    // GetInfo and GetExtInfo with fps and erp; the step's presets otherwise.
    void Build(cPhysJoint& joint, float fps = 1.0f, float erp = 1.0f)
    {
        *this = tJointRows{};
        joint.GetInfo(&info);
        for (int i = 0; i < MAX_ROWS; ++i)
        {
            cfm[i] = 1e-5f;
            lo[i] = -PHYS_INFINITY;
            hi[i] = PHYS_INFINITY;
            findex[i] = -1;
        }
        tPhysJointInfoExt ext{fps, erp, J1, J1 + 4, J2, J2 + 4, 8, c, cfm, lo, hi, findex};
        joint.GetExtInfo(&ext);
    }

    // Row r times the bodies' velocities (second body's terms only when given).
    float Times(int r, const cPhysObject* b1, const cPhysObject* b2) const
    {
        float sum = Dot3(J1 + 8 * r, b1->m_vLinVel) + Dot3(J1 + 8 * r + 4, b1->m_vAngVel);
        if (b2) sum += Dot3(J2 + 8 * r, b2->m_vLinVel) + Dot3(J2 + 8 * r + 4, b2->m_vAngVel);
        return sum;
    }
};

// Gives the bodies velocities, then checks that each of the first `rows` rows times them is the
// rate at which the row's position error (c at fps = erp = 1) shrinks, by a finite difference.
inline void ExpectRowsAreErrorRates(cPhysJoint& joint, cPhysObject* b1, cPhysObject* b2, int rows)
{
    tJointRows before;
    before.Build(joint);
    const float h = 1e-3f;
    for (cPhysObject* b : {b1, b2})
        if (b) b->MoveAndRotate(h);
    tJointRows after;
    after.Build(joint);
    for (cPhysObject* b : {b1, b2})
        if (b) b->MoveAndRotate(-h);
    for (int r = 0; r < rows; ++r)
    {
        const float rate = (after.c[r] - before.c[r]) / h;
        EXPECT_NEAR(before.Times(r, b1, b2), -rate, 5e-3f) << "row " << r;
    }
}
} // namespace rigid_test
