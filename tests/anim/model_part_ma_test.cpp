// Multi-channel parts: the channel count in the part record (both byte orders, damaged counts),
// channels and mixed control made on load and clone, the playing-channel mask, channel indices
// from outside, bones posed by the tree, and the owner's physics body moved by the tree.
#include "model_def_bytes.h"
#include "model_part_ma_fixtures.h"

#include "quorblet/bone_limb_target.h"
#include "quorblet/model_file.h"
#include "quorblet/physics_object.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using tPartNodeHandle = cMixedAnimControl::tNodeHandle;

// A definition file whose one part is a multi-channel part without clips, followed by the
// given bytes in place of the channel count.
std::string MAPartBytes(const std::string& countBytes)
{
    // The lambda writes the body of the parts chunk: the part count, then one chunk per part. It
    // captures countBytes by reference, which holds because the bytes are already built when
    // PartsChunkBytes returns its string.
    return test::PartsChunkBytes(
        [&](cModelFileSave* file)
        {
            file->Write(uint16_t(1));
            file->BeginChunk(MCT_PART);
            file->WriteString("ModelPartMA");
            file->WriteString("body");
            file->WriteString("Pelvis");
            file->WriteString("");
            // A clip count of zero, so the channel count is the next thing the loader reads after
            // it.
            file->Write(uint16_t(0));
            // Raw bytes instead of a typed Write, so a case can end the part chunk in the middle
            // of the count, or before it, and can fix the byte order itself.
            file->WriteMem(countBytes.data(), static_cast<unsigned>(countBytes.size()));
            file->EndChunk();
        });
}

// The parameter is the byte-order flag handed to SavedDefBytes: 0 for little endian, 1 for big
// endian.
class MAPartRecord : public ::testing::TestWithParam<int>
{
};

TEST_P(MAPartRecord, ChannelCountSurvivesAWriteAndARead)
{
    // Three channels and a clip in front of the count, so the reader has to get past a clip record
    // that is not empty before it reaches the number of channels.
    test::DefPtr def = test::NewMADef(3);
    def->GetPart(0)->AddAnim(test::NewClip("walk", 1, 1));
    const std::string bytes = test::SavedDefBytes(*def, GetParam());

    int result = 0;
    test::DefPtr read = test::LoadDefBytes(bytes, result);
    ASSERT_EQ(result, MODEL_DEF_OK);
    ASSERT_EQ(read->GetPartCount(), 1);
    ASSERT_STREQ(read->GetPart(0)->GetClassType(), "ModelPartMA");
    auto& part = *static_cast<cModelPartMA*>(read->GetPart(0));
    EXPECT_EQ(part.GetNrOfAnimChannels(), 3);
    ASSERT_NE(part.GetAnimController(), nullptr);
    EXPECT_EQ(part.GetAnimController()->GetPart(), &part);
    // The load has to make the channels as well as read their number. Each one must carry its
    // index as its ID, point back to the part that was read, and hold one blend entry for each of
    // the four part bones, which means the bones were gathered by then.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(part.GetAnimChannel(i), nullptr);
        EXPECT_EQ(part.GetAnimChannel(i)->GetChannelID(), i);
        EXPECT_EQ(part.GetAnimChannel(i)->GetPart(), &part);
        EXPECT_EQ(part.GetChannelIdx(part.GetAnimChannel(i)), i);
        EXPECT_EQ(part.GetAnimChannel(i)->GetBoneBlendCount(), test::MA_BONES);
    }
    ASSERT_EQ(part.GetBoneCount(), test::MA_BONES);
    for (int i = 0; i < test::MA_BONES; ++i)
        EXPECT_EQ(part.GetBone(i)->GetAnimControl(), part.GetAnimController());
    // Saves the part that was read and compares from its class name to the end of the file. The
    // offset found in the first file cuts both of them, so whatever comes before the part must
    // also keep its length.
    EXPECT_EQ(test::SavedDefBytes(*read, GetParam()).substr(bytes.find("ModelPartMA")),
              bytes.substr(bytes.find("ModelPartMA")));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, MAPartRecord, ::testing::Values(0, 1));

// The channel count is stored low byte first whatever the byte order of the file. 17 is 0x11, so
// both files must hold 11 00 00 00, where a count that followed the big-endian order would be 00
// 00 00 11.
TEST(MAPartRecordBytes, CountIsLittleEndianInBigEndianFilesToo)
{
    test::DefPtr def = test::NewMADef(0);
    // Channel creation already ran with a count of zero in NewMADef, so the 17 that reaches the
    // file comes from the number set here and not from counting channels.
    ASSERT_TRUE(static_cast<cModelPartMA*>(def->GetPart(0))->SetChannelsNumber(17));
    for (int bigEndian : {0, 1})
    {
        const std::string bytes = test::SavedDefBytes(*def, bigEndian);
        // The length 4 is needed: built from the literal alone, the string would stop at the first
        // zero byte and the search would match a lone 0x11.
        EXPECT_NE(bytes.find(std::string("\x11\x00\x00\x00", 4)), std::string::npos) << bigEndian;
    }
}

// One bad channel count: the label shown when the case fails, and the exact bytes put in place of
// the count. The bytes are a std::string with explicit length because they contain zeros and may
// be fewer than four.
struct tDamagedCount
{
    const char* what;
    std::string bytes;
};

TEST(MAPartRecordDamage, DamagedChannelCountsFailTheLoadAndKeepNoPart)
{
    // Read low byte first, the whole counts are 33 (one above the limit), -1 as a signed number,
    // and 0x40000000, which would ask for over a billion channels. The last two cases end the
    // chunk after two bytes and after none.
    const tDamagedCount cases[] = {
        {"above 32", std::string("\x21\x00\x00\x00", 4)},
        {"negative", std::string("\xFF\xFF\xFF\xFF", 4)},
        {"huge", std::string("\x00\x00\x00\x40", 4)},
        {"cut short", std::string("\x02\x00", 2)},
        {"missing", std::string()},
    };
    // A bad count must fail the whole load and leave the definition without the part, not with a
    // part that has no channels. The message can name 'body' because the name is read before the
    // count.
    for (const tDamagedCount& c : cases)
    {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        int result = MODEL_DEF_OK;
        test::DefPtr def = test::LoadDefBytes(MAPartBytes(c.bytes), result);
        EXPECT_NE(result, MODEL_DEF_OK);
        EXPECT_EQ(def->GetPartCount(), 0);
        EXPECT_NE(log.Text().find("channel count of part 'body'"), std::string::npos) << log.Text();
    }
    // The other side of the limit: 0x20 is 32 and must still load, so together with the 33 above
    // it pins the limit to the exact value.
    int result = 0;
    test::DefPtr def = test::LoadDefBytes(MAPartBytes(std::string("\x20\x00\x00\x00", 4)), result);
    EXPECT_EQ(result, MODEL_DEF_OK) << "32 channels is the most";
}

// A count of zero is valid, unlike the damaged ones: the load succeeds and logs that there is no
// channel to create. The mixed control exists anyway, and starting a clip on channel 0 is refused
// with 0 because that channel does not exist.
TEST(MAPartChannels, APartWithoutChannelsStillGetsAControlAndPlaysNothing)
{
    test::LogCapture log;
    int result = 0;
    test::DefPtr def = test::LoadDefBytes(MAPartBytes(std::string(4, '\0')), result);
    ASSERT_EQ(result, MODEL_DEF_OK);
    EXPECT_NE(log.Text().find("No channel to create \n"), std::string::npos);
    auto& part = *static_cast<cModelPartMA*>(def->GetPart(0));
    EXPECT_NE(part.GetAnimController(), nullptr);
    EXPECT_EQ(part.GetAnimChannel(0), nullptr);
    part.AddAnim(test::NewClip("walk", 1, 1, test::MA_BONES));
    EXPECT_EQ(part.SetAnim(0, 0, -1, 0), 0);
}

// A four-channel body with two clips and one instance made from it. Clip 0, walk, puts bone i at
// (1 + i, 0, 0), and clip 1, wave, puts it at (i, 4, 0); the expected positions in the tests
// follow from these.
class MAPart : public ::testing::Test
{
protected:
    // The clips go into the definition before the instance is made from it, so the instance starts
    // out with both.
    MAPart()
    {
        m_clips.Add(*m_def, "walk", 1, 1, tVect3(1, 0, 0));
        m_clips.Add(*m_def, "wave", 1, 1, tVect3(0, 4, 0));
        m_instance = std::make_unique<test::cTestInstance>(m_def.get());
    }
    cModelPartMA& Body() { return test::BodyOf(*m_instance); }
    cMixedAnimControl& Control() { return *Body().GetAnimController(); }

    // Members are destroyed in reverse order: the instance, then the definition, then the controls
    // its clips point to. Moving m_clips below m_def would leave the clips with dangling controls.
    test::cMAClips m_clips;
    test::DefPtr m_def = test::NewMADef(4);
    std::unique_ptr<test::cTestInstance> m_instance;
};

TEST_F(MAPart, InstancesHaveTheirOwnChannelsAndControlOnTheirBones)
{
    // An instance must not share play state with its template, or two entities made from one
    // definition would drive each other's clips. Channels and control are compared by address, and
    // their back pointers must lead to the instance's own part.
    const auto& templatePart = *static_cast<cModelPartMA*>(m_def->GetPart(0));
    ASSERT_EQ(Body().GetNrOfAnimChannels(), 4);
    EXPECT_NE(Body().GetAnimController(), templatePart.GetAnimController());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NE(Body().GetAnimChannel(i), templatePart.GetAnimChannel(i));
        EXPECT_EQ(Body().GetAnimChannel(i)->GetPart(), &Body());
        EXPECT_EQ(Body().GetAnimChannel(i)->GetBoneBlendCount(), test::MA_BONES);
    }
    for (int i = 0; i < test::MA_BONES; ++i)
    {
        EXPECT_EQ(Body().GetBone(i)->GetAnimControl(), Body().GetAnimController());
        EXPECT_EQ(Body().GetBone(i)->GetPart(), &Body());
        // The blend entries start from the bone's pose.
        EXPECT_EQ(Body().GetAnimChannel(2)->GetBoneBlendPos(i), Body().GetBone(i)->GetPosRel());
    }
    // A channel is looked up by identity, not by its ID: channel 0 of the template is not a
    // channel of this part and gives -1, as null does.
    EXPECT_EQ(Body().GetChannelIdx(templatePart.GetAnimChannel(0)), -1);
    EXPECT_EQ(Body().GetChannelIdx(nullptr), -1);
}

// The mask has one bit per playing channel. Clips on channels 0 and 3 give 1 + 8 = 9, and stopping
// channel 3 leaves 1. Update then advances channel 0 by the frame time, while the time of the
// stopped channel stays at 0.
TEST_F(MAPart, PlayingMaskFollowsStartsAndStops)
{
    ASSERT_TRUE(Body().SetAnim(0, 0, -1, 0));
    ASSERT_TRUE(Body().SetAnim(1, 0, -1, 3));
    EXPECT_EQ(Body().GetPlayingMask(), 0x9u);
    Body().StopAnimation(0, 3);
    EXPECT_EQ(Body().GetPlayingMask(), 0x1u);
    Body().Update(0.25f);
    EXPECT_FLOAT_EQ(Body().GetAnimChannel(0)->GetAnimElapsedTime(), 0.25f);
    EXPECT_EQ(Body().GetAnimChannel(3)->GetAnimElapsedTime(), 0.0f);
    // Starting the clip a channel plays only moves its time.
    ASSERT_TRUE(Body().SetAnim(0, 0.75f, 2.0f, 0));
    // The requested blend time of 2 is ignored along with the restart: the time jumps to 0.75 and
    // no blend window opens.
    EXPECT_FLOAT_EQ(Body().GetAnimChannel(0)->GetAnimElapsedTime(), 0.75f);
    EXPECT_EQ(Body().GetAnimChannel(0)->GetAnimBlendTime(), 0.0f);
    // A ragdoll owns the bones unless the part plays under it.
    m_instance->m_bRagdoll = 1;
    EXPECT_FALSE(Body().SetAnim(1, 0, -1, 1));
    Body().SetFlag(PART_FLAG_PLAIN);
    EXPECT_TRUE(Body().SetAnim(1, 0, -1, 1));
}

// The indices cover both ends: below zero, the first past the four channels, 31 and 32 on either
// side of the most channels a part can have, and one far out. Each call must leave the mask at 1,
// the bit of the clip playing on channel 0.
TEST_F(MAPart, ChannelIndicesOutsideThePartChangeNothing)
{
    ASSERT_TRUE(Body().SetAnim(0, 0, -1, 0));
    test::LogCapture log;
    for (int channel : {-1, 4, 31, 32, 1000})
    {
        SCOPED_TRACE(channel);
        EXPECT_EQ(Body().SetAnim(1, 0, -1, channel), 0);
        EXPECT_EQ(Body().SetAnimElapsedTime(0.5f, channel), 0);
        Body().StopAnimation(1, channel);
        Body().OnAnimationFinished(channel);
        Body().InvalidateAnim(channel);
        Body().UpdateInvAnimTM(channel);
        // Compares addresses: an index outside the part yields a reference to the shared identity
        // matrix, so callers get a usable transform and need no check.
        EXPECT_EQ(&Body().GetInvAnimTM(channel), &i4x4);
        EXPECT_EQ(Body().GetAnimChannel(channel), nullptr);
        EXPECT_EQ(Body().GetPlayingMask(), 0x1u);
    }
    EXPECT_NE(log.Text().find("has no channel 1000"), std::string::npos);
    // Here the channel is valid and the clip index is not. The call is refused, channel 1 does not
    // show up in the mask, and channel 0 goes on with walk.
    EXPECT_EQ(Body().SetAnim(7, 0, -1, 1), 0) << "no such clip";
    EXPECT_STREQ(Body().GetAnimChannel(0)->GetAnimName(), "walk");
    EXPECT_EQ(Body().GetPlayingMask(), 0x1u);
}

TEST_F(MAPart, BonesTakeTheTreesPose)
{
    // The tree is a blend node with two children, one reading channel 0 and one reading channel 2.
    // A node is bound to a channel, not to a clip, so the tree can be built before a clip plays.
    const tPartNodeHandle blend = Control().CreateBlendNode();
    const tPartNodeHandle walk = Control().CreateNode(0);
    const tPartNodeHandle wave = Control().CreateNode(2);
    Control().AddToNode(blend, walk);
    Control().AddToNode(blend, wave);
    Control().SetNodeWeightPercentage(walk, 25);
    Control().SetNodeWeightPercentage(wave, 75);
    Control().SetRootNode(blend);
    // The first clip on a channel poses the bones at once: a quarter of walk (1 + bone, 0, 0),
    // the idle channel of wave counting in the weight sum.
    ASSERT_TRUE(Body().SetAnim(0, 0, -1, 0));
    // Walk puts bone 1 at x = 2, and a quarter of that is 0.5. If the idle channel were left out
    // of the weight sum, walk would count in full and x would be 2.
    EXPECT_NEAR(Body().GetBone(1)->GetPosRel().x, 0.5f, 1e-5);
    ASSERT_TRUE(Body().SetAnim(1, 0, -1, 2));
    Body().Update(0.1f);
    // walk a quarter, wave (bone, 4, 0) three quarters, evaluated when the world transform is asked.
    Body().GetBone(3)->GetTM();
    const tVect3 relative = Body().GetBone(3)->GetPosRel();
    // For bone 3 walk gives x = 4 and wave gives (3, 4, 0), so the mix is x = 1 + 2.25 = 3.25 and
    // y = 3.
    EXPECT_NEAR(relative.x, 0.25f * 4 + 0.75f * 3, 1e-5);
    EXPECT_NEAR(relative.y, 0.75f * 4, 1e-5);
}

// A limb target that moves the blend start it is handed by its parent space along x.
class cShiftingLimbTarget : public cBoneLimbTarget
{
public:
    void UpdateBlendParamFromChannel(int space, tVect3& position, tVect3&, tQuat&) override
    {
        position.x += static_cast<float>(space);
    }
};

TEST_F(MAPart, LimbTargetsReExpressTheStartOfOpenBlendWindowsOnly)
{
    // Three channels in three states. Channel 0 is at time 0 of a window of 1, so its blend is
    // open; channel 1 is moved to 1.5, past its window; channel 2 never gets a clip.
    ASSERT_TRUE(Body().SetAnim(0, 0, 1.0f, 0));
    ASSERT_TRUE(Body().SetAnim(1, 0, 1.0f, 1));
    Body().GetAnimChannel(1)->SetAnimElapsedTime(1.5f);
    const tVect3 scale(1, 1, 1);
    // The three channels get the same start for bone 2, so a difference afterwards can only come
    // from the state of their blend windows.
    for (int c = 0; c < 3; ++c)
        Body().GetAnimChannel(c)->SetBoneBlendParam(2, tVect3(1, 0, 0), scale, nullQuat);
    cShiftingLimbTarget target;
    // Space 5, bone 2: the target adds 5 to x, so the open channel goes from 1 to 6 while the
    // other two keep 1.
    Body().UpdateBoneBlendParam(5, 2, &target);
    EXPECT_EQ(Body().GetAnimChannel(0)->GetBoneBlendPos(2), tVect3(6, 0, 0));
    EXPECT_EQ(Body().GetAnimChannel(1)->GetBoneBlendPos(2), tVect3(1, 0, 0)) << "window closed";
    EXPECT_EQ(Body().GetAnimChannel(2)->GetBoneBlendPos(2), tVect3(1, 0, 0)) << "no clip";
}

// A body whose manager has applied its last move before each new command, as the manager's
// steps between frames do.
class cSteppedBody : public cPhysicsObject
{
public:
    // Marks the previous move as applied before passing the new one on, so several commands can
    // follow each other in a test without a manager step between them.
    void Move(const tVect3& v) override
    {
        GetPhysData()->flags |= PHYS_STATE_MOVE_APPLIED;
        cPhysicsObject::Move(v);
    }
    void UserStop() override
    {
        GetPhysData()->flags |= PHYS_STATE_MOVE_APPLIED;
        cPhysicsObject::UserStop();
    }
};

// The body's owner entity with a physics body registered with a manager, and a machine.
class MAPartPhysics : public MAPart
{
protected:
    // The base constructor already made an instance, but without the machine parameter. The
    // parameter is set on the definition and the instance made again, then the entity gets its
    // body and the body its manager before Init runs. The last move to (-1, -1, -1) is a marker
    // that shows whether a later step touched the body.
    MAPartPhysics()
    {
        m_def->GetPart(0)->SetParam("bsm", "Walker");
        m_instance = std::make_unique<test::cTestInstance>(m_def.get());
        m_instance->Own();
        m_instance->m_entity.SetPhysicsObject(&m_body);
        m_body.SetPhysManager(&m_manager);
        EXPECT_TRUE(Body().Init());
        m_body.Move(tVect3(-1, -1, -1));
    }

    cPhysManager m_manager;
    cSteppedBody m_body;
};

TEST_F(MAPartPhysics, TreeVelocityMovesTheBodyInTheWorldOrStopsIt)
{
    // A quarter turn about y: z goes to x.
    m3x3 turn = i3x3;
    // Vectors are rows here, so row 2 is where the z axis ends up: (0, 0, 2) becomes (2, 0, 0).
    turn.m[0][0] = 0;
    turn.m[0][2] = -1;
    turn.m[2][0] = 1;
    turn.m[2][2] = 0;
    m_instance->SetRot(turn);
    // The velocity is written straight into the control, in place of an evaluated tree, so only
    // the step from control to body is tested.
    Control().GetCharacterVelocity() = tVect3(0, 0, 2);
    Body().UpdatePhysics();
    EXPECT_NEAR(m_body.GetMoveVector().x, 2, 1e-5);
    EXPECT_NEAR(m_body.GetMoveVector().z, 0, 1e-5);
    EXPECT_NEAR(Body().GetVelocity().x, 2, 1e-5);

    // A velocity this small counts as standing still: the move vector must become exactly zero,
    // not 0.05 turned into the world.
    Control().GetCharacterVelocity() = tVect3(0.05f, 0, 0);
    Body().UpdatePhysics();
    EXPECT_EQ(m_body.GetMoveVector(), nullVect);

    // Without a manager the body is left alone.
    m_body.Move(tVect3(3, 3, 3));
    m_body.SetPhysManager(nullptr);
    Control().GetCharacterVelocity() = tVect3(0, 0, 2);
    Body().UpdatePhysics();
    EXPECT_EQ(m_body.GetMoveVector(), tVect3(3, 3, 3));
}

TEST_F(MAPartPhysics, FramesRunTheMachineAndMoveTheBodyWhileChannelsPlay)
{
    auto* machine = static_cast<test::cTestMachine*>(Body().GetBodyStateMachine());
    // The command is placed in the machine before the frame. Update must send it and advance the
    // machine by the frame time even though no channel plays.
    machine->m_nCommand = 0x5;
    Body().Update(0.1f);
    EXPECT_EQ(machine->m_commands, std::vector<uint32_t>{0x5});
    EXPECT_FLOAT_EQ(machine->m_fUpdated, 0.1f);
    EXPECT_EQ(m_body.GetMoveVector(), tVect3(-1, -1, -1)) << "nothing plays: the body is not touched";

    const tPartNodeHandle walk = Control().CreateNode(0);
    Control().SetRootNode(walk);
    // Set on the template's clip after the instance was made, so the test relies on the instance
    // playing that same clip.
    m_def->GetPart(0)->GetAnim(0)->SetVelocity(tVect3(0, 0, 3));
    ASSERT_TRUE(Body().SetAnim(0, 0, -1, 0));
    Body().Update(0.1f);
    // Asking for the world transform evaluates the tree, and with it the velocity of walk. The
    // body gets that velocity in the Update that follows, which is why the test needs a second
    // frame.
    Body().GetBone(0)->GetTM();
    Body().Update(0.1f);
    EXPECT_NEAR(m_body.GetMoveVector().z, 3, 1e-5);
}
} // namespace
