// Mass records the step cannot carry are refused at set and at load, and a new total keeps the
// body's inertia in proportion.
#include "rigid/rigid_fixtures.h"
#include "rigid/rigid_scenes.h"

#include "quorblet/byte_stream.h"
#include "quorblet/phys_world.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
using namespace PHYSICS;

// Byte offsets in the body record.
constexpr int kInvMassOffset = 20;
// Both offsets follow the order in which Save writes the body's fields. If that order changes they
// must change too, or the load test overwrites some other field.
constexpr int kMassOffset = 196;

// 1000 x 0.1 x 0.2 x 0.3 gives 6 kg, with moments of 0.065, 0.05 and 0.025 about x, y and z.
cPhysMass Box6kg()
{
    cPhysMass mass;
    mass.SetBox(1000.0f, 0.1f, 0.2f, 0.3f);
    return mass;
}

// Each entry offers a body one unusable mass through SetMass. Taking the body by reference lets
// the same table serve a lone body and one linked into a chain.
const struct tBadMass
{
    const char* name;
    std::function<void(cPhysObject&)> apply;
} kBadMasses[] = {
    {"inertia 1e-8 on one axis",
     [](cPhysObject& b)
     {
         cPhysMass m = Box6kg();
         // Rows of the inertia are four floats apart, so index 5 is the y moment: 0.05 drops to
         // 1e-8 while the other two stay ordinary.
         m.m_mInertia[5] = 1e-8f;
         b.SetMass(m);
     }},
    {"mass 1e-30",
     [](cPhysObject& b)
     {
         cPhysMass m;
         m.SetBox(1.0f, 1.0f, 1.0f, 1.0f);
         // AdjustMass scales the inertia with the mass, so the moments shrink by the same factor.
         m.AdjustMass(1e-30f);
         b.SetMass(m);
     }},
    {"SetMass(1e38)", [](cPhysObject& b) { b.SetMass(1e38f); }},
    {"SetMass(1e-30)", [](cPhysObject& b) { b.SetMass(1e-30f); }},
    {"moments of 1e12",
     [](cPhysObject& b)
     {
         cPhysMass m = Box6kg();
         for (int k = 0; k < 3; ++k)
             m.m_mInertia[5 * k] = 1e12f;
         b.SetMass(m);
     }},
    {"nearly singular off-diagonal inertia",
     [](cPhysObject& b)
     {
         cPhysMass m;
         const float centre[3] = {0, 0, 0};
         // The block [1, 0.999999; 0.999999, 1] has a determinant of about 2e-6. It is still
         // positive definite, so a check of sign alone would accept it.
         m.SetParams(1.0f, centre, 1.0f, 1.0f, 1.0f, 0.999999f, 0.0f, 0.0f);
         b.SetMass(m);
     }},
};

TEST(RigidMassRange, RecordsOutOfRangeAreRefused)
{
    for (const tBadMass& bad : kBadMasses)
    {
        cPhysObject body;
        body.SetMass(Box6kg());
        // This has to be a copy: GetMass refers to the body's own record, which would change along
        // with it if a bad mass were accepted.
        const cPhysMass before = body.GetMass();
        const float invMass = body.m_fInvMass;
        bad.apply(body);
        EXPECT_EQ(std::memcmp(&body.GetMass(), &before, sizeof before), 0) << bad.name;
        EXPECT_EQ(body.m_fInvMass, invMass) << bad.name;
    }
}

// A chain of five whose middle body was offered each bad record keeps finite numbers.
TEST(RigidMassRange, AChainOfferedABadRecordStaysFinite)
{
    for (const tBadMass& bad : kBadMasses)
    {
        cPhysWorld world;
        rigid_test::BuildChains(world, 1, 5, 0.3f);
        // Two steps from the head reach the third of five bodies, the middle from whichever end
        // the list starts.
        cPhysObject* middle = world.GetFirstBody()->GetNext()->GetNext();
        bad.apply(*middle);
        for (int i = 0; i < 50; ++i)
            world.Update(0.03f);
        EXPECT_TRUE(std::isfinite(rigid_test::Energy(world))) << bad.name;
        world.Clear();
    }
}

TEST(RigidMassRange, LoadRefusesAStoredMassOutOfRangeOrInconsistent)
{
    cPhysObject body;
    body.SetMass(Box6kg());
    cByteStream good;
    body.Save(good);
    const struct
    {
        const char* name;
        int offset;
        float value;
    } pokes[] = {{"mass 1e-30", kMassOffset, 1e-30f},
                 {"mass 1e38", kMassOffset, 1e38f},
                 {"inverse mass not the mass's", kInvMassOffset, 1e30f}};
    for (const auto& poke : pokes)
    {
        // Each poke works on a fresh copy, so just one field is wrong at a time. The third keeps
        // the 6 kg mass but stores 1e30 where its inverse, 1/6, belongs.
        cByteStream bad(good);
        std::memcpy(bad.GetBuf() + poke.offset, &poke.value, 4);
        bad.Rewind();
        cPhysObject target;
        // A marker position: a Load that copied fields before refusing the record would overwrite
        // the 7.
        target.SetPosition({7, 7, 7});
        EXPECT_EQ(target.Load(bad), 0) << poke.name;
        EXPECT_EQ(target.m_vPos[0], 7.0f) << poke.name;
        EXPECT_EQ(bad.GetPos(), 0u) << poke.name;
    }
    // A body never given a mass still round-trips.
    cByteStream unset;
    cPhysObject().Save(unset);
    unset.Rewind();
    cPhysObject target;
    // 308 is the byte count of the whole body record, where a refused load returns 0.
    EXPECT_EQ(target.Load(unset), 308);
}

// Ten times the mass turns ten times less under the same torque.
TEST(RigidMassRange, NewTotalScalesTheInverseInertia)
{
    cPhysObject body;
    body.SetMass(Box6kg());
    float inverse[12];
    std::memcpy(inverse, body.m_mInvInertia, sizeof inverse);
    body.SetMass(60.0f);
    // The tolerance is relative to the old entry, so an entry that was zero must stay exactly
    // zero.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(body.m_mInvInertia[4 * i + j], inverse[4 * i + j] / 10.0f,
                        1e-5f * std::fabs(inverse[4 * i + j]))
                << i << "," << j;

    cPhysWorld world;
    world.SetGravity(0.0f);
    cPhysObject* light = world.CreatePhysBody(PHYS_BODY_RIGID, 1);
    cPhysObject* heavy = world.CreatePhysBody(PHYS_BODY_RIGID, 1);
    light->SetMass(Box6kg());
    heavy->SetMass(Box6kg());
    // The 6 kg record is set first because this overload only rescales to a new total and keeps
    // the shape of the inertia already there.
    heavy->SetMass(60.0f);
    const float torque[3] = {0, 0, 1};
    light->AddTorque(torque);
    heavy->AddTorque(torque);
    world.Update(0.03f);
    EXPECT_NEAR(heavy->m_vAngVel[2], light->m_vAngVel[2] / 10.0f, 1e-4f * light->m_vAngVel[2]);
    world.Clear();
}
} // namespace
