// Joints and the simple constraint kinds: the handle and the manager's joint slots, the matrix
// helpers, and spring, plane, pendulum, slider and rod holding their bodies over 1,000 steps.
#include "quorblet/physics_object_constraints.h"

#include "joint_fixture.h"
#include "support/math_expect.h"

#include <cmath>

namespace
{
using test::cJointScene;
using test::kLongRun;
using test::Pos;
} // namespace

// The constraint tests build bodies and a joint in a cJointScene, step it by 0.01 at a time and
// judge the result from the bodies' own positions and speeds. The plane, pendulum and rod tests
// keep the worst deviation seen after each step, so drift in the middle of a run counts as much as
// the end state. Where one half of a constraint is checked alone, bodies are placed by hand and
// ComputeConstraints or ApplyConstraints is called with no step between. The matrix and slot tests
// step nothing.
TEST(PhysJointMatrix, InverseDeterminantProductAndTurnAboutAPoint)
{
    const m3x3 m{2, 0, 1, 1, 3, 0, 0, 1, 4};
    // Expanded along the first row: 2 * (3 * 4 - 0 * 1) - 0 + 1 * (1 * 1 - 3 * 0) = 25.
    EXPECT_FLOAT_EQ(Det(m), 2 * 12 + 1 * 1);
    const m3x3 product = m * InvMat(m);
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(test::Near(product.Row(r), i3x3.Row(r), 1e-6f)) << r;
    // The second row is twice the first, so the determinant is 0 and there is nothing to divide
    // by.
    EXPECT_TRUE(test::Near(InvMat(m3x3{1, 2, 3, 2, 4, 6, 0, 0, 1}).Row(0), nullVect, 0.0f))
        << "singular gives zero";
    m3x3 left = m;
    left *= InvMat(m);
    EXPECT_TRUE(test::Near(left.Row(1), i3x3.Row(1), 1e-6f));

    m4x4 turn;
    const tVect3 point(1, 2, 3);
    // The axis has length 2, so the helper has to bring it to unit length itself or the turn would
    // also scale.
    AxisAngleAboutPointToMat4x4(point, tVect3(0, 2, 0), 90.0f, turn);
    EXPECT_TRUE(test::Near(point * turn, point, 1e-6f)) << "the point stays";
    EXPECT_TRUE(test::Near(tVect3(2, 2, 3) * turn, tVect3(1, 2, 2), 1e-6f)) << "x turns toward -z about +y";
    // turn still holds the rotation from above, so a zero axis must write an identity, not leave
    // the output as it was.
    AxisAngleAboutPointToMat4x4(point, nullVect, 90.0f, turn);
    EXPECT_TRUE(test::Near(tVect3(5, 6, 7) * turn, tVect3(5, 6, 7), 0.0f)) << "a zero axis turns nothing";
}

TEST(PhysJoint, KindsSlotsAndRemoval)
{
    cJoint unknown(static_cast<PhysJointType>(9));
    EXPECT_EQ(unknown.GetConstraint(), nullptr);
    EXPECT_EQ(unknown.Save(static_cast<cByteStream*>(nullptr)), 0);

    cJointScene scene(8, 2);
    cPhysicsObject* a = scene.Box({0, 5, 0});
    EXPECT_EQ(a->GetPhysData()->flags & PHYS_STATE_JOINTED, 0u);
    auto* first = new cJoint(PHYS_JOINT_SPRING);
    // The flag is set as soon as the body is given to the joint, before any manager knows the
    // joint.
    first->SetBodies(a, nullptr);
    EXPECT_NE(a->GetPhysData()->flags & PHYS_STATE_JOINTED, 0u);
    auto* second = new cJoint(PHYS_JOINT_PLANAR);
    cJoint third(PHYS_JOINT_ROD);
    ASSERT_EQ(scene.manager.AddJoint(first), 1);
    ASSERT_EQ(scene.manager.AddJoint(second), 1);
    EXPECT_EQ(scene.manager.AddJoint(&third), 0) << "full";
    EXPECT_EQ(scene.manager.AddJoint(first), 0) << "already in a manager";
    EXPECT_EQ(second->GetIndex(), 1);
    // first is read and added again below, so a removal with 0 must leave the joint alive.
    scene.manager.RemoveJoint(first, 0);
    EXPECT_EQ(first->GetIndex(), -1);
    EXPECT_EQ(first->GetPhysManager(), nullptr);
    // The end is one past the highest slot in use, not a count: slot 0 is empty but slot 1 is
    // taken, so it stays 2 until second goes.
    EXPECT_EQ(scene.manager.GetJointsEnd(), 2);
    ASSERT_EQ(scene.manager.AddJoint(first), 1);
    EXPECT_EQ(first->GetIndex(), 0) << "the lowest free slot";
    scene.manager.RemoveJoint(&third, 1); // not this manager's: ignored
    scene.manager.RemoveJoint(second, 1);
    EXPECT_EQ(scene.manager.GetNumJoints(), 1);
    EXPECT_EQ(scene.manager.GetJointsEnd(), 1);
}

TEST(PhysConstraints, SpringPullsTowardItsRestLengthAndSettles)
{
    cJointScene scene;
    cPhysicsObject* a = scene.Box({0, 5, 0});
    cPhysicsObject* b = scene.Box({3, 5, 0});
    auto* spring =
        scene.Joint<cSpring>(PHYS_JOINT_SPRING, a, b, [](cSpring& s) { s.Set(40, 4, nullVect, nullVect); });
    // The rest length is not passed in; it is the distance between the two bodies at set-up, from
    // x = 0 to x = 3.
    EXPECT_FLOAT_EQ(spring->restLength, 3.0f);
    a->GetPhysData()->position = tVect3(-1, 5, 0); // stretched by 1
    // Called without a step, so the force can be read before anything moves: 4 apart against a
    // rest length of 3 gives 40 * 1.
    spring->ComputeConstraints();
    EXPECT_TRUE(test::Near(spring->force, tVect3(-40, 0, 0), 1e-4f))
        << "stiffness times the stretch, toward B";

    // Both fall together; the spring brings them back to 3 apart.
    scene.Steps(kLongRun);
    // Nothing holds the pair up, so only their distance can be checked, not where they are.
    EXPECT_NEAR(VectLen(Pos(a) - Pos(b)), 3.0f, 0.05f);

    cJointScene world;
    cPhysicsObject* hung = world.Box({0, 5, 0});
    // With no second body the last vector is a point in the world. It lies 3 above the box, and
    // balance needs a stretch of weight / 400, which puts the box a little under y = 5.
    world.Joint<cSpring>(PHYS_JOINT_SPRING, hung, nullptr,
                         [](cSpring& s) { s.Set(400, 40, nullVect, tVect3(0, 8, 0)); });
    world.Steps(kLongRun);
    EXPECT_NEAR(Pos(hung).x, 0.0f, 1e-3f);
    EXPECT_GT(Pos(hung).y, 3.0f) << "held up by the world point";
    EXPECT_LT(Pos(hung).y, 5.0f) << "hanging below its rest length";
}

TEST(PhysConstraints, PlaneKeepsItsBodyOnThePlane)
{
    cJointScene scene;
    cPhysicsObject* a = scene.Box({1, 5, 2});
    a->SetLinearSpeed(3, 2, -4);
    auto* planar = scene.Joint<cPlanar>(PHYS_JOINT_PLANAR, nullptr, nullptr,
                                        [&](cPlanar& p)
                                        {
                                            // The joint was given no bodies, so the plane gets its
                                            // body here, before the plane itself is set.
                                            p.SetBody(a);
                                            // Normal first, then offset. The box starts off this
                                            // plane (1 + 2 = 3, not 0), so it must already have
                                            // been brought onto it when the first step is
                                            // measured.
                                            const float plane[4] = {1, 0, 1, 0};
                                            p.SetPlane(plane);
                                        });
    float worst = 0.0f;
    for (int i = 0; i < kLongRun; ++i)
    {
        scene.Steps(1);
        worst = std::max(worst, std::fabs(Dot(planar->normal, Pos(a)) + planar->planeOffset));
    }
    EXPECT_LT(worst, 1e-4f);
    // The starting speed (3, 2, -4) has a part across the plane, 3 - 4 = -1, which has to be taken
    // out while the rest is kept.
    EXPECT_NEAR(Dot(planar->normal, a->GetPhysData()->linVel), 0.0f, 1e-5f) << "no speed across it";
    EXPECT_LT(Pos(a).y, 0.0f) << "free along it";
}

TEST(PhysConstraints, PendulumKeepsItsLengthAndSwings)
{
    cJointScene scene;
    cPhysicsObject* a = scene.Box({2, 5, 0});
    const tVect3 pivot(0, 5, 0);
    // The pivot is a world point and the rope is tied to the body's centre; its length, 2, comes
    // from the starting position.
    scene.Joint<cPendulum>(PHYS_JOINT_PENDULUM, a, nullptr, [&](cPendulum& p) { p.Set(pivot, nullVect); });
    float worst = 0.0f, lowest = 5.0f, leftmost = 2.0f;
    for (int i = 0; i < kLongRun; ++i)
    {
        scene.Steps(1);
        worst = std::max(worst, std::fabs(VectLen(Pos(a) - pivot) - 2.0f));
        lowest = std::min(lowest, Pos(a).y);
        leftmost = std::min(leftmost, Pos(a).x);
    }
    EXPECT_LT(worst, 1e-4f);
    // The bottom is at 5 - 2 = 3; the extra 0.01 is there because a step need not land exactly on
    // it.
    EXPECT_LT(lowest, 3.01f) << "swung through the bottom";
    EXPECT_LT(leftmost, 0.0f) << "and up the other side";
    EXPECT_TRUE(test::Near(a->GetPhysData()->refOrientation.Row(1), Unit(pivot - Pos(a)), 1e-4f))
        << "its second axis up the rope";

    // A body on the pivot itself has no rope direction: it is put below it, nothing divides.
    cJointScene onPivot;
    cPhysicsObject* b = onPivot.Box({0, 5, 0});
    onPivot.Joint<cPendulum>(PHYS_JOINT_PENDULUM, b, nullptr, [&](cPendulum& p) { p.Set(pivot, nullVect); });
    onPivot.Steps(10);
    EXPECT_TRUE(std::isfinite(Pos(b).x) && std::isfinite(Pos(b).y));
}

TEST(PhysConstraints, SliderStopsAtItsEndsAndKeepsToItsAxis)
{
    cJointScene scene;
    cPhysicsObject* a = scene.Box({0, 5, 0});
    auto* slider = scene.Joint<cPrismatic>(PHYS_JOINT_PRISMATIC, a, nullptr,
                                           [](cPrismatic& p) { p.Set(tVect3(0, 5, 0), tVect3(2, 3, 0)); });
    // This speed is wholly across the axis, so none of it may show in the final position, whose z
    // is still 0.
    a->SetLinearSpeed(0, 0, 5);
    scene.Steps(kLongRun);
    EXPECT_EQ(slider->limitState, cPrismatic::kAtEnd) << "slid down to the end";
    EXPECT_TRUE(test::Near(Pos(a), tVect3(2, 3, 0), 1e-4f));
    EXPECT_EQ(a->GetPhysData()->linVel, nullVect);
    EXPECT_EQ(slider->IsAtEnd(2), 1);

    a->GetPhysData()->position = tVect3(1, 4, 0);
    // Halfway between the ends and moving toward the start: neither end is within tolerance, so
    // the slider is free.
    a->SetLinearSpeed(-1, 1, 0);
    slider->ApplyConstraints();
    EXPECT_EQ(slider->limitState, cPrismatic::kFree);
    a->GetPhysData()->position = tVect3(0.05f, 4.95f, 0);
    // The body is about 0.07 from the start and still has the speed set above, since the free case
    // leaves motion along the axis alone. Being close and moving that way, it is put exactly on
    // the end.
    slider->ApplyConstraints();
    EXPECT_EQ(slider->limitState, cPrismatic::kAtStart) << "within the tolerance, moving back";
    EXPECT_TRUE(test::Near(Pos(a), tVect3(0, 5, 0), 1e-6f));

    cJointScene axis;
    cPhysicsObject* b = axis.Box({1, 5, 1});
    axis.Joint<cPrismatic>(PHYS_JOINT_PRISMATIC, b, nullptr,
                           [](cPrismatic& p) { p.SetAxis(tVect3(0, 0, 1)); });
    axis.Steps(kLongRun);
    EXPECT_TRUE(test::Near(Pos(b), tVect3(1, 5, 1), 1e-5f)) << "gravity across the axis moves nothing";
}

TEST(PhysConstraints, RodsKeepTheirLengthsFromWhereTheBodiesWereGiven)
{
    cJointScene scene;
    cPhysicsObject* a = scene.Box({0, 5, 0});
    cPhysicsObject* b = scene.Box({0, 5, 3});
    a->SetLinearSpeed(4, 2, 0);
    b->SetLinearSpeed(-1, 0, 2);
    auto* rod = scene.Joint<cRod>(PHYS_JOINT_ROD, a, b, [](cRod&) {});
    // The set-up does nothing, so the length must come from the bodies alone: 3 apart, half of it
    // 1.5.
    EXPECT_FLOAT_EQ(rod->halfLength, 1.5f) << "from the bodies, not zero";
    float worst = 0.0f;
    for (int i = 0; i < kLongRun; ++i)
    {
        scene.Steps(1);
        worst = std::max(worst, std::fabs(VectLen(Pos(a) - Pos(b)) - 3.0f));
    }
    EXPECT_LT(worst, 1e-4f);

    // Both bodies move by the same amount about their midpoint.
    a->GetPhysData()->position = tVect3(0, 0, 0);
    b->GetPhysData()->position = tVect3(0, 0, 5);
    // The midpoint is z = 2.5, and 1.5 to either side gives 1 and 4.
    rod->ApplyConstraints();
    EXPECT_TRUE(test::Near(Pos(a), tVect3(0, 0, 1), 1e-6f));
    EXPECT_TRUE(test::Near(Pos(b), tVect3(0, 0, 4), 1e-6f));
    b->GetPhysData()->position = Pos(a); // two bodies in one place stay there
    rod->ApplyConstraints();
    EXPECT_TRUE(test::Near(Pos(a), Pos(b), 0.0f));
}
