// Each joint kind's rows against its position constraint: at the set-up pose and random velocities,
// row r times the velocities is minus the rate of change of the row's error (finite differences);
// and the rows vanish on the motions the joint allows.
#include "rigid/rigid_fixtures.h"
#include "support/test_support.h"

#include "quorblet/phys_joint_ang_mot.h"
#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_joint_car_wheel.h"
#include "quorblet/phys_joint_contact.h"
#include "quorblet/phys_joint_linear.h"

#include <cstring>
#include <memory>

namespace
{
using namespace PHYSICS;
using rigid_test::cDice;
using rigid_test::ExpectRowsAreErrorRates;
using rigid_test::tJointRows;

// Two bodies at random poses, a joint between them set up at a point between them, and random
// velocities (the same angular velocity for both when the joint allows no relative rotation).
class RigidJointRows : public ::testing::Test
{
protected:
    // The seed fixes the whole scene. The anchor lies near the midpoint of the bodies, and the
    // axis has no particular length, so the joints have to normalise it themselves. With sameSpin
    // the second body copies the first one's angular velocity in place of the last draw; the poses
    // are the same either way.
    void Place(unsigned seed, bool sameSpin = false)
    {
        cDice dice(seed);
        dice.PlaceBody(a);
        dice.PlaceBody(b);
        anchor = 0.5f * (a.GetPosition() + b.GetPosition()) + dice.Vector(0.3f);
        axis = dice.Vector(1.0f);
        a.SetLinearSpeed(dice.Vector(1.0f));
        b.SetLinearSpeed(dice.Vector(1.0f));
        a.SetAngularSpeed(dice.Vector(1.0f));
        b.SetAngularSpeed(sameSpin ? tVect3{a.m_vAngVel[0], a.m_vAngVel[1], a.m_vAngVel[2]}
                                   : dice.Vector(1.0f));
    }

    // The bodies belong to the fixture, so they outlive the joints, which are locals of the test
    // bodies.
    cPhysObject a, b;
    tVect3 anchor, axis;
};

// Every joint is tried between two bodies and between one body and the world. The last argument of
// ExpectRowsAreErrorRates is the number of rows: three hold the anchor points together, the hinge
// adds two for its axis and the universal joint one.
TEST_F(RigidJointRows, BallHingeAndUniversal)
{
    for (unsigned seed = 1; seed <= 4; ++seed)
    {
        SCOPED_TRACE(seed);
        Place(seed);
        for (bool second : {true, false})
        {
            cPhysObject* other = second ? &b : nullptr;
            cPhysJointBS ball;
            ball.SetBodies(&a, other);
            ball.SetAnchor(anchor);
            ExpectRowsAreErrorRates(ball, &a, other, 3);

            cPhysJointHinge hinge;
            hinge.SetBodies(&a, other);
            hinge.SetAnchor(anchor);
            hinge.SetAxis(axis);
            ExpectRowsAreErrorRates(hinge, &a, other, 5);

            cPhysJointUniversal universal;
            universal.SetBodies(&a, other);
            universal.SetAnchor(anchor);
            // A cross product with the axis is perpendicular to it whatever the other factor,
            // provided the two are not parallel. The universal joint's row keeps its axes at a
            // right angle, so the set-up pose starts without error.
            tVect3 perpendicular = Cross(axis, {0.3f, 1, 0});
            VectNor(perpendicular);
            universal.SetAxis1(axis);
            universal.SetAxis2(perpendicular);
            // Against the world there is no second body whose frame could hold axis 2, so the test
            // stores it directly in world coordinates.
            if (!second) std::memcpy(universal.m_vAxis2, &perpendicular, 12);
            ExpectRowsAreErrorRates(universal, &a, other, 4);
        }
    }
}

TEST_F(RigidJointRows, SliderAndCarWheel)
{
    for (unsigned seed = 11; seed <= 14; ++seed)
    {
        SCOPED_TRACE(seed);
        // A slider permits no relative rotation, so both bodies have to spin alike for its rows to
        // be compared with error rates.
        Place(seed, true);
        for (bool second : {true, false})
        {
            cPhysObject* other = second ? &b : nullptr;
            cPhysJointLinear slider;
            slider.SetBodies(&a, other);
            slider.SetAxis(axis);
            ExpectRowsAreErrorRates(slider, &a, other, 5);
        }
        // Placing again with the same seed restores the poses and gives the second body a spin of
        // its own, which a wheel allows.
        Place(seed);
        cPhysJointCarWheel wheel;
        wheel.SetBodies(&a, &b);
        wheel.SetAnchor(anchor);
        wheel.SetAxis1(axis);
        wheel.SetAxis2(Cross(axis, {0.3f, 1, 0}));
        wheel.SetLimitParam(PHYS_PARAM_SUSPENSION_ERP, 1.0f);
        ExpectRowsAreErrorRates(wheel, &a, &b, 4);
    }
}

// Velocities of a rigid motion of both bodies together, plus a motion the joint allows.
float AllowedMotionResidual(cPhysJoint& joint, cPhysObject& a, cPhysObject& b, const tVect3& pivot,
                            const tVect3& spin, const tVect3& relativeSpin, const tVect3& relativeSlide,
                            int rows)
{
    const tVect3 drift{0.3f, -0.2f, 0.5f};
    // The velocity of a body's centre when it turns with w about the pivot while the pivot moves
    // with v0. With the same w and v0 for both bodies, they move like one solid piece.
    auto pointVelocity = [&](cPhysObject& body, const tVect3& w, const tVect3& v0)
    { return v0 + Cross(w, body.GetPosition() - pivot); };
    a.SetAngularSpeed(spin);
    a.SetLinearSpeed(pointVelocity(a, spin, drift));
    // The relative parts go to the second body only. The common spin and drift must cancel in
    // every row, so what remains measures just the relative motion.
    b.SetAngularSpeed(spin + relativeSpin);
    b.SetLinearSpeed(pointVelocity(b, spin + relativeSpin, drift + relativeSlide));
    tJointRows r;
    r.Build(joint);
    float worst = 0.0f;
    // Takes the largest absolute value, so errors of opposite sign in different rows cannot hide
    // each other.
    for (int i = 0; i < rows; ++i)
        worst = std::max(worst, std::fabs(r.Times(i, &a, &b)));
    return worst;
}

TEST_F(RigidJointRows, RowsVanishOnAllowedMotions)
{
    Place(21);
    const tVect3 spin{0.4f, -0.7f, 0.2f};
    tVect3 n = axis;
    VectNor(n);
    cPhysJointBS ball;
    ball.SetBodies(&a, &b);
    ball.SetAnchor(anchor);
    // A ball joint leaves all relative rotation free, so an arbitrary relative spin about the
    // anchor has to give zero in its three rows.
    EXPECT_LT(AllowedMotionResidual(ball, a, b, anchor, spin, {1, 2, 3}, nullVect, 3), 1e-5f);

    cPhysJointHinge hinge;
    hinge.SetBodies(&a, &b);
    hinge.SetAnchor(anchor);
    hinge.SetAxis(axis);
    // A hinge frees rotation about its axis alone, hence a relative spin along n.
    EXPECT_LT(AllowedMotionResidual(hinge, a, b, anchor, spin, 2.0f * n, nullVect, 5), 1e-5f);

    cPhysJointLinear slider;
    slider.SetBodies(&a, &b);
    slider.SetAxis(axis);
    // A slider frees only translation along its axis, so the relative spin is zero and the slide
    // runs along n.
    EXPECT_LT(AllowedMotionResidual(slider, a, b, anchor, spin, nullVect, 1.5f * n, 5), 1e-5f);
}

TEST(RigidHinge, AngleFromTheSetUpPose)
{
    cPhysObject a, b;
    const float identity[4] = {1, 0, 0, 0};
    rigid_test::Place(a, {0, 0, 0}, identity);
    rigid_test::Place(b, {1, 0, 0}, identity);
    cPhysJointHinge hinge;
    hinge.SetBodies(&a, &b);
    hinge.SetAnchor({0.5f, 0, 0});
    // The angle counts from the relative pose at the moment the axis is set, so it reads 0 here.
    // Turning the second body by +0.5 then gives -0.5, because the angle measures the first body
    // relative to the second.
    hinge.SetAxis({0, 0, 1});
    EXPECT_NEAR(hinge.GetAngle(), 0.0f, 1e-6f);
    float q[4];
    rigid_test::AxisAngle(q, 0, 0, 1, 0.5f);
    b.SetRotation(q);
    EXPECT_NEAR(hinge.GetAngle(), -0.5f, 1e-5f);

    // Stops beyond a half turn on both sides are never measured: the state stays as it was, and
    // the row the block will write for it is counted.
    hinge.m_pLimit->SetLimitState(2);
    tJointRows kept;
    kept.Build(hinge);
    // Five rows belong to the hinge itself and the sixth to the stop.
    EXPECT_EQ(kept.info.m, 6);
    EXPECT_EQ(hinge.m_pLimit->GetLimitState(), 2);
    // Row 5 starts at 5 * 8, and slot 6 is its angular z component, which matches the hinge axis
    // (0,0,1).
    EXPECT_FLOAT_EQ(kept.J1[5 * 8 + 6], 1.0f);
    // With the state cleared and no motor force, the count falls back to the five hinge rows.
    hinge.m_pLimit->SetLimitState(0);
    tPhysJointInfo info;
    hinge.GetInfo(&info);
    EXPECT_EQ(info.m, 5);

    // Equal stops at the current angle hold it with an unbounded sixth row.
    hinge.SetLimitParam(PHYS_PARAM_LO_STOP, -0.5f);
    hinge.SetLimitParam(PHYS_PARAM_HI_STOP, -0.5f);
    tJointRows rows;
    rows.Build(hinge);
    EXPECT_EQ(rows.info.m, 6);
    // nub still counts only the hinge's own five rows, although the bounds of the sixth are
    // infinite as well.
    EXPECT_EQ(rows.info.nub, 5);
    EXPECT_EQ(rows.lo[5], -PHYS_INFINITY);
    EXPECT_EQ(rows.hi[5], PHYS_INFINITY);
    EXPECT_FLOAT_EQ(rows.J1[5 * 8 + 6], 1.0f);
}

// Anchors are positions and grow with the scale. An axis is a direction, so scaling it would spoil
// its length.
TEST(RigidBallFamily, ScaleMovesAnchorsOnly)
{
    cPhysJointHinge hinge;
    hinge.m_vAnchor1[0] = 1.0f;
    hinge.m_vAnchor2[1] = -2.0f;
    hinge.m_vAxis1[2] = 0.5f;
    hinge.Scale(2.0f);
    EXPECT_EQ(hinge.m_vAnchor1[0], 2.0f);
    EXPECT_EQ(hinge.m_vAnchor2[1], -4.0f);
    EXPECT_EQ(hinge.m_vAxis1[2], 0.5f);
}

TEST(RigidSlider, PositionAlongTheAxis)
{
    cPhysObject a, b;
    const float identity[4] = {1, 0, 0, 0};
    rigid_test::Place(a, {0, 1, 0}, identity);
    rigid_test::Place(b, {0, 0, 0}, identity);
    for (bool second : {true, false})
    {
        // The previous pass left the body at y = 1.25, so it goes back to the starting height
        // before SetAxis records the zero position.
        a.SetPosition({0, 1, 0});
        cPhysJointLinear slider;
        slider.SetBodies(&a, second ? &b : nullptr);
        slider.SetAxis({0, 1, 0});
        tPhysJointInfo info;
        slider.GetInfo(&info);
        EXPECT_EQ(info.m, 5); // infinite stops are never measured
        slider.SetLimitParam(PHYS_PARAM_HI_STOP, 0.2f);
        slider.SetLimitParam(PHYS_PARAM_LO_STOP, -0.2f);
        slider.GetInfo(&info);
        EXPECT_EQ(info.m, 5);
        // Moving up by 0.25 passes the high stop of 0.2 by 0.05, so a sixth row appears and the
        // limit reports state 2.
        a.SetPosition({0, 1.25f, 0});
        slider.GetInfo(&info);
        EXPECT_EQ(info.m, 6);
        EXPECT_EQ(slider.m_pLimit->GetLimitState(), 2);
        EXPECT_NEAR(slider.m_pLimit->m_fLimitError, 0.05f, 1e-6f);
        // Equal stops never count as a limit here.
        slider.SetLimitParam(PHYS_PARAM_HI_STOP, -0.2f);
        slider.GetInfo(&info);
        EXPECT_EQ(info.m, 5);
    }
}

TEST(RigidCarWheel, ParametersReferenceVectorsAndStops)
{
    cPhysJointCarWheel wheel;
    // Parameters from 0x100 address the second block, so 0x103 sets its maximum force just as 3
    // sets that of the first. 0x203 addresses neither and leaves both as they were.
    wheel.SetLimitParam(0x103, 7.0f);
    wheel.SetLimitParam(3, 5.0f);
    wheel.SetLimitParam(0x203, 9.0f);
    wheel.SetLimitParam(PHYS_PARAM_SUSPENSION_CFM, 0.25f);
    EXPECT_EQ(wheel.m_pLimit2->m_fMaxForce, 7.0f);
    EXPECT_EQ(wheel.m_pLimit->m_fMaxForce, 5.0f);
    EXPECT_EQ(wheel.m_fSuspensionCfm, 0.25f);
    cPhysJointLimit* second = nullptr;
    wheel.GetLimit(1, second);
    EXPECT_EQ(second, wheel.m_pLimit2);

    cPhysObject chassis, tyre;
    const float identity[4] = {1, 0, 0, 0};
    rigid_test::Place(chassis, {0, 0, 0}, identity);
    rigid_test::Place(tyre, {1, -0.5f, 0}, identity);
    cPhysJointCarWheel car;
    car.SetBodies(&chassis, &tyre);
    // Default reference vectors (1,0,0) and (0,1,0) with the default axle (0,1,0).
    EXPECT_FLOAT_EQ(car.GetAngle(), -1.5707964f);
    car.SetAnchor({1, -0.5f, 0});
    // Axis 1 parallel to axis 2: the reference vectors stay as they were.
    float ref1[4], ref2[4];
    // Parallel axes have a zero cross product and so define no reference direction. The vectors
    // are saved here to show that SetAxis1 leaves them alone in that case.
    std::memcpy(ref1, car.m_vRef1, sizeof ref1);
    std::memcpy(ref2, car.m_vRef2, sizeof ref2);
    car.SetAxis1({0, 1, 0});
    EXPECT_EQ(std::memcmp(ref1, car.m_vRef1, sizeof ref1), 0);
    EXPECT_EQ(std::memcmp(ref2, car.m_vRef2, sizeof ref2), 0);
    // The axes are now perpendicular, so the reference vectors can be derived, and the steering
    // angle counts from the current pose and reads 0.
    car.SetAxis2({0, 0, 1});
    EXPECT_NEAR(car.GetAngle(), 0.0f, 1e-6f);

    // Both steering stops at 0 and no motors: always one stop row; the axle never reports a stop.
    car.SetLimitParam(PHYS_PARAM_HI_STOP, 0.0f);
    car.SetLimitParam(PHYS_PARAM_LO_STOP, 0.0f);
    // The two numbers from 0x100 on give the axle's block stops at -1 and 1.
    car.SetLimitParam(0x100, -1.0f);
    car.SetLimitParam(0x101, 1.0f);
    for (float turn : {0.0f, 0.3f, -0.4f})
    {
        float q[4];
        // The wheel turns about y, the steering axis set above. It is tried on the stop and to
        // both sides of it, and the total is 5 every time: four joint rows and one for the stop.
        rigid_test::AxisAngle(q, 0, 1, 0, turn);
        tyre.SetRotation(q);
        tPhysJointInfo info;
        car.GetInfo(&info);
        EXPECT_EQ(info.m, 5) << turn;
        EXPECT_EQ(car.m_pLimit2->GetLimitState(), 0);
    }
    // Without its wheel the joint has no rows.
    cPhysJointCarWheel loose;
    loose.SetBodies(&chassis, nullptr);
    tPhysJointInfo info;
    loose.GetInfo(&info);
    EXPECT_EQ(info.m, 0);
}

TEST(RigidCarWheelDeathTest, SetAxisIsFatal)
{
    // The statement runs in a child process that must end with code 255. The pattern is matched
    // against standard error, so the child first sends its standard output there.
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            cPhysJointCarWheel wheel;
            wheel.SetAxis({0, 1, 0});
        },
        ::testing::ExitedWithCode(255), "Car wheel joint axis should be set with SetAxis1 and SetAxis2");
}

TEST(RigidAngularMotor, AxesCountsAndParameters)
{
    cPhysObject a; // outlives the joint attached to it
    cPhysJointAngMot motor;
    // The count is brought into the range 0 to 3: 5 becomes 3 and -1 becomes 0.
    motor.SetNumAxes(5);
    EXPECT_EQ(motor.m_nNumAxes, 3);
    motor.SetNumAxes(-1);
    EXPECT_EQ(motor.m_nNumAxes, 0);
    // The axis index is clamped as well, 7 to 2 and -3 to 0, and the vector is normalised, so a
    // length of 2 or 3 is stored as 1.
    motor.SetAxis(7, 0, 0, 0, 2);
    EXPECT_EQ(motor.m_vAxis[2][2], 1.0f);
    motor.SetAxis(-3, 0, 3, 0, 0);
    EXPECT_EQ(motor.m_vAxis[0][0], 1.0f);
    // The high part of the number picks the axis and the low byte the parameter: 0x203 is the
    // maximum force of axis 2.
    motor.SetLimitParam(0x203, 4.0f);
    EXPECT_EQ(motor.m_pAxisLimit[2]->m_fMaxForce, 4.0f);
    motor.SetLimitParam(900, 4.0f); // block 2, parameter 132: ignored
    motor.SetLimitParam(-5, 1.0f);
    EXPECT_EQ(motor.m_pAxisLimit[0]->m_fMaxForce, 0.0f);
    cPhysJointLimit* block = nullptr;
    // There are three blocks, so index 3 leaves the pointer null.
    motor.GetLimit(3, block);
    EXPECT_EQ(block, nullptr);

    // Per-axis mode: a powered world axis gives one row about it.
    motor.SetBodies(&a, nullptr);
    // Axis 2 still has a force of 4 from above, but with a count of 1 only axis 0 is considered,
    // so a single row results.
    motor.SetNumAxes(1);
    motor.SetLimitParam(PHYS_PARAM_FMAX, 2.0f);
    motor.SetLimitParam(PHYS_PARAM_VEL, 1.5f);
    tJointRows rows;
    rows.Build(motor);
    EXPECT_EQ(rows.info.m, 1);
    // Axis 0 was stored as (1,0,0), and slot 4 is the angular x component. The right-hand side is
    // the motor speed.
    EXPECT_EQ(rows.J1[4], 1.0f);
    EXPECT_EQ(rows.c[0], 1.5f);
    motor.SetNumAxes(0);
    EXPECT_EQ(motor.m_nNumAxes, 0);
}

TEST(RigidAngularMotor, EulerAnglesFromTheSetUpPose)
{
    cDice dice(31);
    cPhysObject a, b;
    dice.PlaceBody(a);
    dice.PlaceBody(b);
    cPhysJointAngMot motor;
    motor.SetBodies(&a, &b);
    // Mode 0 works with Euler angles and needs all three axes, so it sets the count to 3 and a
    // later request for 1 is ignored.
    motor.SetMode(0);
    EXPECT_EQ(motor.m_nNumAxes, 3);
    motor.SetNumAxes(1);
    EXPECT_EQ(motor.m_nNumAxes, 3);
    // The second argument names the frame the axis is tied to: 1 for the first body and 2 for the
    // second. Axis 0 and axis 2 are set, both in world directions.
    motor.SetAxis(0, 1, 1, 0, 0);
    motor.SetAxis(2, 2, 0, 0, 1);
    tJointRows rows;
    // GetAngle returns what was last measured, so the rows are built first, here and again after
    // the turn.
    rows.Build(motor);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(motor.GetAngle(i), 0.0f, 1e-5f) << i;

    // Turning the second body by 0.3 about axis 2 (world z at set-up) shows in the third angle only.
    float turn[4], q[4];
    rigid_test::AxisAngle(turn, 0, 0, 1, 0.3f);
    std::memcpy(q, b.GetRotation(), sizeof q);
    // The turn has no x or y part, so the terms of the quaternion product that contain them are
    // left out.
    const float turned[4] = {turn[0] * q[0] - turn[3] * q[3], turn[0] * q[1] - turn[3] * q[2],
                             turn[0] * q[2] + turn[3] * q[1], turn[0] * q[3] + turn[3] * q[0]};
    b.SetRotation(turned); // turn * q: a turn about the world z axis
    rows.Build(motor);
    // Only the size of the angle is compared, not its sign.
    EXPECT_NEAR(std::fabs(motor.GetAngle(2)), 0.3f, 1e-4f);
    EXPECT_NEAR(motor.GetAngle(0), 0.0f, 1e-4f);
}

TEST(RigidContact, RowCountsBySurface)
{
    struct tCase
    {
        int mode;
        float mu, mu2;
        int rows, nub;
    };
    // One row is for the normal, and each friction direction with a positive coefficient adds
    // another; zero and negative values add none. nub counts the friction rows with an infinite
    // coefficient. Without the MU2 flag mu serves both directions, so 0.5 gives three rows; with
    // the flag and mu2 = 0 there are only two.
    const tCase cases[] = {
        {0, PHYS_INFINITY, 0, 3, 2},
        {0, 0, 0, 1, 0},
        {0, -1, 0, 1, 0},
        {0, 0.5f, 0, 3, 0},
        {PHYS_CONTACT_MU2, 0.5f, 0, 2, 0},
        {PHYS_CONTACT_MU2, PHYS_INFINITY, PHYS_INFINITY, 3, 2},
        {PHYS_CONTACT_MU2, 0, -2, 1, 0},
    };
    cPhysObject a;
    for (const tCase& c : cases)
    {
        cPhysJointContact contact;
        contact.SetBodies(&a, nullptr);
        contact.GetSurface() = {c.mode, c.mu, c.mu2, 0, 0, 0, 0, 0, 0, 0, 0};
        tPhysJointInfo info;
        contact.GetInfo(&info);
        EXPECT_EQ(info.m, c.rows) << c.mode << " " << c.mu << " " << c.mu2;
        EXPECT_EQ(info.nub, c.nub) << c.mode << " " << c.mu << " " << c.mu2;
    }
}

// A row multiplied by the velocities should equal the relative velocity of the two bodies at the
// contact point, measured along the direction stored in the row itself. That holds for the normal
// and for both friction rows, and with the normal reversed too.
TEST(RigidContact, RowsMeasureThePointVelocities)
{
    cDice dice(41);
    cPhysObject a, b;
    dice.PlaceBody(a);
    dice.PlaceBody(b);
    for (cPhysObject* body : {&a, &b})
    {
        body->SetLinearSpeed(dice.Vector(1));
        body->SetAngularSpeed(dice.Vector(1));
    }
    tPhysContactGeomParam geom{};
    const tVect3 point = 0.5f * (a.GetPosition() + b.GetPosition());
    std::memcpy(geom.pos, &point, 12);
    geom.normal[1] = 1.0f;
    geom.depth = 0.1f;
    geom.body1 = &a;
    geom.body2 = &b;
    for (bool reversed : {false, true})
    {
        cPhysJointContact contact;
        contact.SetGeomParam(geom);
        contact.SetBodies(&a, &b);
        if (reversed) contact.SetFlag(PHYS_JOINT_REVERSE);
        // The flags make the contact use its own error reduction of 0.4 and mixing of 0.003
        // instead of the 0.2 passed to Build and the default mixing.
        contact.GetSurface() = {PHYS_CONTACT_SOFT_ERP | PHYS_CONTACT_SOFT_CFM | PHYS_CONTACT_APPROX1,
                                0.7f,
                                0,
                                0,
                                0,
                                0.4f,
                                0.003f,
                                0,
                                0,
                                0,
                                0};
        tJointRows rows;
        rows.Build(contact, 50.0f, 0.2f);
        ASSERT_EQ(rows.info.m, 3);
        auto pointVelocity = [&](cPhysObject& body)
        {
            // The velocity of the body's material at the contact point: that of its centre plus
            // the spin crossed with the arm.
            return tVect3{body.m_vLinVel[0], body.m_vLinVel[1], body.m_vLinVel[2]} +
                   Cross(tVect3{body.m_vAngVel[0], body.m_vAngVel[1], body.m_vAngVel[2]},
                         point - body.GetPosition());
        };
        const tVect3 relative = pointVelocity(a) - pointVelocity(b);
        for (int r = 0; r < 3; ++r)
        {
            const tVect3 dir{rows.J1[8 * r], rows.J1[8 * r + 1], rows.J1[8 * r + 2]};
            EXPECT_NEAR(rows.Times(r, &a, &b), Dot(dir, relative), 1e-5f) << r;
        }
        EXPECT_EQ(rows.J1[1], reversed ? -1.0f : 1.0f);
        // Rate 50 times the contact's own 0.4 times the depth 0.1 gives 2.
        EXPECT_FLOAT_EQ(rows.c[0], 50.0f * 0.4f * 0.1f);
        EXPECT_EQ(rows.cfm[0], 0.003f);
        EXPECT_EQ(rows.lo[0], 0.0f);
        // Row 1 is limited by the coefficient 0.7 and names row 0, the normal, through findex. Row
        // 2 names no row, which is written as -1.
        EXPECT_EQ(rows.lo[1], -0.7f);
        EXPECT_EQ(rows.findex[1], 0);
        EXPECT_EQ(rows.findex[2], -1);
    }
}

TEST(RigidContact, BounceNeedsABounceVelocity)
{
    cPhysObject a;
    a.SetLinearSpeed({0, -5, 0});
    // Zero-initialising leaves the depth at 0, so no depth correction mixes into the right-hand
    // side and the bounce can be read off directly.
    tPhysContactGeomParam geom{};
    geom.normal[1] = 1.0f;
    geom.body1 = &a;
    for (float bounceVel : {0.0f, 1.0f})
    {
        cPhysJointContact contact;
        contact.SetGeomParam(geom);
        contact.SetBodies(&a, nullptr);
        contact.GetSurface() = {PHYS_CONTACT_BOUNCE, 0, 0, 0.5f, bounceVel, 0, 0, 0, 0, 0, 0};
        tJointRows rows;
        rows.Build(contact, 50.0f, 0.2f);
        // With a bounce velocity of 1, the approach at 5 is fast enough and returns half of it,
        // 2.5. A bounce velocity of 0 switches the bounce off instead of allowing it at any speed.
        EXPECT_FLOAT_EQ(rows.c[0], bounceVel > 0 ? 2.5f : 0.0f);
        // Against the static world only the first body's rows are written.
        for (float j : rows.J2)
            EXPECT_EQ(j, 0.0f);
    }
}
} // namespace
