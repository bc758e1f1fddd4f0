// The joint base: joint lists of bodies, the limit-and-motor block and the frames of axes.
#include "rigid/rigid_fixtures.h"

#include "quorblet/phys_joint_ball.h"

#include <limits>

namespace
{
using namespace PHYSICS;

// Follows the links of a body's joint list to its end; a body without joints gives 0.
int ListLength(const cPhysObject& body)
{
    int n = 0;
    for (const cPhysJointNode* node = body.GetFirstJoint(); node; node = node->next)
        ++n;
    return n;
}

// Each attached body carries a node that names the joint and the body at its other end. New nodes
// go to the front, so the joint attached last is found first.
TEST(RigidJoint, BodyListsHoldTheNodeOfTheOtherBody)
{
    cPhysObject a, b;
    cPhysJointBS first, second, third;
    first.SetBodies(&a, &b);
    // With a null second body only a's list grows, which is why a ends with three nodes and b with
    // two.
    second.SetBodies(&a, nullptr);
    third.SetBodies(&a, &b);
    EXPECT_EQ(ListLength(a), 3);
    EXPECT_EQ(ListLength(b), 2);
    EXPECT_EQ(a.GetFirstJoint()->joint, &third);
    EXPECT_EQ(a.GetFirstJoint()->body, &b);
    EXPECT_EQ(b.GetFirstJoint()->body, &a);

    // `second` stands second in a's list: unlinking it keeps the first node and the rest.
    second.RemoveReferences();
    ASSERT_EQ(ListLength(a), 2);
    EXPECT_EQ(a.GetFirstJoint()->joint, &third);
    EXPECT_EQ(a.GetFirstJoint()->next->joint, &first);
    // Unlinking also clears the joint's own body pointers, not just the lists.
    EXPECT_EQ(second.GetBody(0), nullptr);
    third.RemoveReferences();
    first.RemoveReferences();
    EXPECT_EQ(ListLength(a), 0);
    EXPECT_EQ(ListLength(b), 0);
}

// The hinge leaves its scope before the body does. Its destructor reaches into the body's list, so
// a body has to outlive the joints attached to it.
TEST(RigidJoint, DestroyingAJointUnlinksIt)
{
    cPhysObject a;
    {
        cPhysJointHinge hinge;
        hinge.SetBodies(&a, nullptr);
        EXPECT_EQ(ListLength(a), 1);
    }
    EXPECT_EQ(ListLength(a), 0);
}

TEST(RigidJoint, AttachingAgainLeavesTheOldBodiesLists)
{
    cPhysObject a, b, c;
    cPhysJointBS joint;
    joint.SetBodies(&a, &b);
    // Attaching to new bodies must first take the nodes out of the old lists; otherwise a and b
    // would still point at a joint that no longer refers to them.
    joint.SetBodies(&c, nullptr);
    EXPECT_EQ(ListLength(a), 0);
    EXPECT_EQ(ListLength(b), 0);
    EXPECT_EQ(ListLength(c), 1);
    // Two null bodies detach the joint completely.
    joint.SetBodies(nullptr, nullptr);
    EXPECT_EQ(ListLength(c), 0);
    EXPECT_EQ(joint.GetBody(0), nullptr);
}

TEST(RigidJointLimit, ParametersKeepTheirRanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct tCase
    {
        int parameter;
        float value;
        float expected; // the parameter's value afterwards
    };
    // The rows run in order on one block, so each depends on what earlier ones left. The low stop
    // of 2 is refused because the high stop is already 1, and the later high stop of -2 is refused
    // because the low stop is then -1. Refused values leave the old one, and parameter numbers
    // outside the range read as 0.
    const tCase cases[] = {
        {PHYS_PARAM_HI_STOP, 1.0f, 1.0f},
        {PHYS_PARAM_LO_STOP, 2.0f, -PHYS_INFINITY},
        {PHYS_PARAM_LO_STOP, -1.0f, -1.0f},
        {PHYS_PARAM_HI_STOP, -2.0f, 1.0f},
        {PHYS_PARAM_FUDGE, 1.5f, 1.0f},
        {PHYS_PARAM_FUDGE, -0.1f, 1.0f},
        {PHYS_PARAM_FUDGE, 0.5f, 0.5f},
        {PHYS_PARAM_FMAX, -3.0f, 0.0f},
        {PHYS_PARAM_FMAX, nan, 0.0f},
        {PHYS_PARAM_FMAX, 3.0f, 3.0f},
        {PHYS_PARAM_VEL, -4.0f, -4.0f},
        {PHYS_PARAM_BOUNCE, 0.3f, 0.3f},
        {PHYS_PARAM_STOP_CFM, 0.01f, 0.01f},
        {-1, 9.0f, 0.0f},
        {8, 9.0f, 0.0f},
    };
    cPhysJointLimit limit;
    for (const tCase& c : cases)
    {
        limit.SetParam(c.parameter, c.value);
        EXPECT_EQ(limit.GetParam(c.parameter), c.expected) << c.parameter << " = " << c.value;
    }
}

// A position exactly on a stop counts as being at it. State 1 is the low stop and state 2 the high
// one; the error is the position minus the stop, so 0.75 against 0.5 gives 0.25.
TEST(RigidJointLimit, StopTest)
{
    cPhysJointLimit limit;
    limit.SetParam(PHYS_PARAM_HI_STOP, 0.5f);
    limit.SetParam(PHYS_PARAM_LO_STOP, -0.5f);
    EXPECT_EQ(limit.TestRotLimit(-0.5f), 1);
    EXPECT_EQ(limit.GetLimitState(), 1);
    EXPECT_EQ(limit.m_fLimitError, 0.0f);
    EXPECT_EQ(limit.TestRotLimit(0.75f), 1);
    EXPECT_EQ(limit.GetLimitState(), 2);
    EXPECT_FLOAT_EQ(limit.m_fLimitError, 0.25f);
    EXPECT_EQ(limit.TestRotLimit(0.0f), 0);
    EXPECT_EQ(limit.GetLimitState(), 0);
    // The error keeps its last value when no stop is reached, so it means something only while the
    // state is not 0.
    EXPECT_FLOAT_EQ(limit.m_fLimitError, 0.25f);
}

TEST(RigidJointLimit, RowsOfMotorAndStops)
{
    cPhysObject a, b;
    cPhysJointBS joint; // any kind: the block only needs its parent's bodies
    joint.SetBodies(&a, &b);
    cPhysJointLimit& limit = *joint.m_pLimit;
    const float axis[3] = {0, 0, 1};
    rigid_test::tJointRows rows;
    // Each call starts from fresh rows with infinite bounds and a mixing value of 0.5, so whatever
    // the block leaves untouched can be told from what it writes. The 8 is the distance between
    // rows, and the last argument of Add selects a rotational row, written to slots 4 to 6.
    auto add = [&]
    {
        rows = rigid_test::tJointRows{};
        for (int i = 0; i < 6; ++i)
        {
            rows.lo[i] = -PHYS_INFINITY;
            rows.hi[i] = PHYS_INFINITY;
            rows.cfm[i] = 0.5f;
        }
        tPhysJointInfoExt ext{10.0f, 0.2f,   rows.J1,  rows.J1 + 4, rows.J2, rows.J2 + 4,
                              8,     rows.c, rows.cfm, rows.lo,     rows.hi, rows.findex};
        return limit.Add(&ext, 0, axis, 1);
    };
    EXPECT_EQ(add(), 0); // neither powered nor at a stop

    limit.SetParam(PHYS_PARAM_FMAX, 5.0f);
    limit.SetParam(PHYS_PARAM_VEL, 2.0f);
    // Away from the stops the motor takes the row itself: its target is the speed of 2 and its
    // force is bounded by 5 either way. The second body receives the negated axis.
    ASSERT_EQ(add(), 1);
    EXPECT_EQ(rows.J1[6], 1.0f);
    EXPECT_EQ(rows.J2[6], -1.0f);
    EXPECT_EQ(rows.c[0], 2.0f);
    EXPECT_EQ(rows.lo[0], -5.0f);
    EXPECT_EQ(rows.hi[0], 5.0f);

    // At the low stop and driving off it: the motor becomes a direct torque weakened by the fudge
    // factor, and the row holds the stop.
    limit.SetParam(PHYS_PARAM_HI_STOP, 1.0f);
    limit.SetParam(PHYS_PARAM_LO_STOP, 0.0f);
    limit.SetParam(PHYS_PARAM_FUDGE, 0.5f);
    limit.SetParam(PHYS_PARAM_STOP_ERP, 0.5f);
    limit.SetParam(PHYS_PARAM_STOP_CFM, 0.125f);
    limit.TestRotLimit(-0.1f);
    ASSERT_EQ(add(), 1);
    // The force of 5 times the fudge factor 0.5 is 2.5, applied directly to the bodies with
    // opposite signs.
    EXPECT_FLOAT_EQ(a.m_vTorque[2], 2.5f);
    EXPECT_FLOAT_EQ(b.m_vTorque[2], -2.5f);
    // Rate 10 times error reduction 0.5 times the depth of 0.1 past the stop gives 0.5. The bounds
    // from 0 to infinity let the row push away from the low stop but never pull towards it.
    EXPECT_FLOAT_EQ(rows.c[0], 0.5f);
    EXPECT_EQ(rows.lo[0], 0.0f);
    EXPECT_EQ(rows.hi[0], PHYS_INFINITY);
    EXPECT_EQ(rows.cfm[0], 0.125f);

    // A powered block with equal stops at a stop: unbounded row, no motor force, mixing untouched.
    a.m_vTorque[2] = 0.0f;
    limit.SetParam(PHYS_PARAM_HI_STOP, 0.0f);
    limit.TestRotLimit(0.0f);
    ASSERT_EQ(add(), 1);
    EXPECT_EQ(a.m_vTorque[2], 0.0f);
    EXPECT_EQ(rows.lo[0], -PHYS_INFINITY);
    EXPECT_EQ(rows.hi[0], PHYS_INFINITY);
    EXPECT_EQ(rows.cfm[0], 0.5f);
}

TEST(RigidJointLimit, BounceAtAStop)
{
    cPhysObject a;
    cPhysJointBS joint;
    joint.SetBodies(&a, nullptr);
    cPhysJointLimit& limit = *joint.m_pLimit;
    limit.SetParam(PHYS_PARAM_HI_STOP, 1.0f);
    limit.SetParam(PHYS_PARAM_LO_STOP, 0.0f);
    limit.SetParam(PHYS_PARAM_BOUNCE, 0.5f);
    // Without error reduction the 0.01 past the stop contributes nothing, so the right-hand side
    // comes from the bounce alone: 0.5 times the incoming speed of 4 gives 2.
    limit.SetParam(PHYS_PARAM_STOP_ERP, 0.0f);
    limit.TestRotLimit(-0.01f);
    a.SetLinearSpeed({0, -4, 0});
    const float axis[3] = {0, 1, 0};
    rigid_test::tJointRows rows;
    tPhysJointInfoExt ext{10.0f, 0.2f,   rows.J1,  rows.J1 + 4, rows.J2, rows.J2 + 4,
                          8,     rows.c, rows.cfm, rows.lo,     rows.hi, rows.findex};
    // The last argument of 0 selects a linear row, in slots 0 to 2, so the speed along y is what
    // the block measures.
    ASSERT_EQ(limit.Add(&ext, 0, axis, 0), 1);
    EXPECT_FLOAT_EQ(rows.c[0], 2.0f);
    EXPECT_EQ(rows.J2[1], 0.0f); // no second body: no second-body row
}

TEST(RigidJoint, LimitBlocksAndAxesWithoutBodies)
{
    cPhysJointHinge hinge;
    cPhysJointLimit* block = nullptr;
    // A hinge has a single block. Asking for index 1 leaves the caller's pointer as it was, so
    // callers should set it to null beforehand.
    hinge.GetLimit(1, block);
    EXPECT_EQ(block, nullptr);
    hinge.GetLimit(0, block);
    EXPECT_EQ(block, hinge.m_pLimit);
    EXPECT_EQ(hinge.IsMotorized(), 1);

    float axis1[4] = {5, 6, 7, 8}, axis2[4] = {1, 2, 3, 4};
    // Without bodies there is no frame to convert into: the first axis keeps its three components
    // and only has its fourth cleared, while the second is not touched at all.
    hinge.SetAxes(0, 1, 0, axis1, axis2);
    const float expected1[4] = {5, 6, 7, 0}, expected2[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(axis1[i], expected1[i]);
        EXPECT_EQ(axis2[i], expected2[i]);
    }
    // The world axis of an unattached hinge is reported as the zero vector, so a caller must not
    // expect a unit length.
    tVect3 world;
    hinge.GetAxis(world);
    EXPECT_EQ(world, nullVect);
}
} // namespace
