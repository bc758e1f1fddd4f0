// Values that would turn the rigid world's numbers non-finite are refused or ignored, and a world
// that has been given them keeps stepping with finite state.
#include "rigid/rigid_fixtures.h"

#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_joint_linear.h"
#include "quorblet/phys_world.h"

#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
using namespace PHYSICS;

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
            rigid_test::Place(*bodies[i], {float(i), 1, 0}, kIdentityRotation.data());
        }
        hinge = static_cast<cPhysJointHinge*>(world.CreatePhysJoint(PHYS_JOINT_HINGE, 1));
        hinge->SetBodies(bodies[0], nullptr);
        hinge->SetAnchor({-0.5f, 1, 0});
        hinge->SetAxis({0, 0, 1});
        hinge->SetLimitParam(PHYS_PARAM_FMAX, 10.0f);
        hinge->SetLimitParam(PHYS_PARAM_VEL, 1.0f);
        slider = static_cast<cPhysJointLinear*>(world.CreatePhysJoint(PHYS_JOINT_LINEAR, 1));
        slider->SetBodies(bodies[1], nullptr);
    }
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
        scene.world.Update(0.03f);
        EXPECT_TRUE(BodiesFinite(scene.world)) << c.name;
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
    EXPECT_EQ(info.m, 5);
    scene.world.Update(0.03f);
    EXPECT_TRUE(BodiesFinite(scene.world));
}
} // namespace
