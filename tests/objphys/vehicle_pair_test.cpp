// Vehicles among other bodies: their collision boxes meet crates and other vehicles in the pair
// pass, both sides answer the contact, and the vehicle's level contacts carry its surface flags.
#include "quorblet/byte_stream.h"
#include "quorblet/physics_object_manager.h"
#include "quorblet/physics_object_vehicle.h"

#include "vehicle_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Rows lateral, up, forward: facing -x.
constexpr m3x3 kFacingMinusX{0, 0, 1, 0, 1, 0, -1, 0, 0};

// What a body's collision callback saw: the bodies it was paired with, and the surface flags of
// its level records with whether each named its own record.
struct tWatch
{
    cPhysicsObject* body = nullptr;
    cPhysManager* manager = nullptr;
    std::vector<cPhysicsObject*> met;
    std::vector<int32_t> surfaceFlags;
    int misplacedRecords = 0;

    void Watch(cPhysicsObject* b, cPhysManager& m, int flags)
    {
        body = b;
        manager = &m;
        b->SetCallBack(&tWatch::Seen, this, flags);
    }
    bool Met(const cPhysicsObject* other) const { return std::count(met.begin(), met.end(), other) > 0; }
    bool SawFlag(int32_t flag) const
    {
        return std::count(surfaceFlags.begin(), surfaceFlags.end(), flag) > 0;
    }

    static void Seen(void* self, void* other)
    {
        auto& watch = *static_cast<tWatch*>(self);
        if (other)
        {
            watch.met.push_back(static_cast<tWatch*>(other)->body);
            return;
        }
        const tPhysManagerColisionData* record = watch.manager->GetLastCollisionData();
        watch.surfaceFlags.push_back(record->contact.surfaceFlag);
        if (record->contact.recordIndex != watch.manager->GetNumColisionRecords() - 1)
            ++watch.misplacedRecords;
    }
};

float Mass(const cPhysicsObject& body)
{
    return 1.0f / body.GetPhysData()->invMass;
}

float MomentumX(const cPhysicsObject& a, const cPhysicsObject& b)
{
    return Mass(a) * a.GetPhysData()->linVel.x + Mass(b) * b.GetPhysData()->linVel.x;
}

// The car of the scene facing +x at (40, 10), and a crate of 1 x 1.6 x 1 (mass 0.5, an eighth of the car's)
// ahead of it standing on the ground `gap` beyond the front of the car's box.
struct tCrateAhead
{
    test::cVehicleScene scene{test::kFlatGround, 40.0f, 10.0f, test::kFacingX};
    cPhysicsObject* crate = nullptr;
    tWatch carWatch, crateWatch;

    explicit tCrateAhead(float gap)
    {
        auto body = std::make_unique<cPhysicsObject>(0.5f, 0.5f, 0.8f, 0.5f, 0);
        const float x = 40.0f + 2.0f + 0.5f + gap;
        EXPECT_EQ(1, scene.manager.AddObject(body.get(), 1));
        body->TestAllColisions();
        body->SetPosition(x, scene.Ground(x, 10.0f) + 0.8f, 10.0f);
        crate = body.get();
        scene.extra.push_back(std::move(body));
        carWatch.Watch(scene.car.get(), scene.manager, 1);
        crateWatch.Watch(crate, scene.manager, 1);
    }
    float CrateX() const { return crate->GetPhysData()->position.x; }
    float CarX() const { return scene.Position().x; }
};
} // namespace

TEST(VehiclePairs, ACarDrivenIntoACratePushesIt)
{
    tCrateAhead s(3.0f);
    s.scene.Run(0.5f);
    ASSERT_TRUE(s.carWatch.met.empty()) << "no contact while apart";
    const float crateStart = s.CrateX();
    s.scene.car->PressAcceleration(1.0f);
    float closest = 1e9f;
    for (int step = 0; step < 500; ++step)
    {
        s.scene.Run(test::kStep);
        closest = std::min(closest, s.CrateX() - s.CarX());
    }
    // Both sides got the contact, each with the other body.
    ASSERT_TRUE(s.carWatch.Met(s.crate));
    EXPECT_TRUE(s.crateWatch.Met(s.scene.car.get()));
    // A contact held step after step damps both bodies, so the push is slow once the car has
    // handed the crate its speed.
    EXPECT_GT(s.CrateX(), crateStart + 0.5f) << "pushed along";
    EXPECT_GT(closest, 2.5f - 0.2f) << "the crate stays in front of the car's box";
    EXPECT_NEAR(10.0f, s.crate->GetPhysData()->position.z, 0.5f);
    EXPECT_GT(s.scene.car->GetPhysData()->refOrientation[1][1], 0.95f);
}

// Off the ground, where nothing but the contact acts across: a car coasting into a crate hands it
// speed and loses its own, and the two leave the contact together with no momentum made.
TEST(VehiclePairs, MomentumIsExchangedAtTheContact)
{
    tCrateAhead s(0.2f);
    const tVect3 lift(0, 10, 0);
    s.scene.car->SetPosition(s.scene.Position() + lift);
    s.crate->SetPosition(s.crate->GetPhysData()->position + tVect3(0, 10.2f, 0));
    s.scene.car->GetPhysData()->linVel = tVect3(4, 0, 0);
    bool impact = false;
    for (int step = 0; step < 20 && !impact; ++step)
    {
        const float before = MomentumX(*s.scene.car, *s.crate);
        const float carBefore = s.scene.car->GetPhysData()->linVel.x;
        s.scene.Run(test::kStep);
        if (s.crateWatch.met.empty()) continue;
        impact = true;
        const float crateAfter = s.crate->GetPhysData()->linVel.x;
        const float carAfter = s.scene.car->GetPhysData()->linVel.x;
        EXPECT_LT(carAfter, carBefore);
        EXPECT_GT(crateAfter, 0.8f * carAfter) << "the crate moves off with the car";
        EXPECT_LT(crateAfter, 1.25f * carAfter) << "and is not flung off faster";
        const float after = MomentumX(*s.scene.car, *s.crate);
        EXPECT_LE(after, before) << "no momentum made";
        EXPECT_GT(after, 0.9f * before) << "only the contact's damping lost";
    }
    ASSERT_TRUE(impact);
    EXPECT_TRUE(s.carWatch.Met(s.crate));
}

TEST(VehiclePairs, TwoCarsMeetHeadOnAndStopEachOther)
{
    test::cVehicleScene scene(test::kFlatGround, 30.0f, 10.0f, test::kFacingX);
    auto other = test::MakeCar();
    other->SetOrientation(kFacingMinusX);
    other->SetPosition(tVect3(50.0f, scene.Ground(50.0f, 10.0f) + 0.9f, 10.0f));
    ASSERT_EQ(1, scene.manager.AddObject(other.get(), 1));
    other->TestAllColisions();
    cPhysVehicle* oncoming = other.get();
    scene.extra.push_back(std::move(other));
    tWatch watchA, watchB;
    watchA.Watch(scene.car.get(), scene.manager, 1);
    watchB.Watch(oncoming, scene.manager, 1);

    scene.car->PressAcceleration(1.0f);
    oncoming->PressAcceleration(1.0f);
    float closest = 1e9f, fastest = 0.0f;
    for (int step = 0; step < 600 && watchA.met.empty(); ++step)
    {
        fastest = std::max(fastest, scene.Speed());
        scene.Run(test::kStep);
    }
    ASSERT_TRUE(watchA.Met(oncoming));
    EXPECT_TRUE(watchB.Met(scene.car.get()));
    EXPECT_GT(fastest, 2.0f);
    scene.car->PressBrake(1.0f);
    oncoming->PressBrake(1.0f);
    for (int step = 0; step < 200; ++step)
    {
        scene.Run(test::kStep);
        closest = std::min(closest, oncoming->GetPhysData()->position.x - scene.Position().x);
    }
    EXPECT_GT(closest, 4.0f - 0.3f) << "the boxes, 2 long ahead of each centre, do not pass through";
    EXPECT_LT(scene.Speed(), 0.5f * fastest);
    EXPECT_LT(VectLen(oncoming->GetPhysData()->linVel), 0.5f * fastest);
    EXPECT_LT(std::fabs(scene.Position().z - 10.0f), 1.0f);
}

// The car's shape (its dimensions, 4 x 2 x 8) is larger than its collision box (2 x 0.6 x 4 on top
// of the wheels): a crate dropped beside the box falls to the ground, one dropped on it stays there.
TEST(VehiclePairs, OtherBodiesMeetTheCollisionBoxesNotTheShape)
{
    struct tCase
    {
        const char* name;
        float z;
        bool onRoof;
    };
    const tCase cases[] = {
        {"BesideTheBox", 11.6f, false},
        {"OnTheRoof", 10.0f, true},
    };
    for (const tCase& c : cases)
    {
        test::cVehicleScene scene(test::kFlatGround, 40.0f, 10.0f, test::kFacingX);
        scene.Run(0.5f);
        auto crate = std::make_unique<cPhysicsObject>(2.0f, 0.25f, 0.25f, 0.25f, 0);
        ASSERT_EQ(1, scene.manager.AddObject(crate.get(), 1));
        crate->TestAllColisions();
        const float ground = scene.Ground(40.0f, c.z);
        crate->SetPosition(40.0f, ground + 3.0f, c.z);
        cPhysicsObject* body = crate.get();
        scene.extra.push_back(std::move(crate));
        scene.Run(3.0f);
        const _tBox& box = scene.car->GetCollBox(0);
        const float roof = box.center.y + box.halfSize[1];
        EXPECT_NEAR((c.onRoof ? roof : ground) + 0.25f, body->GetPhysData()->position.y, 0.1f) << c.name;
    }
}

TEST(VehicleContacts, SurfaceFlagsReachTheRecordsOfTheVehicle)
{
    struct tCase
    {
        const char* name;
        m3x3 facing;
        float drop;
        bool frontWheelsGone;
        int32_t wanted;
    };
    const tCase cases[] = {
        // Upside down, the box on the ground: the ground is not under the body's up side.
        {"UpsideDown", m3x3{-1, 0, 0, 0, -1, 0, 0, 0, 1}, 0.0f, false, PHYS_SURFACE_BOX},
        // The front wheels gone: the body's nose sags onto its box, the ground under it.
        {"WheelsGone", i3x3, 0.0f, true, PHYS_SURFACE_SCRAPE},
        // Dropped: the springs bottom out on their stops.
        {"Dropped", i3x3, 8.0f, false, PHYS_SURFACE_BUMP_STOP},
    };
    for (const tCase& c : cases)
    {
        test::cVehicleScene scene(test::kFlatGround, 48.0f, 10.0f, c.facing);
        if (c.frontWheelsGone)
        {
            scene.car->BreakWheel(0);
            scene.car->BreakWheel(1);
            // Driven on by its rear wheels: a car resting on the wheels it has left would sleep.
            scene.car->PressAcceleration(0.5f);
        }
        scene.car->SetPosition(scene.Position() + tVect3(0, c.drop, 0));
        tWatch watch;
        watch.Watch(scene.car.get(), scene.manager, 2);
        scene.Run(2.0f);
        EXPECT_TRUE(watch.SawFlag(c.wanted)) << c.name;
        EXPECT_EQ(0, watch.misplacedRecords) << c.name << ": each contact names its own record";
        if (c.wanted == PHYS_SURFACE_BOX) EXPECT_FALSE(watch.SawFlag(PHYS_SURFACE_SCRAPE)) << c.name;
    }
}

namespace
{
std::vector<uint8_t> ManagerStream(cPhysManager& manager)
{
    cByteStream s;
    EXPECT_EQ(1, manager.Save(&s));
    return std::vector<uint8_t>(s.GetBuf(), s.GetBuf() + s.GetSize());
}
} // namespace

// Saved with the car driving at the crate, loaded and stepped through the impact and the push:
// every step's stream is the original's. (The body record keeps no contact lists, so a save taken
// during a contact resumes with those lists empty.)
TEST(VehiclePairs, ACarDrivingIntoACrateStepsExactlyAfterALoad)
{
    constexpr int kSteps = 250;
    tCrateAhead original(1.0f);
    original.scene.car->PressAcceleration(1.0f);
    original.scene.Run(0.5f);
    ASSERT_TRUE(original.crateWatch.met.empty()) << "saved before the contact";
    cByteStream saved;
    ASSERT_EQ(1, original.scene.manager.Save(&saved));
    std::vector<std::vector<uint8_t>> expected;
    for (int step = 0; step < kSteps; ++step)
    {
        original.scene.manager.Update(test::kStep);
        expected.push_back(ManagerStream(original.scene.manager));
    }
    ASSERT_TRUE(original.crateWatch.Met(original.scene.car.get())) << "the steps run through the impact";
    // The bodies of both managers share the level's leaves: the original's leave first.
    original.scene.manager.RemoveObject(original.crate, 0, 1);
    original.scene.manager.RemoveObject(original.scene.car.get(), 0, 1);

    cPhysManager loaded(16, 8);
    saved.Rewind();
    ASSERT_EQ(1, loaded.Load(&saved));
    ASSERT_EQ(2, loaded.GetNumObjects());
    for (int step = 0; step < kSteps; ++step)
    {
        loaded.Update(test::kStep);
        ASSERT_EQ(expected[size_t(step)], ManagerStream(loaded)) << "after step " << step;
    }
}
