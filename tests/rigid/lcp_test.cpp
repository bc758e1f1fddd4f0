// The exact step's LCP solver: the complementarity conditions hold on random bounded problems.
#include "rigid/rigid_fixtures.h"

#include "quorblet/phys_world.h"

#include <vector>

namespace
{
using namespace PHYSICS;

// Exposes SolveLCP so the tests can hand it arrays they build themselves, without bodies, joints
// or a time step.
class cLcpWorld : public cPhysWorld
{
public:
    using cPhysWorld::SolveLCP;
};

// One problem in the form SolveLCP takes: find x within [lo, hi] such that w = A x - b is
// complementary to the bounds. A is row-major with stride s, not n; for n = 5 the stride is 8.
struct tProblem
{
    int n, s, nub;
    std::vector<float> A, b, lo, hi, x, w;
    std::vector<int> findex;

    tProblem(rigid_test::cDice& dice, int size, int unbounded)
        : n(size), s(PadRows(size)), nub(unbounded), A(size * PadRows(size), 0.0f), b(size), lo(size),
          hi(size), x(size), w(size), findex(size, -1)
    {
        std::vector<float> B(n * n);
        for (float& v : B)
            v = dice.Uniform(-1, 1);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
            {
                // B times its transpose plus 0.5 on the diagonal is symmetric with no eigenvalue
                // below 0.5, so A is positive definite and the solution is unique.
                float sum = i == j ? 0.5f : 0.0f;
                for (int k = 0; k < n; ++k)
                    sum += B[i * n + k] * B[j * n + k];
                A[i * s + j] = sum;
            }
        for (int i = 0; i < n; ++i)
        {
            b[i] = dice.Uniform(-3, 3);
            // nub counts leading unbounded rows, but later rows can be unbounded too. With nub =
            // 1, row 0 is free, row 1 gets [0, inf), row 2 gets [-0.5, 0.5] and row 3 is free
            // again.
            const int kind = i < nub ? 0 : (i % 3);
            lo[i] = kind == 0 ? -PHYS_INFINITY : kind == 1 ? 0.0f : -0.5f;
            hi[i] = kind == 0 ? PHYS_INFINITY : kind == 1 ? PHYS_INFINITY : 0.5f;
        }
    }

    float Residual(int i) const
    {
        float sum = -b[i];
        for (int j = 0; j < n; ++j)
            sum += A[i * s + j] * x[j];
        return sum;
    }
};

// Checked against the bounds the solver leaves in lo and hi: friction rows get theirs from their
// normal rows' multipliers when it reaches them.
void ExpectComplementarity(const tProblem& p)
{
    const float tol = 2e-3f;
    const std::vector<float>&lo = p.lo, &hi = p.hi;
    for (int i = 0; i < p.n; ++i)
    {
        SCOPED_TRACE(i);
        const float x = p.x[i], w = p.Residual(i);
        EXPECT_NEAR(w, p.w[i], tol);
        EXPECT_GE(x, lo[i] - tol);
        EXPECT_LE(x, hi[i] + tol);
        // Equal bounds come first because such an x sits on both at once and w may then have
        // either sign. Otherwise w may only push against the bound x rests on, and is zero in
        // between.
        if (lo[i] == hi[i])
            EXPECT_EQ(x, lo[i]);
        else if (std::fabs(x - lo[i]) <= tol)
            EXPECT_GE(w, -tol);
        else if (std::fabs(x - hi[i]) <= tol)
            EXPECT_LE(w, tol);
        else
            EXPECT_NEAR(w, 0.0f, tol);
    }
}

TEST(RigidLcp, RandomBoxBoundedProblems)
{
    rigid_test::cDice dice(201);
    cLcpWorld world;
    for (int trial = 0; trial < 30; ++trial)
    {
        SCOPED_TRACE(trial);
        // Sizes run from 2 to 13. nub is at most 2, so it never exceeds n.
        const int n = 2 + trial % 12;
        tProblem p(dice, n, trial % 3);
        world.SolveLCP(p.n, p.A.data(), p.x.data(), p.b.data(), p.w.data(), p.nub, p.lo.data(), p.hi.data(),
                       p.findex.data());
        ExpectComplementarity(p);
    }
}

TEST(RigidLcp, UnboundedSystemIsAPlainSolve)
{
    rigid_test::cDice dice(202);
    cLcpWorld world;
    tProblem p(dice, 6, 6);
    // Copied before the solve so that the residual is measured against the untouched A and b.
    const tProblem original = p;
    world.SolveLCP(p.n, p.A.data(), p.x.data(), p.b.data(), p.w.data(), p.nub, p.lo.data(), p.hi.data(),
                   p.findex.data());
    tProblem check = original;
    check.x = p.x;
    for (int i = 0; i < p.n; ++i)
    {
        EXPECT_NEAR(check.Residual(i), 0.0f, 1e-4f);
        EXPECT_EQ(p.w[i], 0.0f);
    }
}

TEST(RigidLcp, FrictionRowsFollowTheirNormalRows)
{
    // Two contacts, each a normal row [0, inf) and a friction row bounded by 0.5 x normal. The
    // first is pushed apart (its normal force is 0), so its friction is 0 too.
    rigid_test::cDice dice(203);
    cLcpWorld world;
    tProblem p(dice, 4, 0);
    // Only the random A is kept. Rows 0 and 1 are the normals and rows 2 and 3 their friction. On
    // entry a friction row's hi is the coefficient 0.5; the solver replaces it with 0.5 times
    // x[findex] and lo with its negative.
    p.lo = {0, 0, -PHYS_INFINITY, -PHYS_INFINITY};
    p.hi = {PHYS_INFINITY, PHYS_INFINITY, 0.5f, 0.5f};
    p.findex = {-1, -1, 0, 1};
    p.b = {-5.0f, 4.0f, 3.0f, 3.0f};
    world.SolveLCP(p.n, p.A.data(), p.x.data(), p.b.data(), p.w.data(), p.nub, p.lo.data(), p.hi.data(),
                   p.findex.data());
    EXPECT_EQ(p.x[0], 0.0f);
    EXPECT_EQ(p.lo[2], 0.0f);
    EXPECT_EQ(p.hi[2], 0.0f);
    EXPECT_EQ(p.x[2], 0.0f);
    EXPECT_GT(p.x[1], 0.0f);
    EXPECT_GT(p.hi[3], 0.0f);
    EXPECT_EQ(p.lo[3], -p.hi[3]);
    ExpectComplementarity(p);
}
} // namespace
