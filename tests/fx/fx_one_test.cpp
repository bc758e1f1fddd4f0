// The one-particle effect's life and drawing switches, the base commands and life cycles, and
// effect bones that now start real effects of the manager.
#include "fx_fixture.h"

#include "fx/fx_one.h"

#include "fx_skeleton.h"

#include "quorblet/bone_fx.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/model.h"
#include "quorblet/model_replicator.h"

#include <gtest/gtest.h>

namespace
{
using test::EffectScript;
using test::FxTest;

// Drives the life of effects through Update, which returns 1 once the effect is finished, with
// commands sent in between. It covers the one-particle effect, a minimal class that adds removal
// to the base protocol, the bare base class, and a skeleton bone that obtains its effect from the
// manager. The update and draw switches and their counters are statics shared by all effects, so a
// test that turns them off must turn them back on.
TEST(FxOne, LivesOneLifeWhateverTheCommandsAndCountsItsCalls)
{
    cFXOne fx;
    fx.Init();
    EXPECT_FLOAT_EQ(fx.m_fLife, 36000.0f);
    int finished = 0;
    // Ten steps of 3599 s make 35990, just short of the 36000 s life.
    for (int hour = 0; hour < 10; ++hour)
        finished += fx.Update(3599.0f);
    EXPECT_EQ(finished, 0);
    fx.SendCmd(FX_CMD_STOP);
    // The stop changed nothing: the effect ends here because its age reaches 36090. Play does not
    // revive it either, while Init does.
    EXPECT_EQ(fx.Update(100.0f), 1);
    fx.SendCmd(FX_CMD_PLAY);
    EXPECT_EQ(fx.Update(0.1f), 1);
    fx.Init();
    EXPECT_EQ(fx.Update(0.1f), 0);

    const int updates = cFXBase::m_nUpdate;
    const int draws = cFXBase::m_nDraw;
    cFXBase::m_bUpdate = 0;
    cFXBase::m_bDraw = 0;
    const float age = fx.m_fAge;
    // With updating off the call is still counted, but the age stands still, even for a step
    // longer than the whole life.
    EXPECT_EQ(fx.Update(50000.0f), 0);
    EXPECT_EQ(fx.m_fAge, age);
    fx.Draw();
    cFXBase::m_bUpdate = 1;
    cFXBase::m_bDraw = 1;
    EXPECT_EQ(cFXBase::m_nUpdate, updates + 1);
    EXPECT_EQ(cFXBase::m_nDraw, draws + 1);
}

TEST(FxOne, ColoursArePackedClampedWithoutSpillingIntoTheNextByte)
{
    const float inRange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    // Alpha goes into the top byte, then red, green and blue. Fractions are cut, not rounded: 0.5
    // x 255 = 127.5 becomes 0x7F.
    EXPECT_EQ(PackFxColour(inRange), 0xFFFF7F00u);
    const float outOfRange[4] = {2.0f, -1.0f, 0.25f, 0.5f};
    EXPECT_EQ(PackFxColour(outOfRange), 0x7FFF003Fu);
}

// An effect that follows the base protocol: the base commands and life cycles, nothing else.
class cCycleFx : public cFXBase
{
public:
    void SendCmd(int command) override { BaseCommand(command); }
    int Update(float dt) override
    {
        // When the base reports no advance, the answer depends on the state alone, so a removed
        // effect keeps returning 1 and a frozen one returns 0.
        if (!AdvanceLife(dt)) return m_nPlayState == FX_REMOVED;
        // A life that ran out with no cycles left shows up as stopped, and this turns it into
        // removed.
        if (m_nPlayState == FX_STOPPED) m_nPlayState = FX_REMOVED;
        return m_nPlayState == FX_REMOVED;
    }
};

TEST(FxBase, AutoPlayLifeCyclesAndCommandsFollowTheProtocol)
{
    cCycleFx fx;
    fx.m_fLifeMin = fx.m_fLifeMax = 1.0f;
    // Counts the repeats after the first life, so the effect lives two lives of 1 s.
    fx.m_nLifeCycles = 1;
    fx.m_vPos = {1, 2, 3};
    fx.Init();
    EXPECT_EQ(fx.m_nPlayState, FX_STOPPED);
    // Init leaves the effect stopped; the first update starts it by itself and records the old
    // position.
    EXPECT_EQ(fx.Update(0.5f), 0);
    EXPECT_EQ(fx.m_nPlayState, FX_PLAYING);
    EXPECT_EQ(fx.m_vOldPos.z, 3.0f);
    EXPECT_EQ(fx.m_bbox.max.x, 0.0f); // the reset of the auto play
    EXPECT_EQ(fx.Update(0.6f), 0);    // the first cycle ends and the second starts
    EXPECT_EQ(fx.m_nLifeCycles, 0);
    EXPECT_EQ(fx.m_nPlayState, FX_PLAYING);
    EXPECT_EQ(fx.Update(1.0f), 1);
    EXPECT_EQ(fx.m_nPlayState, FX_REMOVED);
    EXPECT_EQ(fx.Update(1.0f), 1);

    fx.m_fLifeMin = fx.m_fLifeMax = 5.0f;
    fx.SendCmd(FX_CMD_PLAY);
    EXPECT_FLOAT_EQ(fx.m_fLife, 5.0f);
    // Widens the range so that a newly drawn life could differ from 5, which would expose a resume
    // that draws again.
    fx.m_fLifeMax = 9.0f;
    fx.SendCmd(FX_CMD_PAUSE);
    fx.SendCmd(FX_CMD_PLAY); // paused: no new life
    EXPECT_FLOAT_EQ(fx.m_fLife, 5.0f);
    fx.Update(2.0f);
    fx.SendCmd(FX_CMD_PAUSE);
    fx.Update(2.0f);
    // Only the 2 s played before the pause count.
    EXPECT_FLOAT_EQ(fx.m_fAge, 2.0f);
    fx.SendCmd(FX_CMD_FREEZE);
    EXPECT_EQ(fx.Update(9.0f), 0);
    EXPECT_FLOAT_EQ(fx.m_fAge, 2.0f);
    fx.SendCmd(FX_CMD_RESET);
    EXPECT_EQ(fx.m_nPlayState, FX_STOPPED);
    EXPECT_FLOAT_EQ(fx.m_fAge, 0.0f);
    // An unknown command must leave the state as it was.
    fx.SendCmd(42);
    EXPECT_EQ(fx.m_nPlayState, FX_STOPPED);
}

TEST(FxBase, TheBaseClassAnswersEveryParticleQueryWithTheSharedStatics)
{
    cFXBase fx;
    EXPECT_EQ(fx.GetPPos(5), &cFXBase::t_vect3);
    EXPECT_EQ(fx.GetPColor(0), &cFXBase::t_dword);
    EXPECT_EQ(*fx.GetNParticles(), 0);
    EXPECT_EQ(fx.Update(1.0f), 0);
    fx.DrawDebugInfo(0, 0, nullptr);
    // Attaching a null modifier must be answered with 0.
    EXPECT_EQ(fx.AttachMod(nullptr), 0);
}

TEST_F(FxTest, EffectBonesStartRealEffectsAndGiveThemBack)
{
    WriteEffectFile("torch", EffectScript("torch", 11, "CLASSID_CFXONE", "  FXLife(0.5, 0.5, 0, 1, 1, 0)"));
    cFXManager& manager = Start();

    test::FxSkeletonPtr skeleton = test::NewFxSkeleton();
    auto* bone = CreateModelFromReplicator<cBoneFx>(&MODEL_REPLICATOR(cBoneFx));
    ASSERT_TRUE(bone);
    skeleton->AddBone(bone);
    bone->SetName("Fx");
    ASSERT_EQ(bone->SetParam("fxname", "torch"), 1);
    bone->SetPosRel({1, 2, 3});
    skeleton->Rebuild();
    EXPECT_EQ(bone->GetFx(), nullptr); // definitions hold no effect

    cModel model;
    cBoneSkeleton* clone = skeleton->Clone(&model);
    ASSERT_TRUE(clone);
    auto* cloneBone = static_cast<cBoneFx*>(clone->GetBone("Fx"));
    cFXBase* fx = cloneBone->GetFx();
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->m_nClassId, CLASSID_CFXONE);
    EXPECT_EQ(fx->m_pOwner, cloneBone);
    EXPECT_FLOAT_EQ(fx->m_fLife, 0.5f);
    // The definition bone took no effect, so the clone's bone holds the single use.
    EXPECT_EQ(manager.GetLoaded(manager.GetFXIndex("torch"))->useCount, 1);
    cloneBone->Update(0.25f);
    EXPECT_FLOAT_EQ(fx->m_fAge, 0.25f);
    EXPECT_EQ(fx->m_vPos, cloneBone->GetPos());
    // Destroying the clone gives its effect back, and with the last use gone the manager unloads
    // the definition.
    clone->Destroy();
    EXPECT_EQ(manager.GetLoadedCount(), 0);
}
} // namespace
