// The world stream: round trips, loading beside existing content, and damaged streams that leave
// the world as it was.
#include "rigid/rigid_fixtures.h"
#include "rigid/rigid_scenes.h"

#include "quorblet/byte_stream.h"
#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_joint_car_wheel.h"
#include "quorblet/phys_joint_linear.h"
#include "quorblet/phys_world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using namespace PHYSICS;

// A small ragdoll-like world: three bodies (one bone-bound), a hinge, a ball to the world and a
// car wheel, with changed parameters.
void BuildWorld(cPhysWorld& world)
{
    rigid_test::cDice dice(9);
    cPhysObject* bodies[3];
    for (int i = 0; i < 3; ++i)
    {
        bodies[i] = world.CreatePhysBody(i == 1 ? 6 : 2, 1);
        dice.PlaceBody(*bodies[i]);
        bodies[i]->SetLinearSpeed(dice.Vector(1));
    }
    static_cast<cPhysObjectBone*>(bodies[1])->SetBoneName("forearm");
    auto* hinge = static_cast<cPhysJointHinge*>(world.CreatePhysJoint(PHYS_JOINT_HINGE, 1));
    hinge->SetBodies(bodies[0], bodies[1]);
    hinge->SetAnchor({0, 1, 0});
    hinge->SetAxis({0, 0, 1});
    hinge->SetLimitParam(PHYS_PARAM_HI_STOP, 0.5f);
    auto* ball = static_cast<cPhysJointBS*>(world.CreatePhysJoint(PHYS_JOINT_BS, 1));
    ball->SetBodies(bodies[2], nullptr);
    ball->SetAnchor({1, 2, 3});
    auto* wheel = static_cast<cPhysJointCarWheel*>(world.CreatePhysJoint(PHYS_JOINT_CARWHEEL, 1));
    wheel->SetBodies(bodies[0], bodies[2]);
    wheel->SetAxis1({0, 1, 0});
    wheel->SetAxis2({1, 0, 0});
    world.SetCFM(0.01f);
    world.SetERP(0.3f);
    world.SetGravity(-5.0f);
    world.UseIterativeMethod(1);
}

std::vector<uint8_t> Bytes(cPhysWorld& world)
{
    cByteStream stream;
    world.Save(stream);
    return std::vector<uint8_t>(stream.GetBuf(), stream.GetBuf() + stream.GetSize());
}

cByteStream StreamOf(const std::vector<uint8_t>& bytes)
{
    cByteStream stream;
    stream.InternalWrite(int(bytes.size()), bytes.data());
    stream.Rewind();
    return stream;
}

TEST(RigidWorldStream, RoundTripKeepsEverything)
{
    cPhysWorld world;
    BuildWorld(world);
    const std::vector<uint8_t> saved = Bytes(world);
    EXPECT_EQ(saved.size(), 44u + 3 * (4 + 308) + 8 + (12 + 120) + (12 + 80) + (12 + 204));

    cPhysWorld loaded;
    cByteStream stream = StreamOf(saved);
    EXPECT_EQ(loaded.Load(stream), int(saved.size()));
    EXPECT_EQ(loaded.GetNumObjects(), 3);
    EXPECT_EQ(loaded.GetNumJoints(), 3);
    EXPECT_FLOAT_EQ(loaded.GetCFM(), 0.01f);
    EXPECT_EQ(loaded.UseIterativeMethod(), 1);
    // Loading links in stream order, so the lists come out reversed; saving the loaded world and
    // loading that again restores the original order and bytes.
    cPhysWorld again;
    cByteStream second = StreamOf(Bytes(loaded));
    ASSERT_GT(again.Load(second), 0);
    EXPECT_EQ(Bytes(again), saved);

    // Joints find their bodies by identifier.
    for (cPhysJoint* joint = loaded.GetFirstJoint(); joint; joint = joint->GetNext())
    {
        for (int side = 0; side < 2; ++side)
        {
            const cPhysObject* body = joint->GetBody(side);
            EXPECT_TRUE(!body || body->GetParent() == &loaded);
        }
    }
    cPhysObject* bone = loaded.FindBodyId(world.GetFirstBody()->GetNext()->GetId());
    ASSERT_NE(dynamic_cast<cPhysObjectBone*>(bone), nullptr);
    EXPECT_STREQ(static_cast<cPhysObjectBone*>(bone)->GetBoneName(), "forearm");
    world.Clear();
    loaded.Clear();
    again.Clear();
}

// A world that already holds elements takes the leading entries it lacks, reads the stream to its
// end all the same (what follows in it, a ragdoll's shapes, reads where it was written), and keeps
// the stream's joints.
TEST(RigidWorldStream, LoadingAddsUpToTheStreamsCounts)
{
    cPhysWorld source;
    BuildWorld(source);
    std::vector<uint8_t> bytes = Bytes(source);
    const size_t worldBytes = bytes.size();
    const int32_t trailer = 0x5eed;
    bytes.resize(worldBytes + 4);
    std::memcpy(&bytes[worldBytes], &trailer, 4);

    cPhysWorld target;
    cPhysObject* existing = target.CreatePhysBody(2, 1);
    existing->SetPosition({7, 8, 9});
    cByteStream stream = StreamOf(bytes);
    EXPECT_EQ(target.Load(stream), int(worldBytes));
    EXPECT_EQ(stream.GetPos(), worldBytes);
    EXPECT_EQ(stream.ReadInt(), trailer);
    EXPECT_EQ(target.GetNumObjects(), 3);
    EXPECT_EQ(target.GetNumJoints(), 3);

    // The two leading entries came in (with their places), the last did not.
    std::vector<tVect3> entries;
    for (cPhysObject* body = source.GetFirstBody(); body; body = body->GetNext())
        entries.push_back(body->GetPosition());
    std::vector<tVect3> loaded;
    for (cPhysObject* body = target.GetFirstBody(); body; body = body->GetNext())
        if (body != existing) loaded.push_back(body->GetPosition());
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(std::count(loaded.begin(), loaded.end(), entries[0]), 1);
    EXPECT_EQ(std::count(loaded.begin(), loaded.end(), entries[1]), 1);
    EXPECT_EQ(std::count(loaded.begin(), loaded.end(), entries[2]), 0);
    std::vector<int> types;
    for (cPhysJoint* joint = target.GetFirstJoint(); joint; joint = joint->GetNext())
        types.push_back(joint->GetType());
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int>{PHYS_JOINT_BS, PHYS_JOINT_HINGE, PHYS_JOINT_CARWHEEL}));
    source.Clear();
    target.Clear();
}

TEST(RigidWorldStream, SavedContactsComeBackAsOrdinaryJoints)
{
    cPhysWorld world;
    rigid_test::tBoxStack::Build(world, 1, 1.0f);
    world.GetFirstBody()->SetPosition({0, 0.45f, 0});
    world.TestCollisions();
    ASSERT_EQ(world.GetNumJoints(), 4);
    cPhysWorld loaded;
    cByteStream stream = StreamOf(Bytes(world));
    ASSERT_GT(loaded.Load(stream), 0);
    EXPECT_EQ(loaded.GetNumJoints(), 4);
    EXPECT_EQ(loaded.GetFirstJoint()->GetType(), PHYS_JOINT_CONTACT);
    world.Clear();
    loaded.Clear();
}

// Each damage fails the load on its own account: the undamaged stream loads into the same kind of
// world. Every entry is checked, also those a world that holds a body does not take.
TEST(RigidWorldStream, DamagedStreamsLeaveTheWorldAsItWas)
{
    cPhysWorld source;
    BuildWorld(source);
    const std::vector<uint8_t> good = Bytes(source);
    source.Clear();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Entries in list order: a plain body, the bone body (its record ends with an 8-byte bone
    // name), a plain body, then the car wheel, the ball and the hinge.
    const int lastBody = 44 + 312 + 320;
    const int firstJoint = lastBody + 312;

    struct tDamage
    {
        const char* what;
        int offset; // where a word is overwritten, or -1
        int32_t word;
        bool nanWord; // write a NaN instead of `word`
        int size;     // bytes kept, -1 for all
    };
    const tDamage damages[] = {
        {"truncated header", -1, 0, false, 20},
        {"truncated body", -1, 0, false, 44 + 200},
        {"truncated last joint", -1, 0, false, int(good.size()) - 1},
        {"negative body count", 0, -1, false, -1},
        {"huge body count", 0, 0x7fffffff, false, -1},
        {"huge joint count", 4, 1000000, false, -1},
        {"huge cache size", 12, 1 << 30, false, -1},
        {"contacts beyond the cache", 8, 300, false, -1},
        {"NaN gravity", 36, 0, true, -1},
        {"unknown body type", 44, 1, false, -1},
        {"NaN body position", 44 + 4 + 24, 0, true, -1},
        {"unknown type of the last body", lastBody, 1, false, -1},
        {"NaN position of the last body", lastBody + 4 + 24, 0, true, -1},
        {"unknown joint type", firstJoint, 9, false, -1},
        {"NaN wheel anchor", firstJoint + 12 + 56, 0, true, -1},
    };
    const struct
    {
        const char* what;
        int bodies; // already in the world
    } worlds[] = {{"empty world", 0}, {"world holding a body", 1}};
    for (const auto& w : worlds)
    {
        SCOPED_TRACE(w.what);
        const auto makeWorld = [&w](cPhysWorld& world)
        {
            for (int i = 0; i < w.bodies; ++i)
                world.CreatePhysBody(2, 1)->SetPosition({1, 2, 3});
        };
        int nextId; // of a body made next in such a world
        {
            cPhysWorld world;
            makeWorld(world);
            nextId = world.CreatePhysBody(2, 1)->GetId();
            world.Clear();
        }
        {
            cPhysWorld world;
            makeWorld(world);
            cByteStream stream = StreamOf(good);
            EXPECT_EQ(world.Load(stream), int(good.size()));
            EXPECT_EQ(world.GetNumObjects(), 3);
            world.Clear();
        }
        for (const tDamage& d : damages)
        {
            SCOPED_TRACE(d.what);
            std::vector<uint8_t> bytes = good;
            if (d.size >= 0) bytes.resize(d.size);
            if (d.offset >= 0)
                std::memcpy(&bytes[d.offset], d.nanWord ? static_cast<const void*>(&nan) : &d.word, 4);

            cPhysWorld world;
            makeWorld(world);
            const std::vector<uint8_t> before = Bytes(world);
            cByteStream stream = StreamOf(bytes);
            EXPECT_EQ(world.Load(stream), 0);
            EXPECT_EQ(stream.GetPos(), 0u);
            EXPECT_EQ(Bytes(world), before);
            EXPECT_EQ(world.GetNumObjects(), w.bodies);
            for (cPhysObject* body = world.GetFirstBody(); body; body = body->GetNext())
                EXPECT_EQ(body->GetFirstJoint(), nullptr);
            EXPECT_EQ(world.CreatePhysBody(2, 1)->GetId(), nextId) << "no identifier used";
            world.Clear();
        }
    }
}
// Save writes a body record's own type as its entry's: a record whose type makes another class
// than its entry is refused, so that a world that loads also saves.
TEST(RigidWorldStream, ABodyRecordMustMakeTheClassOfItsEntry)
{
    cPhysWorld source;
    BuildWorld(source);
    const std::vector<uint8_t> good = Bytes(source);
    source.Clear();
    const int plainType = 44 + 4 + 12; // the first entry is a plain body, the second a bone body
    const int boneType = 44 + 312 + 4 + 12;
    const struct
    {
        const char* what;
        int offset;
        int32_t type;
        bool loads;
    } cases[] = {
        {"another plain type in a plain body's record", plainType, 2 | 8, true},
        {"bone type in a plain body's record", plainType, 6, false},
        {"no body type in a plain body's record", plainType, 0, false},
        {"plain type in a bone body's record", boneType, 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[c.offset], &c.type, 4);
        cPhysWorld world;
        cByteStream stream = StreamOf(bytes);
        EXPECT_EQ(world.Load(stream) > 0, c.loads);
        cByteStream again;
        EXPECT_GT(world.Save(again), 0) << "what loads, saves";
        EXPECT_EQ(world.GetNumObjects(), c.loads ? 3 : 0);
        world.Clear();
    }
}

// A world gone non-finite is reported and not written, since a load would refuse it.
TEST(RigidWorldStream, ANonFiniteWorldIsNotSaved)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* what;
        void (*spoil)(cPhysWorld& world, float bad);
        float bad;
    } cases[] = {
        {"NaN velocity", [](cPhysWorld& w, float bad) { w.GetFirstBody()->m_vLinVel[1] = bad; }, nan},
        {"infinite position", [](cPhysWorld& w, float bad) { w.GetFirstBody()->m_vPos[0] = bad; }, inf},
        {"NaN rotation", [](cPhysWorld& w, float bad) { w.GetFirstBody()->m_qRotation[2] = bad; }, nan},
        {"NaN joint anchor",
         [](cPhysWorld& w, float bad)
         {
             for (cPhysJoint* joint = w.GetFirstJoint(); joint; joint = joint->GetNext())
                 if (joint->GetType() == PHYS_JOINT_BS)
                     static_cast<cPhysJointBS*>(joint)->m_vAnchor1[0] = bad;
         },
         nan},
    };
    for (const auto& c : cases)
    {
        cPhysWorld world;
        BuildWorld(world);
        c.spoil(world, c.bad);
        cByteStream stream;
        EXPECT_EQ(world.Save(stream), 0) << c.what;
        EXPECT_EQ(stream.GetSize(), 0u) << c.what;
        world.Clear();
    }
}

// A slider's stored axis is a unit one or none (never set up: it loads and stays inactive); what
// Save writes for an axis of another length, a load refuses.
TEST(RigidWorldStream, ASliderRecordNeedsAUnitAxisOrNone)
{
    for (const float length : {0.0f, 1.0f, 0.5f, 3.0f})
    {
        cPhysWorld world;
        cPhysObject* body = world.CreatePhysBody(2, 1);
        rigid_test::Place(*body, {0, 1, 0}, std::array<float, 4>{1, 0, 0, 0}.data());
        auto* slider = static_cast<cPhysJointLinear*>(world.CreatePhysJoint(PHYS_JOINT_LINEAR, 1));
        slider->SetBodies(body, nullptr);
        if (length > 0.0f) slider->SetAxis({0, 1, 0});
        std::vector<uint8_t> bytes = Bytes(world);
        ASSERT_FALSE(bytes.empty()) << length;
        // The slider record ends with its axis, relative rotation and offset (40 bytes).
        const float stored = length;
        std::memcpy(&bytes[bytes.size() - 40 + 4], &stored, 4);
        slider->m_vAxis1[1] = length;
        cByteStream check;
        const bool sound = length == 0.0f || length == 1.0f;
        EXPECT_EQ(world.Save(check) > 0, sound) << length;

        cPhysWorld loaded;
        cByteStream stream = StreamOf(bytes);
        EXPECT_EQ(loaded.Load(stream) > 0, sound) << length;
        for (int i = 0; i < 10; ++i)
            loaded.Update(0.03f);
        for (cPhysObject* b = loaded.GetFirstBody(); b; b = b->GetNext())
            EXPECT_TRUE(std::isfinite(b->m_vPos[1])) << length;
        world.Clear();
        loaded.Clear();
    }
}
} // namespace
