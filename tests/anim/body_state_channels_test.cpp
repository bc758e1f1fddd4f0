// Scripted body state machines on multi-channel parts: a script class compiled at test time
// builds a blend tree (two channels blended, a third added on top), sets weights, plays and
// times clips on channels, waits on a channel and links channels of two models. Channel indices,
// node handles and object indices from scripts are checked.
#include "body_script_fixtures.h"
#include "model_part_ma_fixtures.h"

#include "quorblet/body_command.h"
#include "quorblet/body_state_machine_scripted.h"
#include "quorblet/class_manager.h"
#include "quorblet/model_anim_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Message kinds sent to the script, which compares them with the plain numbers 1 to 8. The order
// here therefore has to match the script's OnMessage. The value sent along is a percentage for
// weight and status, thousandths for speed, blend and time, a channel for stop and smooth, and a
// script object's index for the link.
enum
{
    kMixWalkWeight = 1,
    kMixSpeed0,
    kMixForceBlend0,
    kMixStatus2,
    kMixTime1,
    kMixStop,
    kMixSmoothWave,
    kMixLink1,
};

// Mixer builds its tree on its first command: walk (channel 0) and run (channel 1) blended 25:75,
// under an additive layer with wave (channel 2) at half weight. Messages drive single calls; in
// state Waiting its Update waits for channel 2 to reach half its clip, then stops channel 0.
const char* const kChannelScripts = R"(
class Mixer extends cScriptedBodyStateMachine
{
    int blend;
    int walk;
    int run;
    int layer;
    int wave;
    void Evaluate()
    {
        blend = CreateBlendNode();
        walk = CreateNode(0);
        run = CreateNode(1);
        AddToNode(blend, walk);
        AddToNode(blend, run);
        SetNodeWeightPercentage(walk, 25);
        SetNodeWeightPercentage(run, 75);
        layer = CreateAdditiveNode();
        wave = CreateNode(2);
        AddToNode(layer, blend);
        AddToNode(layer, wave);
        SetNodeWeightPercentage(wave, 50);
        SetRoot(layer);
        SetAnimOnChannel("walk", 0);
        SetAnimOnChannel("run", 1);
        SetAnimOnChannel("wave", 2);
    }
    void OnMessage(int kind, int value)
    {
        if (kind == 1) { SetNodeWeightPercentage(walk, value); }
        if (kind == 2) { SetAnimSpeedFactorOnChannel(value, 0); }
        if (kind == 3) { ForceBlendOnChannel(value, 0); }
        if (kind == 4) { SetAnimStatusOnChannel(value, 2); }
        if (kind == 5) { SetAnimElapsedTimeOnChannel(value, 1); }
        if (kind == 6) { StopAnimOnChannel(value); }
        if (kind == 7) { SetAnimSmoothOnChannel("wave", value); }
        if (kind == 8) { LinkChannel(value, 1, 1); }
    }
    state Waiting
    {
        void Update(float t) { WaitForAnimFixOnChannel(500, 2); StopAnimOnChannel(0); }
    }
}
class Plain extends cBaseClass { int unused; }
)";

// Machines are released through their own Destroy, so a plain unique_ptr, which would call delete,
// can't hold them.
struct ChannelMachineDeleter
{
    void operator()(cBodyStateMachine* machine) const { machine->Destroy(); }
};
using ChannelMachinePtr = std::unique_ptr<cScriptedBodyStateMachine, ChannelMachineDeleter>;

// Part bone i of the tree's pose: walk (1 + i, 0, 0) and run (i, 2, 0) blended by weight, plus
// wave (i, 0, 3) weighted twice by 0.5 (by its leaf and by the additive layer).
tVect3 MixedPose(int bone, float walk, float run)
{
    // For bone 3 with weights 0.25 and 0.75 the blend is (4, 0, 0) * 0.25 + (3, 2, 0) * 0.75 =
    // (3.25, 1.5, 0). Adding (3, 0, 3) * 0.25 gives (4, 1.5, 0.75).
    const auto i = static_cast<float>(bone);
    // Divided by the weights' sum, which need not be 1 but must not be 0.
    const tVect3 blended = (tVect3(1 + i, 0, 0) * walk + tVect3(i, 2, 0) * run) * (1.0f / (walk + run));
    return blended + tVect3(i, 0, 3) * 0.25f;
}

class ChannelMachine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The classes have to be compiled before a machine can create its Mixer object. The
        // wrapper ends the setup if Load fails, as an assertion inside a helper returns from that
        // helper alone.
        ASSERT_NO_FATAL_FAILURE(m_scripts.Load(kChannelScripts));
        m_clips.Add(*m_def, "walk", 1, 1, tVect3(1, 0, 0));
        m_clips.Add(*m_def, "run", 1, 1, tVect3(0, 2, 0));
        // The tests count on wave being 2 long and blending in over 0.5, while walk and run are 1
        // long.
        m_clips.Add(*m_def, "wave", 2, 1, tVect3(0, 0, 3), nullQuat, 0.5f);
        m_hero = std::make_unique<test::cTestInstance>(m_def.get());
        m_buddy = std::make_unique<test::cTestInstance>(m_def.get());
    }
    void TearDown() override
    {
        // Machines give their script objects back while the class manager is there.
        m_machines.clear();
        // The models go after the machines, which hold pointers to their parts.
        m_buddy.reset();
        m_hero.reset();
    }

    cModelPartMA& Hero() { return test::BodyOf(*m_hero); }
    cModelPartMA& Buddy() { return test::BodyOf(*m_buddy); }
    cMixedAnimControl& Control() { return *Hero().GetAnimController(); }
    cModelAnimChannel& Channel(int index) { return *Hero().GetAnimChannel(index); }

    // The fixture keeps the machine and the caller gets a borrowed pointer. It stays good when the
    // list grows, because the list holds pointers, not machines. The part has to outlive the
    // machine.
    cScriptedBodyStateMachine* Machine(cModelPart& part)
    {
        m_machines.emplace_back(
            static_cast<cScriptedBodyStateMachine*>(cScriptedBodyStateMachine::CreateModel()));
        cScriptedBodyStateMachine* machine = m_machines.back().get();
        machine->SetPart(&part);
        EXPECT_EQ(machine->Create("Mixer"), 1);
        return machine;
    }
    // A machine on the hero whose script has built its tree and started its channels.
    cScriptedBodyStateMachine* MixingMachine()
    {
        cScriptedBodyStateMachine* machine = Machine(Hero());
        tBodyCommand command;
        command.m_nCommand = BODYCMD_FORWARD;
        // The first command makes the script run Evaluate, which builds the tree and starts the
        // three clips. Before it the machine has a script object but no nodes.
        EXPECT_EQ(machine->SetCommand(command), 1);
        EXPECT_EQ(machine->IsEvaluated(), 1);
        return machine;
    }
    // Gives null both for an index without an object and for an object of another class.
    static cScriptedBodyStateMachine* ScriptObject(int index)
    {
        cObjRecord* record = g_pClassManager->GetObjectA(index);
        return record ? dynamic_cast<cScriptedBodyStateMachine*>(g_pClassManager->TakeObject(record))
                      : nullptr;
    }
    // The part moves its clips first, so the machine's script sees the channel times of this same
    // frame. In the other order a wait would end one frame later.
    void Frame(cBodyStateMachine& machine, float dt)
    {
        Hero().Update(dt);
        machine.Update(dt);
    }
    tVect3 Pose(int bone)
    {
        // A step of 0 works out the pose without moving any clip on.
        Hero().Update(0.0f);
        Hero().GetBone(bone)->GetTM();
        return Hero().GetBone(bone)->GetPosRel();
    }

    // Declared first and so destroyed last, after the machines and models that use its classes. In
    // the same way the definition goes before the clips added to it.
    test::cBodyScripts m_scripts;
    test::cMAClips m_clips;
    test::DefPtr m_def = test::NewMADef(3);
    std::unique_ptr<test::cTestInstance> m_hero;
    std::unique_ptr<test::cTestInstance> m_buddy;
    std::vector<ChannelMachinePtr> m_machines;
};

void ExpectPose(const tVect3& actual, const tVect3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST_F(ChannelMachine, TheScriptBuildsATreeWhoseWeightsPoseTheBones)
{
    cScriptedBodyStateMachine* machine = MixingMachine();
    // The script's five nodes: blend, walk, run, layer and wave.
    EXPECT_EQ(Control().GetNodeCount(), 5);
    ASSERT_NE(Control().GetRoot(), nullptr);
    EXPECT_EQ(Control().GetRoot()->IsAdditiveNode(), 1);
    // One bit per channel: 0x7 is channels 0, 1 and 2.
    EXPECT_EQ(Hero().GetPlayingMask(), 0x7u);
    const char* const clips[] = {"walk", "run", "wave"};
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_STREQ(Channel(channel).GetAnimName(), clips[channel]);

    for (int bone = 1; bone < test::MA_BONES; ++bone)
    {
        SCOPED_TRACE(bone);
        ExpectPose(Pose(bone), MixedPose(bone, 0.25f, 0.75f));
    }
    // Raising walk to 100 leaves run at 75. The blend divides by 1.75, so walk gets about 57
    // percent, not all of it.
    machine->OnMessage(kMixWalkWeight, 100);
    ExpectPose(Pose(3), MixedPose(3, 1.0f, 0.75f));
}

TEST_F(ChannelMachine, ScriptsTimeAndSwitchClipsOnChannels)
{
    cScriptedBodyStateMachine* machine = MixingMachine();
    machine->OnMessage(kMixStatus2, 50);
    EXPECT_FLOAT_EQ(Channel(2).GetAnimElapsedTime(), 1.0f) << "half of a clip of length 2";
    // The setter takes a percentage, but the getter gives a fraction: 50 comes back as 0.5.
    EXPECT_FLOAT_EQ(machine->GetAnimStatusOnChannel(2), 0.5f);
    EXPECT_FLOAT_EQ(machine->GetAnimLengthOnChannel(2), 2.0f);
    // Elapsed time is set in thousandths, so 250 is 0.25.
    machine->OnMessage(kMixTime1, 250);
    EXPECT_FLOAT_EQ(machine->GetAnimElapsedTimeOnChannel(1), 0.25f);

    // A second clip on a channel fades in over its blend-in time; a speed factor of 0 ends the fade.
    machine->OnMessage(kMixSmoothWave, 0);
    EXPECT_STREQ(Channel(0).GetAnimName(), "wave");
    EXPECT_FLOAT_EQ(Channel(0).GetAnimBlendTime(), 0.5f);
    machine->OnMessage(kMixSpeed0, 1500);
    EXPECT_FLOAT_EQ(Channel(0).GetAnimSpeedFactor(), 1.5f);
    // A speed other than 0 leaves the fade as it is.
    EXPECT_FLOAT_EQ(Channel(0).GetAnimBlendTime(), 0.5f);
    machine->OnMessage(kMixSpeed0, 0);
    EXPECT_EQ(Channel(0).GetAnimSpeedFactor(), 0.0f);
    EXPECT_EQ(Channel(0).GetAnimBlendTime(), 0.0f);
    EXPECT_EQ(Channel(0).GetAnimBlendBase(), 0.0f);
    machine->OnMessage(kMixForceBlend0, 2000);
    EXPECT_FLOAT_EQ(Channel(0).GetAnimForceBlendSpeedFactor(), 2.0f);

    machine->OnMessage(kMixStop, 1);
    EXPECT_EQ(Channel(1).IsPlaying(), 0);
    EXPECT_EQ(Channel(1).GetAnimBlendTime(), -1.0f) << "stopped with reset";
    // 0x7 without bit 1, the stopped channel, is 0x5.
    EXPECT_EQ(Hero().GetPlayingMask(), 0x5u);
    EXPECT_EQ(machine->GetAnimLengthOnChannel(1), 0.0f);
}

TEST_F(ChannelMachine, BadChannelsAndNodeHandlesAreScriptErrorsThatChangeNothing)
{
    cScriptedBodyStateMachine* machine = MixingMachine();
    const cModelAnimNode* root = Control().GetRoot();
    test::LogCapture log;
    // One below the range, one past the last of the three channels, and 32, where shifting a bit
    // of a 32-bit mask by the channel would be out of range.
    for (int channel : {-1, 3, 32})
    {
        SCOPED_TRACE(channel);
        machine->StopAnimOnChannel(channel);
        EXPECT_FALSE(machine->SetAnimOnChannel("walk", channel));
        EXPECT_FALSE(machine->SetAnimSmoothOnChannel("walk", channel));
        machine->SetAnimSpeedFactorOnChannel(0, channel);
        machine->ForceBlendOnChannel(1000, channel);
        machine->SetAnimStatusOnChannel(50, channel);
        machine->SetAnimElapsedTimeOnChannel(500, channel);
        EXPECT_EQ(machine->GetAnimStatusOnChannel(channel), 0.0f);
        EXPECT_EQ(machine->GetAnimElapsedTimeOnChannel(channel), 0.0f);
        EXPECT_EQ(machine->GetAnimLengthOnChannel(channel), 0.0f);
        // Valid handles are not 0, so 0 tells the script that no node was made.
        EXPECT_EQ(machine->CreateNode(channel), 0);
        const std::string line =
            "SetAnimStatusOnChannel: the part has no animation channel " + std::to_string(channel);
        EXPECT_NE(log.Text().find(line), std::string::npos) << log.Text();
    }
    // Numbers that were not handed out as node handles. A handle has to be looked up before it is
    // used, and the tree stays as it was.
    for (int handle : {0x12345, -1, 77})
    {
        machine->SetRoot(handle);
        machine->AddToNode(handle, handle);
        machine->SetNodeWeightPercentage(handle, 10);
    }
    EXPECT_NE(log.Text().find("no blend node"), std::string::npos) << log.Text();
    EXPECT_EQ(Control().GetNodeCount(), 5);
    EXPECT_EQ(Control().GetRoot(), root);
    EXPECT_EQ(Hero().GetPlayingMask(), 0x7u);
    for (int channel = 0; channel < 3; ++channel)
    {
        // No frame has run since the clips started, so any time or speed set by the calls above
        // would show here.
        EXPECT_EQ(Channel(channel).GetAnimElapsedTime(), 0.0f);
        EXPECT_EQ(Channel(channel).GetAnimSpeedFactor(), 1.0f);
    }
    ExpectPose(Pose(2), MixedPose(2, 0.25f, 0.75f));
}

TEST_F(ChannelMachine, AChannelWaitHoldsTheScriptUntilTheChannelReachesItsStatus)
{
    cScriptedBodyStateMachine* machine = MixingMachine();
    // The wait is kept by the script's object, not by the machine that drives it, so the latent
    // state is read from there.
    cScriptedBodyStateMachine* object = ScriptObject(machine->GetScrObjIdx());
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(machine->GotoState("Waiting"), 1);
    // Wave is 2 long: half of it is reached at the fourth frame of 0.25.
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame(*machine, 0.25f);
        ASSERT_EQ(object->IsLatent(), 1) << frame;
        EXPECT_EQ(object->GetLatentKind(), LATENT_CHANNEL_STATUS);
        EXPECT_EQ(object->GetWaitChannel(), 2);
        EXPECT_FLOAT_EQ(object->GetWaitThreshold(), 0.5f);
        EXPECT_EQ(Channel(0).IsPlaying(), 1) << frame;
    }
    // Now 4 * 0.25 / 2 = 0.5 is reached and the script goes on within this same update. Stopping
    // channel 0 clears bit 0 and leaves 0x6.
    Frame(*machine, 0.25f);
    EXPECT_EQ(Channel(0).IsPlaying(), 0) << "the script went on after its wait";
    EXPECT_EQ(Hero().GetPlayingMask(), 0x6u);
}

TEST_F(ChannelMachine, LinkChannelMakesAnotherMachinesChannelFollowOrFollowNothing)
{
    cScriptedBodyStateMachine* leader = MixingMachine();
    cScriptedBodyStateMachine* follower = Machine(Buddy());
    cModelAnimChannel& followed = *Buddy().GetAnimChannel(1);
    // The script passes this index to LinkChannel, whose second argument is the other machine's
    // channel and whose third is the caller's own. The follower's channel 1 thus follows the
    // leader's channel 1.
    leader->OnMessage(kMixLink1, follower->GetScrObjIdx());
    ASSERT_EQ(followed.GetSyncFromChannel(), &Channel(1));

    ASSERT_TRUE(leader->SetAnimOnChannel("wave", 1));
    EXPECT_STREQ(followed.GetAnimName(), "wave") << "the leader's clips are forwarded";
    // Updates the hero and its machine alone, so the buddy's channel can have got this time
    // through the link only.
    Frame(*leader, 0.375f);
    EXPECT_FLOAT_EQ(followed.GetAnimElapsedTime(), 0.375f);

    // Objects that are no machine, and channels either part lacks, change no link.
    const int plain = g_pClassManager->CreateInstance("Plain", nullptr, 1, nullptr);
    ASSERT_GE(plain, 0);
    test::LogCapture log;
    leader->LinkChannel(plain, 1, 0);
    leader->LinkChannel(-3, 1, 0);
    // Here the follower's part lacks channel 7, and in the next call the leader's lacks 9: both
    // sides are checked.
    leader->LinkChannel(follower->GetScrObjIdx(), 7, 0);
    leader->LinkChannel(follower->GetScrObjIdx(), 1, 9);
    EXPECT_EQ(followed.GetSyncFromChannel(), &Channel(1));
    for (const char* line :
         {"LinkChannel: object -3 is no body state machine", "animation channel 7", "animation channel 9"})
        EXPECT_NE(log.Text().find(line), std::string::npos) << line;

    // A machine whose part has no channels makes the other channel follow nothing.
    test::DefPtr plainDef = test::NewBodyDef();
    test::cTestInstance plainModel(plainDef.get());
    // Declared after its model, so it is destroyed first, while the part it points to still
    // exists.
    ChannelMachinePtr plainMachine(
        static_cast<cScriptedBodyStateMachine*>(cScriptedBodyStateMachine::CreateModel()));
    plainMachine->SetPart(plainModel.GetPart(0));
    // The caller's part has no channels, so its channel 0 is not reported as a bad index. The call
    // cuts the existing link instead.
    plainMachine->LinkChannel(follower->GetScrObjIdx(), 1, 0);
    EXPECT_EQ(followed.IsSyncChild(), 0);
    EXPECT_EQ(followed.IsPlaying(), 0);
    // The link is undone at both ends: the follower stops, and the former leader's channel no
    // longer points to it.
    EXPECT_EQ(Channel(1).GetSyncChannel(), nullptr);
}
} // namespace
