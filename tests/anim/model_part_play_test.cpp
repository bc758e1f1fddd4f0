// Model parts playing clips: time and phase over frames, blend windows, starting, switching and
// stopping clips, Init and the body state machine driven each frame, packs added and removed.
#include "model_part_fixtures.h"

#include "quorblet/anim_pak.h"
#include "quorblet/body_command.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

// Makes the counting part known by name as a class derived from cModelPart. Without a
// registration, a saved part of this class would be read back as a plain ModelPart, and the casts
// to cCountingPart would be wrong.
QB_REGISTER_MODEL_CLASS(test::cCountingPart, "CountingPart", &MODEL_REPLICATOR(cModelPart), 8, 8);

namespace
{
using test::cCountingPart;
using test::cTestControl;

// The legs of an instance of the body, with the clips given to the template before cloning.
class PartPlay : public ::testing::Test
{
protected:
    // Adds a clip to the legs of the definition with one control for each of their two bones. It
    // has to run before the first call of Legs(), which makes the instance from the definition as
    // it is then.
    void AddClip(const char* name, float length, int loop, float blendIn = 0, float blendOut = 0)
    {
        cModelAnimBone* clip = test::NewClip(name, length, loop, 2);
        clip->SetBlendIn(blendIn);
        clip->SetBlendOut(blendOut);
        for (int i = 0; i < 2; ++i)
        {
            m_controls.push_back(std::make_unique<cTestControl>());
            clip->SetControl(i, m_controls.back().get());
        }
        m_def->GetPart(0)->AddAnim(clip);
    }
    // Makes the instance on the first call and returns the same legs afterwards. After m_instance
    // is reset, the next call makes a new one from the current definition.
    cCountingPart& Legs()
    {
        if (!m_instance) m_instance = std::make_unique<test::cTestInstance>(m_def.get());
        return *static_cast<cCountingPart*>(m_instance->GetPart(0));
    }
    // The controls lie in the order the clips were added, two per clip, so Control(1, 0) is
    // element 2, the first bone of the second clip.
    cTestControl& Control(int clip, int bone) { return *m_controls[static_cast<size_t>(clip * 2 + bone)]; }

    // The clips borrow the controls: the controls outlive the definition.
    std::vector<std::unique_ptr<cTestControl>> m_controls;
    test::DefPtr m_def = test::NewBodyDef();
    std::unique_ptr<test::cTestInstance> m_instance;
};

// One run of a clip: its length, loop flag and speed factor, the frame times to step through, and
// then the elapsed time, phase and number of finish calls expected after the last step.
struct tFramesCase
{
    const char* name;
    float length;
    int loop;
    float speed;
    std::vector<float> steps;
    float elapsed;
    float phase;
    int finished;
};

TEST_F(PartPlay, FramesAdvanceTimeAndPhaseUntilAOneShotClipEnds)
{
    // Elapsed time runs on in a loop while the phase wraps: 0.6 + 0.6 = 1.2 gives phase 0.2. A
    // one-shot clip that passes its end gets ANIM_TIME_END, phase 1 and one finish call. With
    // speed 2 a step of 0.25 counts as 0.5, which is a phase of 0.25 in a clip of length 2. Length
    // 0 must not lead to a division.
    const tFramesCase cases[] = {
        {"loop wraps its phase", 1, 1, 1, {0.6f, 0.6f}, 1.2f, 0.2f, 0},
        {"one-shot inside its length", 1, 0, 1, {0.6f}, 0.6f, 0.6f, 0},
        {"one-shot past its end", 1, 0, 1, {0.6f, 0.6f}, ANIM_TIME_END, 1, 1},
        {"speed factor scales the step", 2, 1, 2, {0.25f}, 0.5f, 0.25f, 0},
        {"length 0 has phase 0", 0, 1, 1, {0.5f}, 0.5f, 0, 0},
    };
    for (const tFramesCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The order matters: the instance goes before the definition it was made from, and the
        // controls go last because the clips of the old definition still point to them.
        m_instance.reset();
        m_def = test::NewBodyDef();
        m_controls.clear();
        AddClip("clip", c.length, c.loop);
        m_def->GetPart(0)->GetAnim(0)->SetSpeedFactor(c.speed);
        cCountingPart& legs = Legs();
        ASSERT_EQ(legs.SetAnim(0, 0, -1, 0), 1);
        for (float step : c.steps)
            legs.Update(step);
        EXPECT_FLOAT_EQ(legs.GetAnimElapsedTime(), c.elapsed);
        // Taking the whole cycles off 1.2 loses some float precision, so the phase is compared
        // with a tolerance.
        EXPECT_NEAR(legs.GetBoneTransformTime(), c.phase, 1e-5f);
        EXPECT_EQ(legs.m_nFinished, c.finished);
        EXPECT_EQ(legs.GetAnimIndex(), 0) << "a finished clip stays current";
    }
    // Legs() still returns the instance of the last case in the table, the clip of length 0.
    // Reordering the cases would change what this line checks.
    EXPECT_FLOAT_EQ(Legs().GetAnimStatus(), 0) << "a clip of length 0";
}

// A blend time of -1 asks for the clips' own times. The first clip has nothing to blend from, so
// its window is 0 and the bones are posed inside SetAnim. The second blends for its own blend-in
// plus the blend-out of the clip it replaces, 0.3 + 0.2 = 0.5.
TEST_F(PartPlay, TheFirstClipPosesAtOnceAndLaterOnesBlendOverBothClipsTimes)
{
    AddClip("idle", 2, 1, 0.1f, 0.2f);
    AddClip("walk", 1, 1, 0.3f, 0.4f);
    cCountingPart& legs = Legs();
    EXPECT_FLOAT_EQ(legs.GetBlendTime(), -1) << "never started";
    ASSERT_EQ(legs.SetAnim(0, 0, -1, 0), 1);
    EXPECT_FLOAT_EQ(legs.GetBlendBase(), 0);
    EXPECT_FLOAT_EQ(legs.GetBlendTime(), 0);
    EXPECT_GT(Control(0, 0).m_nCalls, 0) << "bones posed at once";
    EXPECT_EQ(legs.GetBone(1)->GetAnimControl(), &Control(0, 1));

    ASSERT_EQ(legs.SetAnim(1, 0.5f, -1, 0), 1);
    // The blend base is the time at which the new clip starts, so a clip started at 0.5 begins its
    // blend there and not halfway through it.
    EXPECT_FLOAT_EQ(legs.GetBlendBase(), 0.5f);
    EXPECT_FLOAT_EQ(legs.GetBlendTime(), 0.3f + 0.2f) << "walk's blend-in and idle's blend-out";
    EXPECT_FLOAT_EQ(legs.GetAnimElapsedTime(), 0.5f);
    EXPECT_FLOAT_EQ(legs.GetBoneTransformTime(), 0.5f) << "phased against the new clip's length";
    EXPECT_EQ(legs.GetBone(0)->GetAnimControl(), &Control(1, 0));

    // The first argument asks for a reset, which makes the part forget that it has played. The
    // next clip is then treated like the first: no window, and its controls are called again at
    // once, which the call count taken here shows.
    legs.StopAnimation(1, 0);
    const int before = Control(0, 0).m_nCalls;
    ASSERT_EQ(legs.SetAnim(0, 0, -1, 0), 1);
    EXPECT_FLOAT_EQ(legs.GetBlendTime(), 0) << "a resetting stop starts over without a fade";
    EXPECT_GT(Control(0, 0).m_nCalls, before);
}

TEST_F(PartPlay, ABlendWindowOnceClosedStaysClosed)
{
    AddClip("idle", 2, 1);
    AddClip("walk", 2, 1);
    cCountingPart& legs = Legs();
    legs.SetAnim(0, 0, -1, 0);
    // The window starts at 0.25 and is 0.5 long, so it ends at 0.75. Time 0.5 is inside and 0.8 is
    // past it, which sets both base and blend time to 0. Time 0.3 would lie inside the old window
    // again, but with its values gone there is nothing to reopen.
    legs.SetAnim(1, 0.25f, 0.5f, 0);
    EXPECT_FLOAT_EQ(legs.GetBlendBase(), 0.25f);
    EXPECT_FLOAT_EQ(legs.GetBlendTime(), 0.5f);
    legs.SetAnimElapsedTime(0.5f);
    EXPECT_FLOAT_EQ(legs.GetBlendTime(), 0.5f) << "inside the window";
    legs.SetAnimElapsedTime(0.8f);
    EXPECT_FLOAT_EQ(legs.GetBlendBase(), 0);
    EXPECT_FLOAT_EQ(legs.GetBlendTime(), 0);
    legs.SetAnimElapsedTime(0.3f);
    EXPECT_FLOAT_EQ(legs.GetBlendTime(), 0) << "stepping back does not reopen it";
    legs.SetAnimSpeedFactor(0);
    EXPECT_FLOAT_EQ(legs.GetAnimSpeedFactor(), 0);
}

TEST_F(PartPlay, RefusedClipsStopThePartOrLeaveItAlone)
{
    AddClip("idle", 1, 1);
    cCountingPart& legs = Legs();
    ASSERT_EQ(legs.SetAnim(0, 0, -1, 0), 1);
    test::LogCapture log;
    // Starting by name differs from starting by index here: a name the part does not have also
    // stops the clip that was playing, and the message names the clip, the base bone and the
    // model.
    EXPECT_EQ(legs.SetAnim("run", 0), 0);
    EXPECT_EQ(legs.GetAnimIndex(), -1) << "an unknown clip stops the part";
    EXPECT_NE(log.Text().find("Could not set anim 'run' on bone 'Pelvis' on model 'hero'"),
              std::string::npos);
    EXPECT_FLOAT_EQ(legs.GetAnimElapsedTime(), ANIM_TIME_END);

    // The ragdoll flag makes the part refuse a clip it has, until PART_FLAG_PLAIN lets it play
    // regardless.
    m_instance->m_bRagdoll = 1;
    EXPECT_EQ(legs.SetAnim(0, 0, -1, 0), 0) << "a ragdoll owns the bones";
    legs.SetFlag(PART_FLAG_PLAIN);
    EXPECT_EQ(legs.SetAnim(0, 0, -1, 0), 1);

    // A part outside a definition has its clip but no base bone, so the start fails with its own
    // message. No definition owns this part, so the test destroys it itself.
    cModelPart* loose = static_cast<cModelPart*>(cModelPart::CreateModel());
    loose->AddAnim(test::NewClip("idle", 1, 1));
    EXPECT_EQ(loose->SetAnim("idle", 0), 0);
    EXPECT_NE(log.Text().find("there is no base bone"), std::string::npos);
    loose->Destroy();
}

TEST_F(PartPlay, SmoothSwitchKeepsThePositionInTheCycle)
{
    AddClip("walk", 2, 1);
    AddClip("run", 1, 1);
    cCountingPart& legs = Legs();
    EXPECT_EQ(legs.SetAnimSmooth("walk", 0), 1) << "nothing current: a plain start";
    // The status is not wrapped: 2.5 in a clip of length 2 is 1.25, one full cycle and a quarter.
    legs.Update(2.5f);
    EXPECT_FLOAT_EQ(legs.GetAnimStatus(), 1.25f);
    EXPECT_EQ(legs.SetAnimSmooth("walk", 0), 1);
    EXPECT_FLOAT_EQ(legs.GetAnimElapsedTime(), 2.5f) << "the same clip is left alone";
    // An unknown name leaves walk playing, while SetAnim with an unknown name stops the part.
    EXPECT_EQ(legs.SetAnimSmooth("crawl", 0), 0);
    EXPECT_EQ(legs.GetAnimIndex(), 0);
    EXPECT_EQ(legs.SetAnimSmooth("run", 0), 1);
    EXPECT_FLOAT_EQ(legs.GetAnimElapsedTime(), 0.5f);
}

TEST_F(PartPlay, StoppingReleasesTheBonesAndTheVelocity)
{
    AddClip("walk", 1, 1);
    m_def->GetPart(0)->GetAnim(0)->SetVelocity({0, 0, 2});
    cCountingPart& legs = Legs();
    legs.SetAnim(0, 0, -1, 0);
    EXPECT_EQ(legs.GetVelocity(), tVect3(0, 0, 2));
    // The applied velocity of 1.5 differs from the clip's 2 on purpose: after the stop the
    // previous velocity must be the one that was applied, not the one the clip asked for.
    legs.SetAppliedVelocity({0, 0, 1.5f});
    // A stop without reset still counts as a finish, clears the velocity and takes the clip's
    // controls off the bones. The blend time stays 0 instead of going back to the -1 of a part
    // that never played.
    legs.StopAnimation(0, 0);
    EXPECT_EQ(legs.GetVelocity(), nullVect);
    EXPECT_EQ(legs.GetPrevVelocity(), tVect3(0, 0, 1.5f));
    EXPECT_EQ(legs.GetBone(0)->GetAnimControl(), nullptr);
    EXPECT_FLOAT_EQ(legs.GetAnimStatus(), ANIM_TIME_END);
    EXPECT_EQ(legs.m_nFinished, 1);
    EXPECT_FLOAT_EQ(legs.GetBlendTime(), 0) << "no reset: the window is kept";
}

TEST_F(PartPlay, InitStartsADefaultClipAndCreatesTheMachineTheOwnerCalls)
{
    AddClip("default", 1, 1);
    // Only the torso names a machine class, so the same run shows a part with a machine and one
    // without.
    m_def->GetPart(1)->SetParam("bsm", "HeroTorso");
    cCountingPart& legs = Legs();
    // Taking ownership runs Init on the parts. The test never calls SetAnim, so the legs can only
    // be playing because of that.
    m_instance->Own();
    EXPECT_EQ(legs.GetAnimIndex(), 0) << "a single clip named default";
    EXPECT_EQ(legs.GetBodyStateMachine(), nullptr) << "no machine class";
    auto* machine = static_cast<test::cTestMachine*>(m_instance->GetPart(1)->GetBodyStateMachine());
    ASSERT_NE(machine, nullptr);
    EXPECT_STREQ(machine->GetClassType(), "ScriptedBodyStateMachine");
    EXPECT_EQ(machine->m_className, "HeroTorso");
    EXPECT_EQ(machine->m_pPart, m_instance->GetPart(1));
    EXPECT_EQ(m_instance->GetPart(1)->Init(), 1) << "kept";
}

TEST_F(PartPlay, InitOnAClientMakesAPlainMachineOnlyWhenTheOwnerAsks)
{
    m_def->GetPart(0)->SetParam("bsm", "HeroLegs");
    m_def->GetPart(1)->SetParam("bsm", "NoSuchScript");
    cCountingPart& legs = Legs();
    // The manager is switched to client before the entity takes ownership, so the first Init makes
    // no machine even though the legs name a class.
    m_instance->m_manager.m_bServer = 0;
    m_instance->Own();
    EXPECT_EQ(legs.GetBodyStateMachine(), nullptr);
    // With this property the client makes a machine too, but a plain one: the class type is
    // BodyStateMachine although the parameter says HeroLegs.
    m_instance->m_entity.SetProps(ENTITY_PROP_CLIENT_BODY);
    EXPECT_EQ(legs.Init(), 0);
    ASSERT_NE(legs.GetBodyStateMachine(), nullptr);
    EXPECT_STREQ(static_cast<test::cTestMachine*>(legs.GetBodyStateMachine())->GetClassType(),
                 "BodyStateMachine");

    // Back on the server the scripted class is looked up. The torso got no machine as a client, so
    // this Init has to create one. The unknown name leaves it without a machine, with no fallback
    // to the plain kind.
    m_instance->m_manager.m_bServer = 1;
    test::LogCapture log;
    cModelPart* torso = m_instance->GetPart(1);
    EXPECT_EQ(torso->Init(), 0);
    EXPECT_EQ(torso->GetBodyStateMachine(), nullptr);
    EXPECT_NE(log.Text().find("Could not create scripted body state machine: NoSuchScript"),
              std::string::npos);
}

TEST_F(PartPlay, EachFrameResendsTheCommandTheMachineHasNotTakenYet)
{
    m_def->GetPart(0)->SetParam("bsm", "HeroLegs");
    cCountingPart& legs = Legs();
    m_instance->Own();
    auto* machine = static_cast<test::cTestMachine*>(legs.GetBodyStateMachine());
    ASSERT_NE(machine, nullptr);
    // Frame one sends the command because the machine has not evaluated it. In frame two it has,
    // and the state flags give the same command, so nothing is sent. In frame three the flags
    // change to dead: that replaces the on-ground bit, forward is kept, and the changed command
    // goes out. The machine is updated in all three frames, hence 0.3.
    machine->m_nCommand = BODYCMD_FORWARD | BODYCMD_ONGROUND;
    legs.Update(0.1f);
    machine->m_bEvaluated = 1;
    machine->m_nStateFlags = BODYCMD_ONGROUND;
    legs.Update(0.1f);
    machine->m_nStateFlags = BODYCMD_DEAD;
    legs.Update(0.1f);
    const std::vector<uint32_t> sent = {BODYCMD_FORWARD | BODYCMD_ONGROUND, BODYCMD_FORWARD | BODYCMD_DEAD};
    EXPECT_EQ(machine->m_commands, sent);
    EXPECT_FLOAT_EQ(machine->m_fUpdated, 0.3f);
    legs.Reset();
    EXPECT_EQ(machine->m_state, "Idle");
    EXPECT_EQ(machine->m_nCommand, 0u);
}

TEST_F(PartPlay, PacksAddTheirClipsAndRemovingThePlayingOneStopsThePart)
{
    AddClip("idle", 1, 1);
    cCountingPart& legs = Legs();
    auto* pack = static_cast<cModelAnimPak*>(cModelAnimPak::CreateModel());
    // The pack holds an ordinary clip and a blender, since the two are added to a part in
    // different ways: the part takes the pack's own clip but makes its own copy of the blender.
    pack->AddAnim(0, test::NewClip("wave", 1, 1));
    auto* blender = static_cast<cModelAnimBlender*>(cModelAnimBlender::CreateModel());
    blender->SetName("mix");
    pack->AddAnim(0, blender);
    legs.AddAnimPak(pack);
    ASSERT_EQ(legs.GetAnimCount(), 3);
    EXPECT_EQ(legs.GetAnim(1), pack->GetAnim(0, 0)) << "shared";
    EXPECT_EQ(legs.GetAnim(2)->GetCloneSource(), blender) << "a blender is copied per part";
    legs.SetAnim(0, 0, -1, 0);
    // Idle is not from the pack and comes before the pack's clips, so it goes on playing and its
    // index stays valid.
    legs.RemoveAnimPak(pack);
    EXPECT_EQ(legs.GetAnimCount(), 1);
    EXPECT_EQ(legs.GetAnimIndex(), 0) << "idle kept";
    // The pack can be added again after removal, and wave is back at index 1. This time the
    // playing clip itself goes away, so the part has to stop and must not keep an index to a clip
    // it no longer has.
    legs.AddAnimPak(pack);
    legs.SetAnim(1, 0, -1, 0);
    legs.RemoveAnimPak(pack);
    EXPECT_EQ(legs.GetAnimIndex(), -1);
    EXPECT_FLOAT_EQ(legs.GetBlendTime(), -1) << "stopped with reset";
    // Removing the pack from the part does not destroy it. The test created it and releases it
    // here, once the part has let go of its clips.
    pack->Destroy();
}
} // namespace
