// The two-bone limb solver over a table of goals, checked against the law of cosines written
// here: the end on the reachable goal, both bone lengths kept, the elbow on the hint's side, the
// frames along the bones; elbow limits, twists, and the goals that cannot be solved.
#include "quorblet/limb_solver.h"

#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float LIMB_TEST_TOLERANCE = 2e-3f; // the elbow radius comes from Newton steps to 0.1%
constexpr float LIMB_TEST_PI = 3.14159265f;

struct tLimbGoalCase
{
    const char* name;
    tVect3 shoulder;
    tVect3 goalDirection; // unit
    tVect3 hint;          // unit, across the goal direction
    float upper, lower;
    float distance; // of the goal from the shoulder
    float expected; // distance of the reachable goal
    int elbowSide;
};

// What the limb must look like: the end on the reachable goal along the goal direction, bones of
// their lengths, the shoulder angle of the law of cosines, the elbow on the hint's side.
void ExpectLimbReaches(const cLimbSolver& solver, const tLimbGoalCase& c)
{
    const tVect3 shoulder = solver.GetUpperTM().Row(3), elbow = solver.GetLowerTM().Row(3);
    const tVect3 end = solver.GetEndTM().Row(3);
    EXPECT_TRUE(test::Near(shoulder, c.shoulder, 0));
    EXPECT_TRUE(test::Near(end, c.shoulder + c.goalDirection * c.expected, 1e-5f));
    EXPECT_NEAR(VectLen(elbow - shoulder), c.upper, LIMB_TEST_TOLERANCE * c.upper);
    EXPECT_NEAR(VectLen(end - elbow), c.lower, LIMB_TEST_TOLERANCE * c.lower);

    const float r = c.expected, a = c.upper, b = c.lower;
    const float cosShoulder = (a * a + r * r - b * b) / (2 * a * r);
    EXPECT_NEAR((Unit(elbow - shoulder) | c.goalDirection), cosShoulder, LIMB_TEST_TOLERANCE);
    const float side = (elbow - shoulder) | (c.hint ^ c.goalDirection);
    if (std::fabs(cosShoulder) < 0.999f)
    {
        EXPECT_GT(c.elbowSide ? side : -side, 0.0f);
    }

    // Identity twists: X along the bone, Y the hint, Z their cross product.
    EXPECT_TRUE(test::Near(solver.GetUpperTM().Row(0), Unit(elbow - shoulder), LIMB_TEST_TOLERANCE));
    EXPECT_TRUE(test::Near(solver.GetLowerTM().Row(0), Unit(end - elbow), LIMB_TEST_TOLERANCE));
    for (const m4x4* frame : {&solver.GetUpperTM(), &solver.GetLowerTM()})
    {
        EXPECT_TRUE(test::Near(frame->Row(1), c.hint, 0));
        EXPECT_TRUE(test::Near(frame->Row(2), frame->Row(0) ^ c.hint, 1e-6f));
    }
}

cLimbSolver SolverFor(const tLimbGoalCase& c)
{
    cLimbSolver solver;
    solver.SetShoulder(c.shoulder);
    solver.SetGoal(c.shoulder + c.goalDirection * c.distance);
    solver.SetHint(c.hint);
    solver.SetLengths(c.upper, c.lower);
    solver.SetElbowSide(c.elbowSide);
    return solver;
}

const tVect3 kSlantedGoal = Unit(tVect3(1, 0, 1));
const tVect3 kSlantedHint = Unit(tVect3(-1, 0, 1));

TEST(LimbSolver, ReachesReachableGoalsAndTheNearestPointOfOthers)
{
    const tLimbGoalCase cases[] = {
        {"reachable", {0, 0, 0}, xAxis, yAxis, 0.3f, 0.25f, 0.4f, 0.4f, 1},
        {"reachable off the origin", {1, 2, 3}, kSlantedGoal, yAxis, 0.5f, 0.5f, 0.7f, 0.7f, 1},
        {"nearly straight", {0, 1, 0}, zAxis, xAxis, 0.3f, 0.25f, 0.549f, 0.549f, 1},
        {"nearly folded", {0, 0, 0}, yNegAxis, zAxis, 0.3f, 0.25f, 0.051f, 0.051f, 1},
        {"too far", {0, 0, 0}, xAxis, yAxis, 0.3f, 0.25f, 2.0f, 0.55f * 0.99999f, 1},
        {"exactly at full reach",
         {0, 0, 0},
         kSlantedGoal,
         kSlantedHint,
         0.3f,
         0.25f,
         0.55f,
         0.55f * 0.99999f,
         1},
        {"too close", {0, 0, 0}, xAxis, yAxis, 0.3f, 0.25f, 0.02f, 0.05f * 1.0001f, 1},
        {"elbow on the other side", {0, 0, 0}, xAxis, yAxis, 0.3f, 0.25f, 0.4f, 0.4f, 0},
        {"other side, off the origin", {-2, 0, 5}, kSlantedGoal, kSlantedHint, 0.4f, 0.6f, 0.5f, 0.5f, 0},
    };
    for (const tLimbGoalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cLimbSolver solver = SolverFor(c);
        EXPECT_EQ(solver.Solve(), 1);
        ExpectLimbReaches(solver, c);
    }
}

TEST(LimbSolver, TheOtherElbowSideMirrorsTheElbowThroughTheCircleCentre)
{
    tLimbGoalCase c{"", {0, 0, 0}, xAxis, yAxis, 0.3f, 0.25f, 0.4f, 0.4f, 1};
    cLimbSolver positive = SolverFor(c);
    positive.Solve();
    c.elbowSide = 0;
    cLimbSolver negative = SolverFor(c);
    negative.Solve();
    EXPECT_TRUE(test::Near(positive.GetElbowCentre(), negative.GetElbowCentre(), 0));
    EXPECT_TRUE(test::Near(positive.GetLowerTM().Row(3) + negative.GetLowerTM().Row(3),
                           positive.GetElbowCentre() * 2.0f, 1e-6f));
}

TEST(LimbSolver, TwistsTurnTheFramesAboutTheBones)
{
    const tLimbGoalCase c{"", {0, 0, 0}, xAxis, yAxis, 0.3f, 0.25f, 0.4f, 0.4f, 1};
    cLimbSolver solver = SolverFor(c);
    // Quarter turns about X: Y becomes the untwisted Z and Z the negated hint.
    const m3x3 quarter{1, 0, 0, 0, 0, 1, 0, -1, 0};
    solver.SetTwists(quarter, quarter);
    solver.Solve();
    for (const m4x4* frame : {&solver.GetUpperTM(), &solver.GetLowerTM()})
    {
        EXPECT_TRUE(test::Near(frame->Row(1), frame->Row(0) ^ c.hint, 1e-6f));
        EXPECT_TRUE(test::Near(frame->Row(2), -c.hint, 1e-6f));
    }
}

float ElbowAngle(const cLimbSolver& solver)
{
    return std::acos(-(solver.GetUpperTM().Row(0) | solver.GetLowerTM().Row(0)));
}

// Limits hold the elbow angle, keep the bone lengths and the elbow's side, and point the limb at
// the goal; within the limits nothing changes.
TEST(LimbSolver, ElbowLimitsBendTheLimbToTheLimitAndPointItAtTheGoal)
{
    struct tLimitCase
    {
        const char* name;
        float distance;
        float minimum, maximum;
        float expectedAngle;
        int elbowSide;
    };
    const tLimitCase cases[] = {
        {"too folded", 0.15f, 1.5f, 3.0f, 1.5f, 1},
        {"too straight", 0.54f, 0.5f, 2.0f, 2.0f, 1},
        {"too folded, other side", 0.15f, 1.5f, 3.0f, 1.5f, 0},
        {"too straight, other side", 0.54f, 0.5f, 2.0f, 2.0f, 0},
    };
    for (const tLimitCase& limit : cases)
    {
        SCOPED_TRACE(limit.name);
        const tLimbGoalCase c{"",    {1, 0, 0},      kSlantedGoal,   kSlantedHint,   0.3f,
                              0.25f, limit.distance, limit.distance, limit.elbowSide};
        cLimbSolver solver = SolverFor(c);
        solver.SetLimits(1, limit.minimum, limit.maximum);
        EXPECT_EQ(solver.Solve(), 1);
        const tVect3 shoulder = solver.GetUpperTM().Row(3), elbow = solver.GetLowerTM().Row(3);
        const tVect3 end = solver.GetEndTM().Row(3);
        EXPECT_NEAR(ElbowAngle(solver), limit.expectedAngle, 1e-4f);
        EXPECT_NEAR(VectLen(elbow - shoulder), c.upper, 1e-5f);
        EXPECT_NEAR(VectLen(end - elbow), c.lower, 1e-5f);
        EXPECT_TRUE(test::Near(Unit(end - shoulder), c.goalDirection, 1e-4f));
        const float side = (elbow - shoulder) | (c.hint ^ c.goalDirection);
        EXPECT_GT(c.elbowSide ? side : -side, 0.0f);
        // The elbow angle the law of cosines gives for the end's distance.
        const float reach = VectLen(end - shoulder);
        EXPECT_NEAR(std::cos(limit.expectedAngle),
                    (c.upper * c.upper + c.lower * c.lower - reach * reach) / (2 * c.upper * c.lower), 1e-4f);
    }

    const tLimbGoalCase inside{"", {0, 0, 0}, xAxis, yAxis, 0.3f, 0.25f, 0.4f, 0.4f, 1};
    cLimbSolver free = SolverFor(inside), limited = SolverFor(inside);
    limited.SetLimits(1, 0.1f, LIMB_TEST_PI);
    free.Solve();
    limited.Solve();
    EXPECT_TRUE(test::Near(free.GetUpperTM(), limited.GetUpperTM(), 0));
    EXPECT_TRUE(test::Near(free.GetLowerTM(), limited.GetLowerTM(), 0));
}

// A goal on the shoulder, a bone of no length, a goal that is no finite point or a hint that
// orients no elbow leave the transforms of the last solve.
TEST(LimbSolver, UnsolvableLimbsKeepTheLastTransforms)
{
    const tLimbGoalCase c{"", {0, 0, 0}, xAxis, yAxis, 0.3f, 0.25f, 0.4f, 0.4f, 1};
    struct tUnsolvable
    {
        const char* name;
        tVect3 goal;
        float upper, lower;
        tVect3 hint = yAxis;
    };
    const tUnsolvable cases[] = {
        {"goal on the shoulder", {0, 0, 0}, 0.3f, 0.25f},
        {"goal within 0.0001", {0.00005f, 0, 0}, 0.3f, 0.25f},
        {"no upper length", {0.2f, 0, 0}, 0.0f, 0.25f},
        {"no lower length", {0.2f, 0, 0}, 0.3f, 0.0f},
        {"goal no number", {NAN, 0, 0}, 0.3f, 0.25f},
        {"goal infinitely far", {INFINITY, 0, 0}, 0.3f, 0.25f},
        {"goal infinitely far across", {0.2f, 0, -INFINITY}, 0.3f, 0.25f},
        {"hint along the goal", {0, 0.4f, 0}, 0.3f, 0.25f},
        {"hint against the goal", {0.4f, 0, 0}, 0.3f, 0.25f, xNegAxis},
        {"no hint", {0.2f, 0, 0}, 0.3f, 0.25f, nullVect},
        {"hint no number", {0.2f, 0, 0}, 0.3f, 0.25f, {0, NAN, 0}},
        {"hint twice too long", {0.2f, 0, 0}, 0.3f, 0.25f, {0, 2, 0}},
    };
    for (const tUnsolvable& unsolvable : cases)
    {
        SCOPED_TRACE(unsolvable.name);
        cLimbSolver solver = SolverFor(c);
        ASSERT_EQ(solver.Solve(), 1);
        const cLimbSolver solved = solver;
        solver.SetGoal(unsolvable.goal);
        solver.SetLengths(unsolvable.upper, unsolvable.lower);
        solver.SetHint(unsolvable.hint);
        EXPECT_EQ(solver.Solve(), 0);
        EXPECT_TRUE(test::Near(solver.GetUpperTM(), solved.GetUpperTM(), 0));
        EXPECT_TRUE(test::Near(solver.GetLowerTM(), solved.GetLowerTM(), 0));
        EXPECT_TRUE(test::Near(solver.GetEndTM(), solved.GetEndTM(), 0));
    }
}
} // namespace
