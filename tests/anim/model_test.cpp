// The model base class: the cached box, owners, body commands over parts, following another
// model, tags, and the game record with damaged and short records; the body command constants.
#include "anim_doubles.h"
#include "skeleton_fixtures.h"

#include "quorblet/body_command.h"
#include "quorblet/model.h"

#include "support/math_expect.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// A model whose parts and tags are set by the test.
class cTestModel : public cModel
{
public:
    // Indexes the vector unchecked, so callers must stay below GetPartCount. The using line below
    // keeps the base class's lookup by name visible, which this override would otherwise hide.
    cModelPart* GetPart(int index) override { return m_parts[static_cast<size_t>(index)]; }
    using cModel::GetPart;
    uint16_t GetPartCount() override { return static_cast<uint16_t>(m_parts.size()); }
    cBoneStatic* GetTag(int index) override { return m_tags[static_cast<size_t>(index)]; }
    using cModel::GetTag;
    int GetTagCount() override { return static_cast<int>(m_tags.size()); }

    std::vector<cModelPart*> m_parts;
    std::vector<cBoneStatic*> m_tags;
};

class cHideCounter : public cBoneStatic
{
public:
    void OnHide() override { ++m_nHides; }
    int m_nHides = 0;
};

TEST(ModelBox, AFreshModelGivesTheEmptyBoxThenServesItFromTheCache)
{
    cModel model;
    EXPECT_TRUE(model.IsFlagSet(BONE_TM_CHANGED));
    tAABB box;
    model.GetAABB(box);
    // The least corner lies above the greatest, so the box is empty and the first point merged
    // into it sets both corners.
    EXPECT_EQ(box.min, tVect3(9999999, 9999999, 9999999));
    EXPECT_EQ(box.max, tVect3(-9999999, -9999999, -9999999));
    EXPECT_FALSE(model.IsFlagSet(BONE_TM_CHANGED));
    model.SetInitBound(tAABB(1, 1, 1, 2, 2, 2)); // stands for a box computed earlier
    model.GetAABB(box);
    EXPECT_EQ(box.min, tVect3(1, 1, 1));
    // Moving the model sets the changed flag again, so the box set by hand is dropped and computed
    // anew. The empty result is not shifted by the move.
    model.SetPos({1, 0, 0});
    model.GetAABB(box);
    EXPECT_EQ(box.min, tVect3(9999999, 9999999, 9999999));
}

TEST(ModelBox, UsesThePartBoundsOrElseTheVisibleBones)
{
    auto definition = test::NewSkeleton();
    test::AddBone(*definition, "Bone", "root", -1)->SetInitBound(tAABB(-1, -1, -1, 1, 1, 1));
    test::AddBone(*definition, "Bone", "arm", 0, {5, 0, 0})->SetInitBound(tAABB(0, 0, 0, 1, 1, 1));
    definition->Rebuild();
    cTestModel model;
    model.SetPos({0, 10, 0});
    test::SkeletonPtr skeleton(definition->Clone(&model));
    model.SetBoneSkel(skeleton.get());
    test::cTestPart flat, solid;
    // This box has length but no height or depth, and such a part does not count, so the bones
    // decide: x runs from the root's -1 to the arm's 5 + 1 = 6, and y is -1 to 1 raised by the
    // model's 10.
    flat.SetBaseBone(static_cast<cBone*>(skeleton->GetBone(0)), tAABB(0, 0, 0, 3, 0, 0));
    model.m_parts = {&flat};
    tAABB box;
    model.GetAABB(box);
    EXPECT_TRUE(test::Near(box.min, tVect3(-1, 9, -1)));
    EXPECT_TRUE(test::Near(box.max, tVect3(6, 11, 1)));

    // One part with a volume is enough to leave the bones out: the arm stands at (5, 10, 0), and
    // its box of 2 gives 5 to 7 in x, without the root's -1.
    solid.SetBaseBone(static_cast<cBone*>(skeleton->GetBone(1)), tAABB(0, 0, 0, 2, 2, 2));
    model.m_parts = {&flat, &solid};
    // The part list was changed behind the model's back, so without this the cached box would come
    // back.
    model.InvalidateTM();
    model.GetAABB(box);
    EXPECT_TRUE(test::Near(box.min, tVect3(5, 10, 0)));
    EXPECT_TRUE(test::Near(box.max, tVect3(7, 12, 2)));
}

TEST(ModelParts, OwnersCommandsTagsAndNames)
{
    cTestModel model;
    tBodyCommand command;
    command.m_nCommand = BODYCMD_FORWARD | BODYCMD_DEAD;
    // With no parts there is nobody to answer, so the result is 0 and even the dead bit stays in
    // the command.
    EXPECT_EQ(model.SetCommand(command), 0);
    EXPECT_EQ(command.m_nCommand, BODYCMD_FORWARD | BODYCMD_DEAD);
    cModel plain;
    EXPECT_EQ(plain.GetTag("any"), &plain);
    EXPECT_EQ(plain.GetTag(7), &plain);
    EXPECT_EQ(plain.SetHitCachePhysColl(tAABB(0, 0, 0, 1, 1, 1)), -1);

    test::cTestPart legs("legs"), torso("torso");
    legs.m_nStateFlags = BODYCMD_ONGROUND;
    torso.m_nStateFlags = BODYCMD_HURT;
    torso.m_nAnswer = 1;
    model.m_parts = {&legs, &torso};
    // Parts are asked from last to first, so the legs' on-ground bit is what remains, and neither
    // the dead bit nor the torso's hurt bit survives. The forward key is no state bit and stays.
    EXPECT_EQ(model.SetCommand(command), 1);
    EXPECT_EQ(torso.m_order + legs.m_order, "torsolegs");
    EXPECT_EQ(command.m_nCommand, BODYCMD_FORWARD | BODYCMD_ONGROUND) << "the first part's state comes last";
    EXPECT_EQ(model.GetPart("torso"), &torso);
    EXPECT_EQ(model.GetPart("Torso"), nullptr);

    auto* owner = reinterpret_cast<cObjEntity*>(&legs); // only stored, never used
    model.SetOwner(owner);
    // Setting the same owner twice must initialise the parts once. SetSavedOwner below stores the
    // owner without initialising them again.
    model.SetOwner(owner);
    EXPECT_EQ(legs.m_nInits, 1);
    model.SetSavedOwner(nullptr);
    EXPECT_EQ(legs.m_nInits, 1);
    EXPECT_EQ(model.GetOwner(), nullptr);

    cHideCounter hand;
    // The model is listed among its own tags. It has to pass itself over when hiding, or the call
    // would recurse without end.
    model.m_tags = {&model, &hand};
    model.OnHide();
    EXPECT_EQ(hand.m_nHides, 1);
}

TEST(ModelParts, FollowingAnotherModelTakesOverAnimationsTimesAndAngles)
{
    cTestModel leader, follower;
    test::cTestPart lead("a"), follow("a"), extra("b");
    leader.m_parts = {&lead};
    follower.m_parts = {&follow, &extra};
    lead.AddClipAt(3, "run");
    lead.SetCurrentClip(3);
    lead.SetClock(0, 1.5f, 0, 0);
    follower.SyncWithModel(&leader);
    EXPECT_EQ(follow.m_nStarted, -2) << "different part counts: nothing";

    follower.m_parts = {&follow};
    // Clips are matched by name, not by index: run is 3 in the leader and 5 here. The follower
    // starts its own 5 and keeps the leader's 3 as the synced index.
    follow.AddClipAt(5, "run");
    lead.m_vAngles = {0, 30, 0};
    follower.SyncWithModel(&leader);
    EXPECT_EQ(follow.m_nStarted, 5);
    EXPECT_EQ(follow.GetSyncedAnimIndex(), 3);
    EXPECT_FLOAT_EQ(follow.GetAnimElapsedTime(), 1.5f);
    EXPECT_EQ(follow.m_vAngles, tVect3(0, 30, 0));
    follow.m_nStarted = -2;
    follower.SyncWithModel(&leader);
    EXPECT_EQ(follow.m_nStarted, -2) << "the same animation is not restarted";
    lead.SetCurrentClip(-1);
    follower.SyncWithModel(&leader);
    EXPECT_EQ(follow.m_nStops, 1);
}

TEST(ModelGameRecord, RoundTripsAndAShortOrDamagedRecordChangesNothing)
{
    cTestModel saved;
    test::cTestPart savedPart;
    savedPart.m_nSaved = 42;
    saved.m_parts = {&savedPart};
    saved.SetPos({1, 2, 3});
    saved.SetRot(tVect3(10, 20, 30));
    saved.SetScaleRel({2, 2, 2});
    cByteStream stream(256, 0);
    ASSERT_EQ(saved.GameSave(stream), 1);
    const std::string bytes(reinterpret_cast<const char*>(stream.GetBuf()), stream.GetSize());

    cTestModel loaded;
    test::cTestPart loadedPart;
    loaded.m_parts = {&loadedPart};
    stream.Rewind();
    ASSERT_EQ(loaded.GameLoad(stream), 1);
    EXPECT_TRUE(test::Near(loaded.GetPos(), tVect3(1, 2, 3), 1e-5f));
    EXPECT_TRUE(test::Near(loaded.GetRotAngles(), tVect3(10, 20, 30), 1e-3f));
    EXPECT_EQ(loaded.GetScaleRel(), tVect3(2, 2, 2));
    EXPECT_EQ(loadedPart.m_nSaved, 42);

    std::string nan = bytes;
    const float bad = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&nan[4], &bad, sizeof bad);
    std::string badPart = bytes;
    // The part's value closes the record, and its last byte holds the sign bit on a little-endian
    // machine. This damage shows up only after the model's own fields have been read.
    badPart[badPart.size() - 1] = static_cast<char>(0x80); // a negative part value
    test::LogCapture log;
    for (const std::string& record : {bytes.substr(0, 20), bytes.substr(0, bytes.size() - 1), nan, badPart})
    {
        cTestModel target;
        test::cTestPart part;
        target.m_parts = {&part};
        // Differs from the record's (1, 2, 3) and from a fresh model's position, so a load that
        // stored or reset fields before failing would be caught.
        target.SetPos({7, 7, 7});
        cByteStream input(256, 0);
        input.Write(record.data(), static_cast<int>(record.size()));
        input.Rewind();
        EXPECT_EQ(target.GameLoad(input), 0) << record.size();
        EXPECT_EQ(target.GetPos(), tVect3(7, 7, 7));
        EXPECT_EQ(target.GetScaleRel(), tVect3(1, 1, 1));
        EXPECT_TRUE(test::Near(target.GetRotRel(), i3x3));
    }
    EXPECT_NE(log.Text().find("game record cut short"), std::string::npos);
}

TEST(BodyCommand, ConstantsHaveTheirValuesInRegistrationOrder)
{
    const tBodyCommand fresh;
    EXPECT_EQ(fresh.m_nCommand, 0u);
    EXPECT_EQ(fresh.m_nExtCommand, 0u);
    EXPECT_EQ(fresh.m_vRotation, nullVect);
    const uint32_t values[] = {0x1,      0x2,      0x4,     0x8,     0x10,      0x20,     0x40,
                               0x80,     0x100,    0x400,   0x200,   0x80000,   0x100000, 0x200000,
                               0x400000, 0x800000, 0x10000, 0x20000, 0x1000000, 0x2000000};
    ASSERT_EQ(std::size(g_bodyCommandConstants), std::size(values));
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(g_bodyCommandConstants[i].value, values[i]) << g_bodyCommandConstants[i].name;
    // The table is not in ascending order: 0x400 stands at place 9, before 0x200 at place 10. The
    // names are checked too, so that this pair cannot be swapped unnoticed.
    EXPECT_STREQ(g_bodyCommandConstants[9].name, "BODYCMD_SECFIRE");
    EXPECT_STREQ(g_bodyCommandConstants[10].name, "BODYCMD_RELOAD");
    EXPECT_EQ(BODYCMD_RELOAD, 0x200u);
}
} // namespace
