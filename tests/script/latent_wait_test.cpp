// Latent waits of engine objects, polled by the class manager's update pass.
#include "script_test_classes.h"

#include "support/test_support.h"

namespace test
{
namespace
{
// Objects are made through the class manager and addressed by record index. A waiting object is
// polled by UpdateAll but its Update is skipped, so a missing "U" entry in the trace means that it
// is still waiting.
class LatentWaits : public ScriptWorld
{
protected:
    cBaseClass* Object(int index) { return g_pClassManager->GetObjectA(index)->GetObject(); }
    // Frame updates of length dt; what Update calls happened.
    std::string Frames(int count, float dt)
    {
        // Clearing first makes the returned trace cover these frames alone.
        g_calls.clear();
        for (int i = 0; i < count; ++i)
            g_pClassManager->UpdateAll(dt);
        return g_calls;
    }
};

TEST_F(LatentWaits, ATimedPauseEndsWhenItsTimeHasPassedAndUpdateRunsThatFrame)
{
    Make("cTestLamp");
    Object(0)->Pause(0.5f);
    // Two frames use up 0.4 of the 0.5 seconds. The third brings the total to 0.6, which ends the
    // wait and runs Update in the same pass.
    EXPECT_EQ(Frames(2, 0.2f), "");
    EXPECT_TRUE(Object(0)->IsLatent());
    EXPECT_EQ(Frames(1, 0.2f), "U0 ");
    EXPECT_FALSE(Object(0)->IsLatent());

    // PauseFix counts in milliseconds: 0.2 seconds fall short of 250, and another 0.05 reach it.
    Object(0)->PauseFix(250);
    EXPECT_EQ(Frames(1, 0.2f), "");
    EXPECT_EQ(Frames(1, 0.05f), "U0 ");
}

TEST_F(LatentWaits, ZeroEndsAtTheFirstPollAndANegativePauseOnlyByBeingKilled)
{
    Make("cTestLamp");
    Object(0)->Pause(0);
    EXPECT_EQ(Frames(1, 0.01f), "U0 ");
    Object(0)->Pause(-1);
    EXPECT_EQ(Frames(5, 10.0f), "");
    // This clears another kind of wait, so the endless pause must survive it.
    Object(0)->UnSetLatent(LATENT_TARGET);
    EXPECT_TRUE(Object(0)->IsLatent());
    Object(0)->LatentKill();
    EXPECT_FALSE(Object(0)->IsLatent());
    EXPECT_EQ(Frames(1, 0.01f), "U0 ");
}

TEST_F(LatentWaits, ATargetWaitLastsAsLongAsTheTargetsOwnWait)
{
    for (int i = 0; i < 3; ++i)
        Make("cTestLamp");
    Object(1)->Pause(0.3f);
    Object(0)->WaitForTarget(1);
    Object(2)->WaitForTarget(1);
    EXPECT_EQ(Object(0)->GetTarget(), Object(1));
    EXPECT_EQ(Frames(1, 0.2f), "");
    // Object 1's wait ends during the pass: 2 sees it at once, 0 polled before it at the next frame.
    EXPECT_EQ(Frames(1, 0.2f), "U1 U2 ");
    EXPECT_EQ(Frames(1, 0.2f), "U0 U1 U2 ");
}

TEST_F(LatentWaits, ADestroyedTargetEndsTheWaitInsteadOfBeingRead)
{
    Make("cTestLamp");
    Make("cTestLamp");
    // The target never stops waiting by itself, so only its removal can release object 0.
    Object(1)->Pause(-1);
    Object(0)->WaitForTarget(1);
    EXPECT_EQ(Frames(2, 0.1f), "");
    g_pClassManager->RemoveObject(1);
    EXPECT_EQ(Object(0)->GetTarget(), nullptr);
    EXPECT_EQ(Frames(1, 0.1f), "U0 ");
}

TEST_F(LatentWaits, WaitingOnNoObjectKeepsThePreviousTargetOrEndsAtOnce)
{
    Make("cTestLamp");
    Make("cTestLamp");
    // Object 0 has had no target yet, so there is nothing to wait on and the first poll ends the
    // wait.
    Object(0)->WaitForTarget(-1);
    EXPECT_EQ(Frames(1, 0.1f), "U0 U1 ");
    Object(1)->Pause(-1);
    Object(0)->WaitForTarget(1);
    // Killing the wait leaves the target set. Index 7 names no record, so the next call waits on
    // object 1 again, whose endless pause keeps both silent.
    Object(0)->LatentKill();
    Object(0)->WaitForTarget(7);
    EXPECT_EQ(Object(0)->GetTarget(), Object(1)) << "an index naming no record keeps the previous target";
    EXPECT_EQ(Frames(1, 0.1f), "");
}
} // namespace
} // namespace test
