// The body record and the "PhysMan" stream: layout, slots, the shared tuning left alone, a scene
// stepping to the bit after save and load, and damaged streams refused with the manager empty.
#include "quorblet/byte_stream.h"
#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/physics_object_constraints.h"
#include "quorblet/physics_object_hinge.h"

#include "joint_fixture.h"
#include "support/test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using test::cJointScene;
using test::Pos;
using tBytes = std::vector<uint8_t>;

// Copies the bytes out, so that they outlive the stream; SaveOf returns them after its own stream
// is gone.
tBytes BytesOf(cByteStream& s)
{
    return tBytes(s.GetBuf(), s.GetBuf() + s.GetSize());
}

tBytes SaveOf(cPhysManager& manager)
{
    cByteStream s;
    EXPECT_EQ(manager.Save(&s), 1);
    return BytesOf(s);
}

::testing::AssertionResult SameBytes(const tBytes& a, const tBytes& b)
{
    // The sizes must agree first, because the mismatch search below walks the second range as far
    // as the first one goes.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " bytes against " << b.size();
    const auto differ = std::mismatch(a.begin(), a.end(), b.begin());
    if (differ.first == a.end()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the first difference at byte " << (differ.first - a.begin());
}

// The bytes are taken by value: the stream gets a writable buffer that lives as long as the call,
// and the caller's saved copy stays unchanged for the next case. An empty vector is valid input
// too.
int LoadInto(cPhysManager& manager, tBytes bytes)
{
    cByteStream s;
    s.SetBuf(bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(bytes.size()));
    return manager.Load(&s);
}

// A scene with a door on its own hinge, an arm hinged to a post, a slider on a segment, a free
// spinning body and an unused slot; moving when saved.
struct tSavedScene : cJointScene
{
    // The boxes take slots in the order they are made: door 0, post 1, arm 2, gap 3, slider 4,
    // spinner 5. The tests below name these slots and the offsets that follow from them, so adding
    // or moving a box means changing those numbers as well.
    tSavedScene() : cJointScene(16, 8)
    {
        cPhysicsObject* door = Box({1, 1, 0});
        // With no first body the hinge holds the door by an anchor of its own, which the load test
        // checks through ownsAnchor.
        Joint<cHinge>(PHYS_JOINT_HINGE, nullptr, door,
                      [](cHinge& h)
                      {
                          h.Set(tVect3(0, 1, 0), tVect3(0, 1, 0));
                          h.SetLimits(0, 90);
                      });
        door->SetLinearSpeed(0, 0, 3);
        cPhysicsObject* post = Box({5, 6, 0});
        post->GetPhysData()->MakeStatic();
        cPhysicsObject* arm = Box({5, 6, 2});
        Joint<cHinge>(PHYS_JOINT_HINGE, post, arm, [](cHinge& h) { h.Set(tVect3(1, 0, 0), nullVect); });
        cPhysicsObject* gap = Box({9, 9, 9});
        cPhysicsObject* slider = Box({10, 5, 0});
        Joint<cPrismatic>(PHYS_JOINT_PRISMATIC, slider, nullptr,
                          [](cPrismatic& p) { p.Set(tVect3(10, 5, 0), tVect3(14, 1, 0)); });
        cPhysicsObject* spinner = Box({-5, 8, 3});
        spinner->SetLinearSpeed(1, 4, -2);
        spinner->SetAngularSpeed(0.5f, 2, 1);
        // The gap is removed after the slider and spinner exist, so the hole lies in the middle
        // with bodies above it. Removed earlier, its slot could have gone to the next box.
        manager.RemoveObject(gap, 0, 1);
        Steps(37);
    }
};
} // namespace

TEST(PhysBodyRecord, HoldsTheStateInItsPlacesAndLeavesTheSharedTuningAlone)
{
    test::WorldScope world;
    cPhysicsObject body(1.0f, 0.5f, 0.5f, 0.5f, 0);
    body.SetPosition(1, 2, 3);
    body.SetLinearSpeed(4, 5, 6);
    // The tuning is static and shared by all bodies, so it is kept here and put back once the load
    // has been checked.
    const tSpeeds tuning = cPhysicsObject::speed;
    // A value chosen to be recognised in the record. It is changed to 1 before loading, so a load
    // that wrote the saved tuning back would show as 7.5.
    cPhysicsObject::speed.forward = 7.5f;
    cByteStream s;
    ASSERT_EQ(body.Save(&s), 1);
    ASSERT_EQ(s.GetSize(), 868u);
    float forward, y;
    // Copying by memcpy reads a float at any byte offset without alignment trouble. The position
    // starts at byte 12, so y is at 16.
    std::memcpy(&forward, s.GetBuf() + 736, 4);
    std::memcpy(&y, s.GetBuf() + 16, 4);
    EXPECT_EQ(forward, 7.5f);
    EXPECT_EQ(y, 2.0f);
    cPhysicsObject::speed.forward = 1.0f;

    s.Rewind();
    cPhysicsObject loaded(PHYS_OBJ_BOX, 0);
    ASSERT_EQ(loaded.Load(&s), 1);
    EXPECT_EQ(Pos(&loaded), tVect3(1, 2, 3));
    EXPECT_EQ(loaded.GetPhysData()->linVel, tVect3(4, 5, 6));
    EXPECT_EQ(loaded.GetPhysData()->flags & 0x44000u, 0x44000u);
    EXPECT_EQ(cPhysicsObject::speed.forward, 1.0f) << "the game's tuning, not the save's";
    cPhysicsObject::speed = tuning;

    // Each load reads on from the stream's current place, so the same record has to be rewound
    // before it is offered to another body.
    s.Rewind();
    cPhysicsObject sphere(PHYS_OBJ_SPHERE, 0);
    EXPECT_EQ(sphere.Load(&s), 0) << "a record of another kind";
    cByteStream single;
    ASSERT_EQ(cPhysManager::Save(single, &body), 1);
    single.Rewind();
    // The static load makes the body itself and hands it over through the reference, so the test
    // has to delete it.
    cPhysicsObject* again = nullptr;
    ASSERT_EQ(cPhysManager::Load(single, again), 1);
    EXPECT_EQ(Pos(again), tVect3(1, 2, 3));
    delete again;
}

TEST(PhysManStream, AnEmptyManagerAndBodiesBackInTheirSlots)
{
    test::WorldScope world;
    cPhysManager empty(4, 2);
    // Even with no bodies or joints the markers and counts are written, so the size is fixed and
    // any change of layout shows here.
    EXPECT_EQ(SaveOf(empty).size(), 137u);
    cPhysManager emptyAgain(4, 2);
    EXPECT_EQ(LoadInto(emptyAgain, SaveOf(empty)), 1);

    tSavedScene scene;
    const tBytes saved = SaveOf(scene.manager);
    cPhysManager loaded(16, 8);
    ASSERT_EQ(LoadInto(loaded, saved), 1);
    EXPECT_EQ(loaded.GetNumObjects(), 5);
    EXPECT_EQ(loaded.GetObjectA(3), nullptr) << "the hole stays";
    for (int32_t slot : {0, 1, 2, 4, 5})
    {
        ASSERT_NE(loaded.GetObjectA(slot), nullptr) << slot;
        EXPECT_EQ(Pos(loaded.GetObjectA(slot)), Pos(scene.manager.GetObjectA(slot))) << slot;
    }
    EXPECT_EQ(loaded.GetNumJoints(), 3);
    const auto* door = static_cast<const cHinge*>(loaded.GetJoint(0)->GetConstraint());
    EXPECT_EQ(door->ownsAnchor, 1);
    // The joint must point at the loaded manager's own door, not at the body of the scene that was
    // saved.
    EXPECT_EQ(door->bodyB, loaded.GetObjectA(0));
    // Saving the loaded manager again compares every saved field at once, including those not
    // checked one by one above.
    EXPECT_TRUE(SameBytes(SaveOf(loaded), saved)) << "saved again";
}

TEST(PhysManStream, TheFileFormsCarryTheStreamBytes)
{
    tSavedScene scene;
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(scene.manager.Save(f), 1);
    std::rewind(f);
    cPhysManager loaded(16, 8);
    EXPECT_EQ(loaded.Load(f), 1);
    EXPECT_TRUE(SameBytes(SaveOf(loaded), SaveOf(scene.manager)));
    // A stdio stream must be repositioned between reading and writing. The seven characters then
    // replace the start of the marker in place, without a closing zero, so the rest of the file
    // stays as saved.
    std::rewind(f);
    std::fputs("PhysMaX", f); // a damaged start marker
    std::rewind(f);
    cPhysManager damaged(16, 8);
    EXPECT_EQ(damaged.Load(f), 0) << "a failed file load answers 0";
    EXPECT_EQ(damaged.GetNumObjects(), 0);
    std::fclose(f);
}

TEST(PhysManStream, ALoadedSceneStepsToTheBitAsTheOriginal)
{
    tSavedScene scene;
    cPhysManager loaded(16, 8);
    ASSERT_EQ(LoadInto(loaded, SaveOf(scene.manager)), 1);
    for (int i = 0; i < 200; ++i)
    {
        scene.manager.Update(0.01f);
        loaded.Update(0.01f);
        // Whole streams are compared after every step, so the failure names the first step that
        // differs. State that matters to stepping but is missing from the stream would show up as
        // a later difference.
        ASSERT_TRUE(SameBytes(SaveOf(loaded), SaveOf(scene.manager))) << "step " << i;
    }
}

TEST(PhysManStream, DamagedStreamsAreRefusedAndLeaveTheManagerEmpty)
{
    tSavedScene scene;
    const tBytes saved = SaveOf(scene.manager);
    // Gives the offset of a marker, matched together with its closing zero, or the size of the
    // stream if it is not there.
    const auto at = [&](const char* marker)
    {
        const auto found = std::search(saved.begin(), saved.end(), marker, marker + std::strlen(marker) + 1);
        return static_cast<size_t>(found - saved.begin());
    };
    // The numbers added are the marker lengths with the closing zero: "PhysMan Counters out" has
    // 20 characters, so the types begin 21 bytes after its start. Likewise the counts follow the 8
    // bytes of "PhysMan".
    const size_t counts = 8, types = at("PhysMan Counters out") + 21,
                 jointSlots = at("PhysMan types out") + 18;
    const size_t records = at("PhysMan jnt indices out") + 24, jointRecords = at("PhysMan objects out") + 20;
    // The words are written by memcpy because the marker lengths leave the fields at unaligned
    // offsets.
    const auto word = [](tBytes& b, size_t offset, int32_t value) { std::memcpy(&b[offset], &value, 4); };
    const auto real = [](tBytes& b, size_t offset, float value) { std::memcpy(&b[offset], &value, 4); };
    struct tCase
    {
        const char* name;
        std::function<void(tBytes&)> damage;
    };
    // The cuts end the stream at a section's edge or inside a record, while the other cases change
    // one value and keep the length. The types take six words, hole included, so the first joint
    // type is at types + 6 * 4. A body record is 868 bytes and begins with its slot, so records +
    // 868 is the slot of the second body.
    const std::vector<tCase> cases = {
        {"cut in the start marker", [](tBytes& b) { b.resize(4); }},
        {"cut after the counts", [&](tBytes& b) { b.resize(types - 21); }},
        {"cut after the types", [&](tBytes& b) { b.resize(jointSlots); }},
        {"cut after the joint slots", [&](tBytes& b) { b.resize(records); }},
        {"cut inside a body record", [&](tBytes& b) { b.resize(records + 400); }},
        {"cut after the bodies", [&](tBytes& b) { b.resize(jointRecords); }},
        {"cut inside a joint record", [&](tBytes& b) { b.resize(jointRecords + 30); }},
        {"cut in the end bytes", [&](tBytes& b) { b.resize(b.size() - 3); }},
        {"a wrong marker", [&](tBytes& b) { b[types - 5] = 'X'; }},
        {"more bodies than the capacity", [&](tBytes& b) { word(b, counts + 4, 17); }},
        {"a negative body count", [&](tBytes& b) { word(b, counts, -1); }},
        {"a negative joint end", [&](tBytes& b) { word(b, counts + 12, -3); }},
        {"more joints than the capacity", [&](tBytes& b) { word(b, counts + 12, 1000000); }},
        {"a body count the types do not match", [&](tBytes& b) { word(b, counts, 4); }},
        {"an unknown body type", [&](tBytes& b) { word(b, types + 4, 7); }},
        {"a huge body type", [&](tBytes& b) { word(b, types, 0x7fffffff); }},
        {"an unknown joint type", [&](tBytes& b) { word(b, types + 6 * 4, 9); }},
        {"a joint body slot out of range", [&](tBytes& b) { word(b, jointSlots + 12, 40); }},
        {"a joint body slot that is empty", [&](tBytes& b) { word(b, jointSlots + 12, 3); }},
        {"a record for another slot", [&](tBytes& b) { word(b, records + 868, 3); }},
        {"a record of another kind", [&](tBytes& b) { word(b, records + 4, 6); }},
        {"a force id outside the list", [&](tBytes& b) { word(b, records + 840, 4); }},
        {"a force count beyond the list", [&](tBytes& b) { word(b, records + 272, 17); }},
        {"a position that is not a number", [&](tBytes& b) { real(b, records + 12, std::nanf("")); }},
        {"a hinge flip mode out of range", [&](tBytes& b) { word(b, jointRecords + 68, 5); }},
        {"an own-anchor flag on a hinge with a body", [&](tBytes& b) { word(b, jointRecords + 72, 1); }},
    };
    for (const tCase& c : cases)
    {
        tBytes damaged = saved;
        c.damage(damaged);
        // The channel must exist for its messages to be captured, and it may have been added
        // already by an earlier case or test.
        if (!cDebugSystem::FindChannel(LOG_CHANNEL_LOADSAVE))
            cDebugSystem::AddChannel(LOG_CHANNEL_LOADSAVE, "LOADSAVE");
        // A new capture for each case, so that an error logged by an earlier case cannot satisfy
        // the check below.
        test::LogCapture log;
        cPhysManager manager(16, 8);
        EXPECT_EQ(LoadInto(manager, damaged), 0) << c.name;
        EXPECT_EQ(manager.GetNumObjects(), 0) << c.name;
        EXPECT_EQ(manager.GetNumJoints(), 0) << c.name;
        EXPECT_NE(log.Text().find("[LOADSAVE] [PHYS] ERROR"), std::string::npos)
            << c.name << ": " << log.Text();
        // The same manager is used again on purpose: a refused stream must leave it not just empty
        // but fit for a full load.
        EXPECT_EQ(LoadInto(manager, saved), 1) << c.name << ": the manager takes a good stream after";
    }
    // Every cut is refused.
    for (size_t size = 0; size < saved.size(); size += 13)
    {
        // Sizes go 0, 13, 26 and so on, beginning with an empty stream. As 13 is one more than a
        // multiple of four, the cuts fall at every position within a four-byte word.
        cPhysManager manager(16, 8);
        EXPECT_EQ(LoadInto(manager, tBytes(saved.begin(), saved.begin() + static_cast<long>(size))), 0)
            << size;
        EXPECT_EQ(manager.GetNumObjects(), 0) << size;
    }
}
