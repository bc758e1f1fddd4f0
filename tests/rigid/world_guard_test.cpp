// Values that would turn the rigid world's numbers non-finite are refused or ignored, and a world
// that has been given them keeps stepping with finite state.
#include "rigid/rigid_fixtures.h"

#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_joint_linear.h"
#include "quorblet/phys_world.h"
#include "support/test_support.h"

#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
using namespace PHYSICS;

// Feeds non-finite or degenerate numbers to small jointed scenes through world settings, joint
// limits, step lengths, body setters and direct writes, then steps them and checks the bodies'
// state. Each case builds its own scene, so one bad value cannot carry over into the next. Where a
// value must be refused, the test also demands that it changed nothing: against known start values
// for step lengths, against an untouched twin scene for body setters. Where it gets past the
// setters, the step must contain it and the bodies must go on moving.
constexpr float kQuietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::array<float, 4> kIdentityRotation = {1, 0, 0, 0};

bool IsFinite(const float* v, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

bool BodiesFinite(const cPhysWorld& world)
{
    // The quaternion is checked along with position and velocities, since a broken rotation can
    // sit beside a finite position.
    for (const cPhysObject* body = world.GetFirstBody(); body; body = body->GetNext())
        if (!IsFinite(body->m_vPos, 3) || !IsFinite(body->m_vLinVel, 3) || !IsFinite(body->m_vAngVel, 3) ||
            !IsFinite(body->m_qRotation, 4))
            return false;
    return true;
}

// A pendulum on a powered hinge, a body on a slider and a free body.
struct tGuardScene
{
    tGuardScene()
    {
        for (int i = 0; i < 3; ++i)
        {
            bodies[i] = world.CreatePhysBody(PHYS_BODY_RIGID, 1);
            // The bodies stand at x = 0, 1 and 2, all at y = 1; the refused-step test relies on
            // body 2 starting at exactly (2, 1).
            rigid_test::Place(*bodies[i], {float(i), 1, 0}, kIdentityRotation.data());
        }
        hinge = static_cast<cPhysJointHinge*>(world.CreatePhysJoint(PHYS_JOINT_HINGE, 1));
        hinge->SetBodies(bodies[0], nullptr);
        // The anchor lies half a unit beside the body's centre, so gravity has a lever about the z
        // axis and works on the hinge together with the motor.
        hinge->SetAnchor({-0.5f, 1, 0});
        hinge->SetAxis({0, 0, 1});
        hinge->SetLimitParam(PHYS_PARAM_FMAX, 10.0f);
        hinge->SetLimitParam(PHYS_PARAM_VEL, 1.0f);
        // The slider is deliberately left without an axis: the first hostile case and the slider
        // test both start from that state.
        slider = static_cast<cPhysJointLinear*>(world.CreatePhysJoint(PHYS_JOINT_LINEAR, 1));
        slider->SetBodies(bodies[1], nullptr);
    }
    // The scene's raw pointers are dead after Clear, which deletes the world's joints; nothing may
    // use them once the scene is gone.
    ~tGuardScene() { world.Clear(); }

    cPhysWorld world;
    cPhysObject* bodies[3];
    cPhysJointHinge* hinge;
    cPhysJointLinear* slider;
};

TEST(RigidWorldGuards, HostileSettingsLeaveTheWorldFinite)
{
    const struct
    {
        const char* name;
        std::function<void(tGuardScene&)> apply;
        // A bad step length is passed to Update rather than set on the scene, so those cases have
        // an empty apply.
        float dt;
    } cases[] = {
        {"slider stepped before SetAxis", [](tGuardScene&) {}, 0.03f},
        {"CFM NaN", [](tGuardScene& s) { s.world.SetCFM(kQuietNaN); }, 0.03f},
        {"CFM infinite", [](tGuardScene& s) { s.world.SetCFM(kInf); }, 0.03f},
        {"ERP NaN", [](tGuardScene& s) { s.world.SetERP(kQuietNaN); }, 0.03f},
        {"ERP infinite", [](tGuardScene& s) { s.world.SetERP(kInf); }, 0.03f},
        {"motor velocity NaN", [](tGuardScene& s) { s.hinge->SetLimitParam(PHYS_PARAM_VEL, kQuietNaN); },
         0.03f},
        {"motor velocity infinite", [](tGuardScene& s) { s.hinge->SetLimitParam(PHYS_PARAM_VEL, kInf); },
         0.03f},
        {"stop ERP NaN", [](tGuardScene& s) { s.hinge->SetLimitParam(PHYS_PARAM_STOP_ERP, kQuietNaN); },
         0.03f},
        {"step of 0", [](tGuardScene&) {}, 0.0f},
        {"step NaN", [](tGuardScene&) {}, kQuietNaN},
        {"step infinite", [](tGuardScene&) {}, kInf},
    };
    for (const auto& c : cases)
    {
        tGuardScene scene;
        c.apply(scene);
        for (int i = 0; i < 50; ++i)
            scene.world.Update(c.dt);
        // One ordinary step follows the 50, because a world that merely ignored bad step lengths
        // would pass without ever integrating; this shows that it still can.
        scene.world.Update(0.03f);
        EXPECT_TRUE(BodiesFinite(scene.world)) << c.name;
        // The settings are read back too: a NaN kept in the world could stay hidden while the
        // bodies still look finite.
        EXPECT_TRUE(std::isfinite(scene.world.GetCFM()) && std::isfinite(scene.world.GetERP())) << c.name;
    }
}

TEST(RigidWorldGuards, RefusedStepsLeaveTheStateAlone)
{
    for (const float dt : {0.0f, -0.03f, kQuietNaN, -kInf})
    {
        tGuardScene scene;
        scene.bodies[2]->SetLinearSpeed({1, 2, 3});
        scene.world.Update(dt);
        // The comparisons are exact, as a refused step must not integrate at all. A normal 0.03
        // step would move x from 2 to about 2.03 and cut the upward speed from 2 to about 1.71.
        EXPECT_EQ(scene.bodies[2]->m_vPos[0], 2.0f) << dt;
        EXPECT_EQ(scene.bodies[2]->m_vPos[1], 1.0f) << dt;
        EXPECT_EQ(scene.bodies[2]->m_vLinVel[1], 2.0f) << dt;
    }
}

TEST(RigidWorldGuards, ASliderWithoutAnAxisAddsNoRowsUntilItGetsOne)
{
    tGuardScene scene;
    tPhysJointInfo info{};
    scene.slider->GetInfo(&info);
    EXPECT_EQ(info.m, 0);
    scene.slider->SetAxis({0, 0, 0}); // a zero direction still gives a defined axis
    scene.slider->GetInfo(&info);
    // A slider leaves one of the six relative degrees of freedom open, hence five rows.
    EXPECT_EQ(info.m, 5);
    scene.world.Update(0.03f);
    EXPECT_TRUE(BodiesFinite(scene.world));
}

// Two bodies hanging on ball joints, one below the other: what the first is given must not reach
// the second.
struct tJoinedPair
{
    tJoinedPair()
    {
        for (int i = 0; i < 2; ++i)
        {
            bodies[i] = world.CreatePhysBody(PHYS_BODY_RIGID, 1);
            rigid_test::Place(*bodies[i], {0.3f, 1.0f - float(i), 0}, kIdentityRotation.data());
            auto* ball = static_cast<cPhysJointBS*>(world.CreatePhysJoint(PHYS_JOINT_BS, 1));
            // Body 0 hangs from the world and body 1 from body 0, with the anchors at y = 1.5 and
            // 0.5, so a bad value in body 0 has a direct path to body 1 through the second joint.
            ball->SetBodies(bodies[i], i ? bodies[0] : nullptr);
            ball->SetAnchor({0, 1.5f - float(i), 0});
        }
        // The starting speed makes a refused setter that zeroes or resets the body show up as a
        // different path from the reference.
        bodies[0]->SetLinearSpeed({1, 0, 0});
    }
    ~tJoinedPair() { world.Clear(); }

    cPhysWorld world;
    cPhysObject* bodies[2];
};

TEST(RigidWorldGuards, NonFiniteBodyValuesNeverReachTheNeighbours)
{
    const m3x3 nanOrientation(kQuietNaN, 0, 0, 0, 1, 0, 0, 0, 1);
    const float bad[3] = {0, kInf, 0}, good[3] = {0, 1, 0};
    // Pairing a good vector with a bad one tests each argument alone: a bad point with a good
    // force, then a bad force with a good point.
    const float badQuat[4] = {kQuietNaN, 0, 0, 0};
    const struct
    {
        const char* name;
        std::function<void(cPhysObject&)> apply;
        bool refused; // by the setter, else contained by the step
    } cases[] = {
        {"position",
         [](cPhysObject& b) {
             b.SetPosition({kQuietNaN, 0, 0});
         },
         true},
        {"orientation", [&](cPhysObject& b) { b.SetOrientation(nanOrientation); }, true},
        {"rotation", [&](cPhysObject& b) { b.SetRotation(badQuat); }, true},
        {"linear speed",
         [](cPhysObject& b) {
             b.SetLinearSpeed({0, -kInf, 0});
         },
         true},
        {"angular speed",
         [](cPhysObject& b) {
             b.SetAngularSpeed({kQuietNaN, 0, 0});
         },
         true},
        {"force", [&](cPhysObject& b) { b.AddForce(bad); }, true},
        {"force at a point", [&](cPhysObject& b) { b.AddForceAtPos(good, bad); }, true},
        {"relative force", [&](cPhysObject& b) { b.AddForceRelAtPosRel(bad, good); }, true},
        {"torque", [&](cPhysObject& b) { b.AddTorque(bad); }, true},
        {"relative torque", [&](cPhysObject& b) { b.AddTorqueRel(bad); }, true},
        {"position written directly", [](cPhysObject& b) { b.m_vPos[1] = kQuietNaN; }, false},
        {"speed written directly", [](cPhysObject& b) { b.m_vAngVel[2] = kInf; }, false},
        {"force too large to integrate",
         [](cPhysObject& b)
         {
             // Each 3e38 is finite by itself, below the float maximum of about 3.4e38, but two of
             // them sum to 6e38, which overflows. Checking single arguments cannot catch this, so
             // the step has to.
             const float huge[3] = {3e38f, 3e38f, 0};
             for (int i = 0; i < 4; ++i)
                 b.AddForce(huge);
         },
         false},
    };
    tJoinedPair reference;
    for (int i = 0; i < 5; ++i)
        reference.world.Update(0.03f);
    for (const auto& c : cases)
    {
        tJoinedPair scene;
        // The capture must exist before apply runs, since a setter reports its refusal at once,
        // while the step reports a bad state only during Update.
        test::LogCapture log;
        c.apply(*scene.bodies[0]);
        for (int i = 0; i < 5; ++i)
            scene.world.Update(0.03f);
        EXPECT_NE(log.Text().find(c.refused ? "not finite; refused" : "state not finite; put back at rest"),
                  std::string::npos)
            << c.name << ": " << log.Text();
        EXPECT_TRUE(BodiesFinite(scene.world)) << c.name;
        if (c.refused)
        {
            // Nothing changed: the scene moves as if nothing had been given.
            for (int b = 0; b < 2; ++b)
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(scene.bodies[b]->m_vPos[k], reference.bodies[b]->m_vPos[k]) << c.name;
            continue;
        }
        // The bodies went back to finite places near where they hung, and swing on.
        for (cPhysObject* body : scene.bodies)
            EXPECT_LT(std::fabs(body->m_vPos[1]), 3.0f) << c.name;
        // Twenty more steps show that the recovery lasts and no bad value lingers in the joints or
        // forces to surface later.
        for (int i = 0; i < 20; ++i)
            scene.world.Update(0.03f);
        EXPECT_TRUE(BodiesFinite(scene.world)) << c.name;
    }
}
} // namespace
