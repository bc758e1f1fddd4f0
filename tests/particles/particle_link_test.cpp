// Particle links: springs, plane, distance, range and direction links, and the link factory.
#include "particle_fixture.h"

#include "quorblet/phys_link.h"
#include "quorblet/phys_mov.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace particle_test;

namespace
{
// A solver holding two moving particles joined by one link of the given kind.
struct LinkedPair
{
    // Adds both particles to the solver first, then places them and joins them, so a test can call
    // Apply on the link directly or run whole steps. The struct itself never deletes the
    // particles.
    explicit LinkedPair(uint32_t kind, const tVect3& a, const tVect3& b)
    {
        first = new cPhysMov;
        second = new cPhysMov;
        for (cPhysMov* particle : {first, second})
        {
            // A factor of 1 carries the whole displacement into the next step, so the links alone
            // can slow the pair.
            particle->SetAirFriction(1.0f);
            solver.AddModel(particle);
        }
        Place(first, a);
        Place(second, b);
        link = solver.GetLink(solver.AddLink(kind));
        link->SetModels(first, second);
    }
    // Sets the last position as well, because the solver reads speed from the difference of the
    // two; setting only the position would start the particle with a jolt.
    static void Place(cPhysBase* particle, const tVect3& at)
    {
        particle->SetPosition(at);
        particle->SetLastPos(at);
    }
    // What a slot means depends on the kind of link: a spring reads 0 as stiffness, 1 as damping
    // and 4 as rest length, while a range link reads 2 and 3 as its lower and upper bound.
    void SetParam(int slot, float value) { link->GetParams()[slot] = value; }
    float Distance() const { return VectLen(second->GetPosition() - first->GetPosition()); }

    // Declared before the solver, so gravity is already zero when the constructor body makes the
    // particles, and it is restored only after the solver is gone.
    GravityScope gravity{0.0f};
    StepSolver solver;
    cPhysMov* first;
    cPhysMov* second;
    cPhysBaseLink* link;
};

TEST(SpringLink, AtRestLengthNothingMoves)
{
    // The distance 2 equals the rest length in slot 4, so the extension is exactly 0 and the
    // positions can be compared without a tolerance even after 100 steps.
    LinkedPair pair(PHYS_LINK_SPRING, tVect3(0, 0, 0), tVect3(0, 2, 0));
    pair.SetParam(0, 100.0f);
    pair.SetParam(1, 1.0f);
    pair.SetParam(4, 2.0f);
    for (int n = 0; n < 100; ++n)
        pair.solver.Step();
    EXPECT_EQ(pair.first->GetPosition(), tVect3(0, 0, 0));
    EXPECT_EQ(pair.second->GetPosition(), tVect3(0, 2, 0));
}

TEST(SpringLink, AStretchedSpringPullsBothEndsWithHalfItsForce)
{
    // The extension is 3 - 1 = 2, so the full spring force is 10 * 2 = 20 and each end receives
    // 10, pointing toward the other.
    LinkedPair pair(PHYS_LINK_SPRING, tVect3(0, 0, 0), tVect3(3, 0, 0));
    pair.SetParam(0, 10.0f);
    pair.SetParam(4, 1.0f);
    // Apply is called without a step because ComputeForces would empty the instant forces before
    // they could be read.
    pair.link->Apply();
    EXPECT_TRUE(test::Near(pair.first->GetInstForce(0).force, tVect3(10, 0, 0)));
    EXPECT_TRUE(test::Near(pair.second->GetInstForce(0).force, tVect3(-10, 0, 0)));
}

// Each end gets half of k x, so the separation x obeys x'' = -(k / m) x.
TEST(SpringLink, OscillatesWithThePeriodOfItsStiffnessAndMasses)
{
    // The expected period is 2 pi sqrt(2 / 50), about 1.257 s. The 600 steps cover 6 s, enough for
    // the three crossings demanded below.
    const float stiffness = 50.0f, mass = 2.0f;
    LinkedPair pair(PHYS_LINK_SPRING, tVect3(0, 0, 0), tVect3(1.2f, 0, 0));
    pair.first->SetMass(mass);
    pair.second->SetMass(mass);
    pair.SetParam(0, stiffness);
    pair.SetParam(4, 1.0f);

    std::vector<double> upCrossings;
    // Starts at +0.2, the largest extension, so the first crossing counted comes after the spring
    // has swung through its compressed half.
    float last = pair.Distance() - 1.0f;
    for (int n = 1; n <= 600; ++n)
    {
        pair.solver.Step();
        const float extension = pair.Distance() - 1.0f;
        // Only changes from negative to non-negative count, which gives one entry per period. The
        // time is that of the step's end, so it can be late by up to one step.
        if (last < 0.0f && extension >= 0.0f) upCrossings.push_back(n * kStep);
        last = extension;
    }
    ASSERT_GE(upCrossings.size(), 3u);
    // N crossings enclose N - 1 periods. Averaging from first to last spreads the one-step timing
    // error over all of them.
    const double period = (upCrossings.back() - upCrossings.front()) / (upCrossings.size() - 1);
    EXPECT_NEAR(period, 2.0 * std::numbers::pi * std::sqrt(mass / stiffness), 0.02);
    // Undamped, the spring keeps swinging; the centre between the ends stays put.
    EXPECT_GT(std::fabs(last), 0.0f);
    // Equal and opposite forces on equal masses leave the centre at its start, (0 + 1.2) / 2 =
    // 0.6.
    EXPECT_NEAR((pair.first->GetPosition().x + pair.second->GetPosition().x) / 2, 0.6f, 1e-3f);
}

TEST(SpringLink, DampingTakesTheSwingOut)
{
    LinkedPair pair(PHYS_LINK_SPRING, tVect3(0, 0, 0), tVect3(1.2f, 0, 0));
    pair.SetParam(0, 50.0f);
    pair.SetParam(1, 2.0f);
    pair.SetParam(4, 1.0f);
    for (int n = 0; n < 1000; ++n)
        pair.solver.Step();
    EXPECT_NEAR(pair.Distance(), 1.0f, 1e-3f);
}

TEST(DistanceLink, MovesTheModelsByTheirInverseMasses)
{
    // The excess 3 - 1 = 2 is shared by inverse mass. For masses 1 and 3 the weights are 1 and
    // 1/3, so the first end moves 1.5 and the second 0.5. Mass 0 counts as weight 0, which leaves
    // the whole 2 to the other end; with two such ends the weights sum to 0 and both must stay.
    const struct
    {
        float mass1, mass2;
        tVect3 expect1, expect2;
    } cases[] = {
        {1, 1, tVect3(1, 0, 0), tVect3(2, 0, 0)},
        {1, 3, tVect3(1.5f, 0, 0), tVect3(2.5f, 0, 0)},
        {0, 1, tVect3(0, 0, 0), tVect3(1, 0, 0)}, // a massless end stays put
        {0, 0, tVect3(0, 0, 0), tVect3(3, 0, 0)}, // nothing can move
    };
    for (const auto& c : cases)
    {
        LinkedPair pair(PHYS_LINK_DISTANCE, tVect3(0, 0, 0), tVect3(3, 0, 0));
        pair.first->SetMass(c.mass1);
        pair.second->SetMass(c.mass2);
        pair.SetParam(4, 1.0f);
        pair.link->Apply();
        EXPECT_TRUE(test::Near(pair.first->GetPosition(), c.expect1, 1e-6f)) << c.mass1 << " " << c.mass2;
        EXPECT_TRUE(test::Near(pair.second->GetPosition(), c.expect2, 1e-6f)) << c.mass1 << " " << c.mass2;
        // Only the current positions move, so the next step sees the correction as speed.
        EXPECT_EQ(pair.first->GetLastPos(), tVect3(0, 0, 0));
    }
}

TEST(DistanceLink, APlainParticleEndIsAnAnchor)
{
    LinkedPair pair(PHYS_LINK_DISTANCE, tVect3(0, 0, 0), tVect3(0, 0, 0));
    cPhysBase* anchor = new cPhysBase;
    anchor->SetPosition(tVect3(0, 5, 0));
    pair.solver.AddModel(anchor);
    // Replaces the second end. The gap is 5 and the rest length 2, so the moving particle covers
    // the whole 3 up to y = 3, since the plain one takes no share.
    pair.link->SetModels(pair.first, anchor);
    pair.SetParam(4, 2.0f);
    pair.link->Apply();
    EXPECT_TRUE(test::Near(pair.first->GetPosition(), tVect3(0, 3, 0), 1e-6f));
    EXPECT_EQ(anchor->GetPosition(), tVect3(0, 5, 0));
}

TEST(DistanceLink, CoincidentModelsStayWhereTheyAre)
{
    LinkedPair pair(PHYS_LINK_DISTANCE, tVect3(1, 1, 1), tVect3(1, 1, 1));
    pair.SetParam(4, 2.0f);
    pair.link->Apply();
    EXPECT_EQ(pair.first->GetPosition(), tVect3(1, 1, 1));
    EXPECT_EQ(pair.second->GetPosition(), tVect3(1, 1, 1));
    // Two models at one point give no direction to scale. The delta then becomes the rest length
    // along x, here (2, 0, 0), and the positions stay as they are instead of turning into NaN.
    EXPECT_EQ(pair.link->GetDelta(), tVect3(2, 0, 0));
}

TEST(RangeLink, EnforcesOnlyTheBoundItCrosses)
{
    const struct
    {
        float distance;
        float expected;
        uint32_t bits;
    } cases[] = {
        {3.0f, 2.0f, PHYS_LINK_AT_MAX},
        {0.5f, 1.0f, PHYS_LINK_AT_MIN},
        {1.5f, 1.5f, 0},
    };
    for (const auto& c : cases)
    {
        LinkedPair pair(PHYS_LINK_RANGE, tVect3(0, 0, 0), tVect3(0, 0, c.distance));
        // Both bits are set beforehand, so the test also shows that Apply clears the one left over
        // from an earlier state.
        pair.link->SetFlags(pair.link->GetFlags() | PHYS_LINK_AT_MAX | PHYS_LINK_AT_MIN);
        pair.SetParam(2, 1.0f);
        pair.SetParam(3, 2.0f);
        pair.link->Apply();
        EXPECT_NEAR(pair.Distance(), c.expected, 1e-6f) << c.distance;
        EXPECT_EQ(pair.link->GetFlags() & (PHYS_LINK_AT_MAX | PHYS_LINK_AT_MIN), c.bits) << c.distance;
        // These bits lie outside the two bound bits and must still be set after Apply, whichever
        // bound was hit.
        EXPECT_EQ(pair.link->GetFlags() & 0xe0000u, 0xe0000u);
    }
}

TEST(DirectionLink, PushesTheFirstModelTowardThePreferredDirection)
{
    const struct
    {
        tVect3 second;
        float strength;
    } cases[] = {
        {tVect3(0, 1, 0), 0.0f},   // along it: no force
        {tVect3(1, 0, 0), 10.0f},  // across it
        {tVect3(0, -1, 0), 20.0f}, // against it
    };
    for (const auto& c : cases)
    {
        LinkedPair pair(PHYS_LINK_DIRECTION, tVect3(0, 0, 0), c.second);
        pair.SetParam(1, 1.0f);
        // Compute leaves the push in the first model's instant forces, and ComputeForces then sums
        // them into GetForce. With gravity at zero, that sum is the link's push alone.
        pair.link->Compute();
        pair.first->ComputeForces();
        EXPECT_NEAR(VectLen(pair.first->GetForce()), c.strength, 1e-5f);
        // The push is one-sided: the second model gets no counterforce.
        EXPECT_EQ(pair.second->GetNumInstForces(), 0);
    }
}

TEST(PlaneLink, MovesTheModelHalfwayOntoThePlaneOfThreeOthers)
{
    LinkedPair pair(PHYS_LINK_PLANE, tVect3(5, 4, 6), tVect3(0, 0, 0));
    cPhysBase* corners[3];
    // The three corners span the plane y = 2. The model at y = 4 is 2 away and moves half of that,
    // to y = 3, keeping x and z.
    const tVect3 at[3] = {tVect3(0, 2, 0), tVect3(1, 2, 0), tVect3(0, 2, 1)};
    for (int i = 0; i < 3; ++i)
    {
        corners[i] = new cPhysBase;
        corners[i]->SetPosition(at[i]);
        pair.solver.AddModel(corners[i]);
    }
    auto* plane = static_cast<cPhysLinkPlane*>(pair.link);
    plane->SetPlaneModels(corners[0], corners[1], corners[2]);
    // The second model is not used, so the step runs the link without one.
    plane->SetModels(pair.first, nullptr);
    // A full step is used because it runs both ComputeConstraints and ApplyConstraints.
    pair.solver.Step();
    EXPECT_TRUE(test::Near(pair.first->GetPosition(), tVect3(5, 3, 6), 1e-6f));
    EXPECT_EQ(pair.second->GetPosition(), nullVect);
    const float* slots = plane->GetParams();
    // Slot 1 holds the y part of the plane normal. Its sign is left open, and slot 3 is tied to
    // it: the normal times a point of the plane, 2 * slot 1.
    EXPECT_NEAR(std::fabs(slots[1]), 1.0f, 1e-6f);
    EXPECT_NEAR(slots[3], 2.0f * slots[1], 1e-6f);
}

TEST(PlaneLink, WithoutItsPlaneModelsItDoesNothing)
{
    LinkedPair pair(PHYS_LINK_PLANE, tVect3(5, 4, 6), tVect3(0, 0, 0));
    pair.solver.Step();
    EXPECT_EQ(pair.first->GetPosition(), tVect3(5, 4, 6));
}

TEST(LinkFactory, MakesTheSixKindsOnly)
{
    // The known kinds are single bits from 1 to 32. Combinations such as 3, as well as 0 and 64,
    // must give null.
    for (uint32_t kind = 0; kind <= 64; ++kind)
    {
        const std::unique_ptr<cPhysBaseLink> link(CreatePhysLink(kind));
        const bool known = kind == 1 || kind == 2 || kind == 4 || kind == 8 || kind == 16 || kind == 32;
        ASSERT_EQ(link != nullptr, known) << kind;
        if (link)
        {
            EXPECT_EQ(link->GetType(), kind);
        }
    }
    // The temporary pointer lives until the end of the full expression, so the cast result is
    // still valid when it is compared.
    EXPECT_NE(dynamic_cast<cPhysLinkDistance*>(std::unique_ptr<cPhysBaseLink>(CreatePhysLink(16)).get()),
              nullptr);
}

TEST(LinkBlocks, SlotsAndVectorRoundTripAndCutBlocksChangeNothing)
{
    cPhysLinkDirection link;
    const float slots[7] = {0, 1, 0, 0, 2.5f, 0, 0};
    link.SetParams(slots);
    link.SetVect(tVect3(7, 8, 9));
    cByteStream stream;
    link.Save(stream);
    const std::vector<uint8_t> bytes = Bytes(stream);
    // Seven float slots take 28 bytes and the vector 12, which fills all 40. The kind is therefore
    // not in the block, and the reader has to create the right link before loading.
    ASSERT_EQ(bytes.size(), 40u);

    std::unique_ptr<cPhysBaseLink> loaded(CreatePhysLink(link.GetType()));
    Reader cut(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    // One missing byte must fail the whole load and leave the link untouched, which lets the same
    // object load the full block afterwards.
    EXPECT_EQ(loaded->Load(cut.Stream()), 0);
    EXPECT_EQ(loaded->GetVect(), nullVect);
    Reader whole(bytes);
    EXPECT_EQ(loaded->Load(whole.Stream()), 1);
    EXPECT_EQ(loaded->GetType(), 32u);
    EXPECT_EQ(loaded->GetVect(), tVect3(7, 8, 9));
    EXPECT_EQ(loaded->GetParams()[4], 2.5f);
}
} // namespace
