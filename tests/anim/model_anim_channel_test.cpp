// Animation channels of multi-channel parts: time and phase over frames, clip switches and their
// blend windows, frozen clips with a forced blend, and followers (order, detaching, forwarded
// clip names, refused loops, leaders that go away).
#include "model_part_ma_fixtures.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using test::cMAClips;

class ModelAnimChannel : public ::testing::Test
{
protected:
    cModelPartMA& Body()
    {
        if (!m_instance) m_instance = std::make_unique<test::cTestInstance>(m_def.get());
        return test::BodyOf(*m_instance);
    }
    cModelAnimChannel& Channel(int index) { return *Body().GetAnimChannel(index); }

    cMAClips m_clips;
    test::DefPtr m_def = test::NewMADef(3);
    std::unique_ptr<test::cTestInstance> m_instance;
};

struct tChannelTimeCase
{
    const char* name;
    float length;
    int loop;
    float start;
    std::vector<float> steps;
    float elapsed;
    float phase;
};

TEST_F(ModelAnimChannel, FramesAndTimesGiveElapsedTimeAndPhase)
{
    const tChannelTimeCase cases[] = {
        {"one-shot stops at its end", 2, 0, 0, {1.5f, 1.5f}, 2, 1},
        {"loop wraps only its phase", 2, 1, 0, {1.5f, 1.0f}, 2.5f, 0.25f},
        {"negative time of a one-shot", 2, 0, -0.5f, {}, -0.5f, 0},
        {"negative time of a loop truncates toward zero", 1, 1, -0.25f, {}, -0.25f, -0.25f},
        {"end of a loop is phase 1", 2, 1, 2, {}, 2, 1},
    };
    for (const tChannelTimeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_instance.reset();
        m_def = test::NewMADef(3);
        m_clips.Add(*m_def, "clip", c.length, c.loop, nullVect);
        cModelAnimChannel& channel = Channel(0);
        ASSERT_TRUE(Body().SetAnim(0, 0, -1, 0));
        if (c.start != 0) channel.SetAnimElapsedTime(c.start);
        for (float step : c.steps)
            Body().Update(step);
        EXPECT_FLOAT_EQ(channel.GetAnimElapsedTime(), c.elapsed);
        EXPECT_FLOAT_EQ(channel.GetBoneTransformTime(), c.phase);
    }
}

TEST_F(ModelAnimChannel, SwitchingClipsOpensTheBlendWindows)
{
    m_clips.Add(*m_def, "walk", 1, 1, nullVect, nullQuat, 0.25f, 0.5f);
    cModelAnimBone* run = m_clips.Add(*m_def, "run", 1, 1, nullVect, nullQuat, 0.125f, 0.75f);
    cModelAnimChannel& channel = Channel(1);
    EXPECT_EQ(channel.GetAnimBlendTime(), -1.0f);
    EXPECT_STREQ(channel.GetAnimName(), "None");
    EXPECT_EQ(channel.GetAnimStatus(), ANIM_TIME_END);

    // The first clip shows no fade.
    ASSERT_TRUE(Body().SetAnim(0, 0, -1, 1));
    EXPECT_EQ(channel.GetAnimBlendBase(), 0.0f);
    EXPECT_EQ(channel.GetAnimBlendTime(), 0.0f);
    Body().Update(0.5f);

    // The second fades over its blend-in and the first one's blend-out, from the given start.
    ASSERT_TRUE(channel.SetAnim(run, 0.25f, -1));
    EXPECT_STREQ(channel.GetAnimName(), "run");
    EXPECT_FLOAT_EQ(channel.GetAnimBlendTime(), 0.125f + 0.5f);
    EXPECT_FLOAT_EQ(channel.GetAnimBlendBase(), 0.25f);
    EXPECT_FLOAT_EQ(channel.GetAnimElapsedTime(), 0.25f);
    EXPECT_TRUE(channel.IsBlending());

    // The same clip again only moves its time.
    ASSERT_TRUE(Body().SetAnim(1, 0.5f, 3.0f, 1));
    EXPECT_FLOAT_EQ(channel.GetAnimElapsedTime(), 0.5f);
    EXPECT_FLOAT_EQ(channel.GetAnimBlendTime(), 0.625f);

    // An explicit blend sets the window; after a resetting stop the next clip starts unfaded.
    ASSERT_TRUE(Body().SetAnim(0, 0.0f, 2.0f, 1));
    EXPECT_EQ(channel.GetAnimBlendTime(), 2.0f);
    Body().StopAnimation(1, 1);
    EXPECT_FALSE(channel.IsPlaying());
    EXPECT_EQ(channel.GetAnimBlendTime(), -1.0f);
    ASSERT_TRUE(Body().SetAnim(1, 0, -1, 1));
    EXPECT_EQ(channel.GetAnimBlendTime(), 0.0f);
}

TEST_F(ModelAnimChannel, FrozenClipRunsItsForcedBlendThenGoesBackToItsStart)
{
    m_clips.Add(*m_def, "walk", 4, 1, nullVect);
    cModelAnimChannel& channel = Channel(0);
    ASSERT_TRUE(Body().SetAnim(0, 0, 1.0f, 0));
    channel.SetAnimSpeedFactor(0);
    channel.SetAnimElapsedTime(0.5f);
    channel.SetAnimBlendBase(0.5f);
    channel.SetAnimBlendTime(1.0f);
    channel.SetAnimForceBlendSpeedFactor(2.0f);
    Body().Update(0.25f);
    EXPECT_FLOAT_EQ(channel.GetAnimElapsedTime(), 1.0f);
    Body().Update(0.25f);
    EXPECT_FLOAT_EQ(channel.GetAnimElapsedTime(), 1.5f);
    // The window has closed: back to time 0 with the window and the forced factor gone.
    Body().Update(0.25f);
    EXPECT_EQ(channel.GetAnimElapsedTime(), 0.0f);
    EXPECT_EQ(channel.GetAnimBlendTime(), 0.0f);
    EXPECT_EQ(channel.GetAnimForceBlendSpeedFactor(), 0.0f);
    Body().Update(0.25f);
    EXPECT_EQ(channel.GetAnimElapsedTime(), 0.0f);

    // Freezing through the speed factor closes the window.
    channel.SetAnimBlendTime(1.0f);
    channel.SetAnimBlendBase(0.5f);
    channel.SetAnimSpeedFactor(0);
    EXPECT_EQ(channel.GetAnimBlendBase(), 0.0f);
    EXPECT_EQ(channel.GetAnimBlendTime(), 0.0f);
}

// A leader body and a follower body of another definition whose clips carry the leader part's
// prefix as well as plain names.
class ModelAnimChannelFollowers : public ModelAnimChannel
{
protected:
    ModelAnimChannelFollowers()
    {
        m_clips.Add(*m_def, "walk", 2, 1, nullVect);
        m_clips.Add(*m_def, "wave", 2, 1, nullVect);
        m_clips.Add(*m_otherDef, "walk", 2, 1, nullVect);
        m_clips.Add(*m_otherDef, "body/walk", 2, 1, nullVect);
        m_clips.Add(*m_otherDef, "wave", 2, 1, nullVect);
        m_other = std::make_unique<test::cTestInstance>(m_otherDef.get());
    }
    cModelPartMA& Other() { return test::BodyOf(*m_other); }
    cModelAnimChannel& OtherChannel(int index) { return *Other().GetAnimChannel(index); }
    // The followers of the leader, first to last, as channel ids of the other body.
    std::string FollowerIds(const cModelAnimChannel& leader)
    {
        std::string ids;
        for (const cModelAnimChannel* f = leader.GetSyncChannel(); f; f = f->GetNextSyncChannel())
            ids += std::to_string(f->GetChannelID());
        return ids;
    }

    test::DefPtr m_otherDef = test::NewMADef(3);
    std::unique_ptr<test::cTestInstance> m_other;
};

TEST_F(ModelAnimChannelFollowers, NewFollowersGoFirstAndDetachingKeepsTheOthersInOrder)
{
    cModelAnimChannel& leader = Channel(0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(OtherChannel(i).SetSyncWith(&leader));
    EXPECT_EQ(FollowerIds(leader), "210");
    EXPECT_TRUE(OtherChannel(1).IsSyncChild());
    EXPECT_EQ(OtherChannel(1).GetSyncFromChannel(), &leader);

    ASSERT_TRUE(OtherChannel(1).SetSyncWith(nullptr));
    EXPECT_EQ(FollowerIds(leader), "20");
    EXPECT_FALSE(OtherChannel(1).IsSyncChild());
    ASSERT_TRUE(OtherChannel(2).SetSyncWith(nullptr));
    EXPECT_EQ(FollowerIds(leader), "0");
}

TEST_F(ModelAnimChannelFollowers, FollowersLoopsAreRefused)
{
    ASSERT_TRUE(OtherChannel(0).SetSyncWith(&Channel(0)));
    ASSERT_TRUE(OtherChannel(1).SetSyncWith(&OtherChannel(0)));
    test::LogCapture log;
    EXPECT_FALSE(Channel(0).SetSyncWith(&OtherChannel(1)));
    EXPECT_FALSE(Channel(0).SetSyncWith(&OtherChannel(0)));
    EXPECT_FALSE(Channel(1).SetSyncWith(&Channel(1)));
    EXPECT_NE(log.Text().find("cannot follow"), std::string::npos);
    EXPECT_FALSE(Channel(0).IsSyncChild());
    EXPECT_FALSE(Channel(1).IsSyncChild());
    // Clips and time steps pass down the chain and end.
    ASSERT_TRUE(Body().SetAnim(0, 0, -1, 0));
    EXPECT_STREQ(OtherChannel(1).GetAnimName(), "body/walk");
    Body().Update(0.5f);
    Other().Update(0.5f);
    EXPECT_FLOAT_EQ(OtherChannel(1).GetAnimElapsedTime(), 0.5f);
}

TEST_F(ModelAnimChannelFollowers, ClipsTimesAndStopsReachTheFollowersUnderTheirNames)
{
    ASSERT_TRUE(Body().SetAnim(0, 0, -1, 0));
    Body().Update(0.5f);
    // Joining a playing leader starts its clip, under the leader part's prefix, at its time.
    ASSERT_TRUE(OtherChannel(2).SetSyncWith(&Channel(0)));
    EXPECT_STREQ(OtherChannel(2).GetAnimName(), "body/walk");
    EXPECT_FLOAT_EQ(OtherChannel(2).GetAnimElapsedTime(), 0.5f);
    EXPECT_EQ(Other().GetPlayingMask(), 0x4u);

    Body().Update(0.25f);
    EXPECT_FLOAT_EQ(OtherChannel(2).GetAnimElapsedTime(), 0.75f);
    // The follower takes its leader's time in its own frame too.
    Channel(0).SetAnimElapsedTime(1.25f);
    Other().Update(0.1f);
    EXPECT_FLOAT_EQ(OtherChannel(2).GetAnimElapsedTime(), 1.25f);

    // Without the prefixed clip the plain name is used; a part that wants plain names gets them.
    ASSERT_TRUE(Body().SetAnim(1, 0, -1, 0));
    EXPECT_STREQ(OtherChannel(2).GetAnimName(), "wave");
    Other().SetFlag(PART_FLAG_PLAIN);
    ASSERT_TRUE(Body().SetAnim(0, 0, -1, 0));
    EXPECT_STREQ(OtherChannel(2).GetAnimName(), "walk");

    Body().StopAnimation(0, 0);
    EXPECT_FALSE(OtherChannel(2).IsPlaying());
    EXPECT_EQ(Other().GetPlayingMask(), 0u);
}

TEST_F(ModelAnimChannelFollowers, DetachingANonFollowerStopsItsClipAndRestartsTheMachine)
{
    m_otherDef->GetPart(0)->SetParam("bsm", "Walker");
    m_other = std::make_unique<test::cTestInstance>(m_otherDef.get());
    ASSERT_TRUE(Other().Init());
    auto* machine = static_cast<test::cTestMachine*>(Other().GetBodyStateMachine());
    ASSERT_TRUE(Other().SetAnim(0, 0, 0.5f, 1));
    ASSERT_TRUE(OtherChannel(1).SetSyncWith(nullptr));
    EXPECT_FALSE(OtherChannel(1).IsPlaying());
    EXPECT_EQ(OtherChannel(1).GetAnimBlendTime(), 0.5f);
    EXPECT_EQ(machine->m_nBegins, 1);
}

TEST_F(ModelAnimChannelFollowers, ALeaderThatGoesAwayLeavesNoLinkBehind)
{
    ASSERT_TRUE(OtherChannel(0).SetSyncWith(&Channel(0)));
    ASSERT_TRUE(Channel(1).SetSyncWith(&OtherChannel(1)));
    m_instance.reset();
    EXPECT_FALSE(OtherChannel(0).IsSyncChild());
    EXPECT_EQ(OtherChannel(1).GetSyncChannel(), nullptr);
    Other().Update(0.1f);
}
} // namespace
