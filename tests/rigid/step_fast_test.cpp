// The fast step's guards: three-row systems that cannot be solved give no impulse instead of
// non-finite ones, joints with more rows than the step solves are left out with a rate-limited
// message and counted, and a joint solve needs only the bodies' inverse inertias.
#include "rigid/rigid_fixtures.h"

#include "physics/rigid/step_fast.h"
#include "quorblet/phys_joint_ang_mot.h"
#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_world.h"
#include "support/test_support.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace
{
using namespace PHYSICS;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kIdentity[4] = {1, 0, 0, 0};

bool BodyFinite(const cPhysObject& body)
{
    for (const float* v : {body.m_vPos, body.m_vLinVel, body.m_vAngVel})
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(v[i])) return false;
    return true;
}

struct tCofactorCase
{
    const char* what;
    float upper[6]; // a00 a01 a02 a11 a12 a22
    float diagonal[3];
    bool solvable;
};

TEST(FastStepCofactors, SolvesRegularSystemsAndRefusesSingularOnes)
{
    const tCofactorCase cases[] = {
        {"regular", {4, 1, 0.5f, 3, 0.25f, 2}, {0.1f, 0.1f, 0.1f}, true},
        {"diagonal gain makes it regular", {1, 1, 0, 1, 0, 1}, {0.5f, 0, 0}, true},
        {"two equal rows", {1, 1, 0, 1, 0, 1}, {0, 0, 0}, false},
        {"rank one", {1, 2, 3, 4, 6, 9}, {0, 0, 0}, false},
        {"zero", {0, 0, 0, 0, 0, 0}, {0, 0, 0}, false},
        {"not a number", {kNaN, 0, 0, 1, 0, 1}, {0, 0, 0}, false},
        {"determinant overflows", {1e20f, 0, 0, 1e20f, 0, 1e20f}, {0, 0, 0}, false},
        {"determinant underflows", {1e-20f, 0, 0, 1e-20f, 0, 1e-20f}, {0, 0, 0}, false},
    };
    const float b[3] = {1, -2, 0.5f};
    for (const tCofactorCase& c : cases)
    {
        float x[3] = {7, 7, 7};
        EXPECT_EQ(SolveByCofactors(c.upper, c.diagonal, b, x), c.solvable) << c.what;
        if (!c.solvable)
        {
            for (float v : x)
                EXPECT_EQ(v, 0.0f) << c.what;
            continue;
        }
        // A x gives b back.
        const float* u = c.upper;
        const float A[3][3] = {{u[0] + c.diagonal[0], u[1], u[2]},
                               {u[1], u[3] + c.diagonal[1], u[4]},
                               {u[2], u[4], u[5] + c.diagonal[2]}};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(A[i][0] * x[0] + A[i][1] * x[1] + A[i][2] * x[2], b[i], 1e-5f) << c.what;
    }
}

// An angular motor driving the same axis twice (and a third one) with no constraint softness: its
// three rows make a singular system. The joint gives no impulse; the body stays finite.
TEST(FastStepCofactors, SingularJointLeavesTheWorldFinite)
{
    cPhysWorld world;
    world.SetCFM(0.0f);
    cPhysObject* body = world.CreatePhysBody(PHYS_BODY_RIGID, 1);
    rigid_test::Place(*body, {0, 1, 0}, kIdentity);
    body->SetAngularSpeed({0.5f, 0.25f, 0.0f});
    auto* motor = static_cast<cPhysJointAngMot*>(world.CreatePhysJoint(PHYS_JOINT_ANGMOT, 1));
    motor->SetBodies(body, nullptr);
    motor->SetNumAxes(3);
    motor->SetAxis(0, 0, 1, 0, 0);
    motor->SetAxis(1, 0, 1, 0, 0);
    motor->SetAxis(2, 0, 0, 0, 1);
    for (int axis = 0; axis < 3; ++axis)
    {
        motor->SetLimitParam(0x100 * axis + PHYS_PARAM_FMAX, 5.0f);
        motor->SetLimitParam(0x100 * axis + PHYS_PARAM_VEL, 1.0f);
    }
    for (int step = 0; step < 5; ++step)
        world.Update(0.03f);
    EXPECT_TRUE(BodyFinite(*body));
    // Gravity still acts: the body fell freely.
    EXPECT_NEAR(body->m_vLinVel[1], -9.81f * 0.15f, 1e-3f);
    world.Clear();
}

// A joint kind reporting more rows than the step solves.
class cOversizedJoint : public cPhysJoint
{
public:
    void GetInfo(tPhysJointInfo* info) override { *info = {kFastStepMaxRows + 1, kFastStepMaxRows + 1}; }
    void GetExtInfo(tPhysJointInfoExt*) override
    {
        ADD_FAILURE() << "rows of a joint left out were asked for";
    }
};

int PowersOfTwoIn(int after, int upTo)
{
    int count = 0;
    for (int p = 1; p > 0 && p <= upTo; p *= 2)
        if (p > after) ++count;
    return count;
}

int Occurrences(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(FastStepRows, JointWithTooManyRowsIsLeftOutCountedAndReportedSparingly)
{
    cPhysWorld world;
    cPhysObject* body = world.CreatePhysBody(PHYS_BODY_RIGID, 1);
    rigid_test::Place(*body, {0, 0, 0}, kIdentity);
    // A ball joint holds the body where it is; the oversized one must not stop it acting.
    auto* ball = static_cast<cPhysJointBS*>(world.CreatePhysJoint(PHYS_JOINT_BS, 1));
    ball->SetBodies(body, nullptr);
    ball->SetAnchor({0, 0.5f, 0});
    auto* oversized = new cOversizedJoint; // the world deletes it in Clear
    world.AddJoint(oversized);
    oversized->SetBodies(body, nullptr);

    constexpr int kSteps = 40;
    const int before = FastStepOversizedJoints();
    test::LogCapture log;
    for (int step = 0; step < kSteps; ++step)
        world.Update(0.03f);
    const int after = FastStepOversizedJoints();

    EXPECT_EQ(after - before, kSteps);
    EXPECT_EQ(oversized->m_nStepIndex, -1);
    EXPECT_EQ(Occurrences(log.Text(), "reports 7 rows"), PowersOfTwoIn(before, after));
    EXPECT_NEAR(body->m_vPos[1], 0.0f, 0.01f);
    world.Clear();
}

// The step's joint solve exposed, with no world inertia pair.
struct tSolveProbe : cPhysWorld
{
    using cPhysWorld::InternalStep;
};

// A body hanging at rest from a ball joint at its top: one solve cancels the gravity force, with
// its inverse inertia as a tensor and, for this cube, as the scalar of an isotropic one.
TEST(FastStepRows, JointSolveNeedsOnlyInverseInertias)
{
    tSolveProbe world;
    cPhysObject* body = world.CreatePhysBody(PHYS_BODY_RIGID, 1);
    rigid_test::Place(*body, {0, 0, 0}, kIdentity);
    ASSERT_EQ(body->m_mInvInertia[0], body->m_mInvInertia[5]);
    cPhysJointBS ball;
    ball.SetBodies(body, nullptr);
    ball.SetAnchor({0, 0.5f, 0});

    rigid_test::tJointRows rows;
    rows.Build(ball, 1.0f / 0.03f, 0.2f);
    for (float& cfm : rows.cfm)
        cfm = 0.0f; // no softness: the whole of gravity is held
    tPhysJointInfoExt ext{1.0f / 0.03f, 0.2f,     rows.J1, rows.J1 + 4, rows.J2,    rows.J2 + 4, 8,
                          rows.c,       rows.cfm, rows.lo, rows.hi,     rows.findex};
    cPhysObject* bodies[2] = {body, nullptr};
    const float* invInertia[2] = {body->m_mInvInertia, nullptr};
    for (const float scalar : {0.0f, body->m_mInvInertia[0]})
    {
        std::fill(body->m_vForce, body->m_vForce + 4, 0.0f);
        std::fill(body->m_vTorque, body->m_vTorque + 4, 0.0f);
        body->m_vForce[1] = -9.81f;
        const float isotropic[2] = {scalar, 0.0f};
        world.InternalStep(bodies, invInertia, isotropic, &ball, rows.info, ext, 0.003f);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(body->m_vForce[i], 0.0f, 1e-3f) << i << ", scalar " << scalar;
            EXPECT_NEAR(body->m_vTorque[i], 0.0f, 1e-3f) << i << ", scalar " << scalar;
        }
    }
    ball.RemoveReferences();
    world.Clear();
}
} // namespace
