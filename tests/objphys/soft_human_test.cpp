// The soft human: a standing figure dropped into a builder room falls, lands on the floor, keeps
// its limbs' lengths, comes to rest for the manager, and takes hits.
#include "quorblet/phys_math.h"
#include "quorblet/physics_object_soft_human.h"

#include "level_fixture.h"
#include "objphys_fixtures.h"

#include <gtest/gtest.h>

namespace
{
// A standing figure with its feet at height y, facing +z.
const tVect3 kFigure[cSoftHuman::kParticles] = {
    {0, 1.5f, 0},        {-0.2f, 1.45f, 0},      {0.2f, 1.45f, 0},      {-0.1f, 0.95f, 0},
    {0.1f, 0.95f, 0},    {-0.25f, 1.15f, 0.05f}, {0.25f, 1.15f, 0.05f}, {-0.1f, 0.5f, 0.05f},
    {0.1f, 0.5f, 0.05f}, {-0.25f, 0.9f, 0.1f},   {0.25f, 0.9f, 0.1f},   {-0.1f, 0.05f, 0},
    {0.1f, 0.05f, 0},    {0, 1.75f, 0}};

void Place(cSoftHuman& human, const tVect3& at)
{
    for (int i = 0; i < cSoftHuman::kParticles; ++i)
        human.Particle(i).SetPosition(kFigure[i] + at);
    human.Setup(nullptr);
}
} // namespace

TEST(SoftHuman, FallsLandsKeepsItsLimbsAndComesToRest)
{
    test::WorldScope scope;
    test::cCurrentLevel level(test::kRoom);
    cPhysManager manager(4, 0);
    cSoftHuman human;
    EXPECT_EQ(manager.AddSoftHuman(&human), 0) << "not a soft human before Setup";
    Place(human, tVect3(5, 1.0f, 5));
    EXPECT_EQ(human.GetType(), PHYS_OBJ_SOFT_HUMAN);
    ASSERT_EQ(manager.AddSoftHuman(&human), 1);
    EXPECT_EQ(human.GetManagerTag(), manager.GetTag());
    float rest[cSoftHuman::kSticks];
    for (int i = 0; i < cSoftHuman::kSticks; ++i)
        rest[i] = human.Constraint(i).restLength;

    int steps = 0;
    while ((human.GetStateFlags() & PHYS_STATE_ACTIVE) && steps < 1600)
    {
        human.Update(0.01f);
        manager.Update(0.01f);
        ++steps;
    }
    EXPECT_FALSE(human.GetStateFlags() & PHYS_STATE_ACTIVE) << "at rest";
    EXPECT_LT(steps, 1500) << "before the time limit";
    for (int i = 0; i < cSoftHuman::kParticles; ++i)
    {
        const tVect3& p = human.Particle(i).position;
        ASSERT_TRUE(IsFinite(p)) << i;
        EXPECT_GT(p.y, -0.02f) << "particle " << i << " above the floor";
        EXPECT_LT(p.y, 1.5f) << "particle " << i << " came down";
    }
    for (int i = 0; i < cSoftHuman::kSticks; ++i)
    {
        const cSoftStick& stick = human.Constraint(i);
        EXPECT_NEAR(VectLen(stick.a->position - stick.b->position), rest[i], 0.1f * rest[i]) << "stick " << i;
    }
    EXPECT_NEAR(human.GetPhysData()->position.x, 5.0f, 1.0f) << "the body follows its hips";

    // A hit on the head moves the head's particles by the weighted impulse.
    const tVect3 head = human.Particle(13).previous, hand = human.Particle(9).previous;
    human.Hit(1, tVect3(0.02f, 0, 0));
    EXPECT_NEAR(human.Particle(13).previous.x, head.x - 0.01f, 1e-5f);
    EXPECT_EQ(human.Particle(9).previous, hand) << "not part of the head";
    manager.RemoveObject(&human, 0, 0);
}
