// Human torso: the machine's summed turns on the yaw and pitch bones within the pitch limits, the
// lean, and the plain machine of a torso without a script.
#include "part_human_fixtures.h"

#include "quorblet/bone.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using test::tHumanScene;

// Checks how a human torso turns a requested rotation into angles on its bones. The fixture builds
// a scene from its own human definition; its helper stores a rotation in the torso's machine and
// sends a default command, on which the torso takes the rotation over and the stored sum returns
// to zero. Yaw and pitch change on that command, while lean only gets a direction there and moves
// with later updates. Tests that need other parameters set them on the definition first and then
// build a new scene.
class HumanTorso : public ::testing::Test
{
protected:
    // The machine sums the turn; the torso takes it on the next command.
    void Turn(const tVect3& rotation)
    {
        // Assigned, not added, so a call hands over exactly this rotation.
        m_scene.TorsoMachine().m_rotation = rotation;
        tBodyCommand command;
        EXPECT_EQ(m_scene.Torso().SetCommand(command), 1);
    }
    cBone& Bone(const char* name)
    {
        // The result is dereferenced unchecked, so the name must be a bone of the instance's
        // skeleton.
        return *static_cast<cBone*>(m_scene.instance.GetBoneSkel()->GetBone(name));
    }

    // Must stay above the scene, which is built from this pointer and has to be destroyed before
    // it.
    test::DefPtr m_def = test::NewHumanDef();
    tHumanScene m_scene{m_def.get()};
};

TEST_F(HumanTorso, TurnsAddUpWrappedAndPitchStopsAtTheLimits)
{
    // Each step continues from the angles of the one before. Yaw 100 + 100 = 200 wraps to -160.
    // Pitch moves against the sign of the turn: -60 twice gives 60, then 120 held at 90; 100 twice
    // gives -10, then -110 held at -90. The last step reaches -90 + 370 = 280, which must wrap to
    // -80 and not stop at 90.
    const struct
    {
        tVect3 turn;
        tVect3 angles;
    } steps[] = {
        {{0, 100, 0}, {0, 100, 0}},     {{0, 100, 0}, {0, -160, 0}},   {{-60, 0, 0}, {60, -160, 0}},
        {{-60, 0, 0}, {90, -160, 0}},   {{100, 0, 0}, {-10, -160, 0}}, {{100, 0, 0}, {-90, -160, 0}},
        {{-370, 0, 0}, {-80, -160, 0}},
    };
    for (const auto& step : steps)
    {
        Turn(step.turn);
        test::ExpectVectNear(m_scene.Torso().GetRotAngles(), step.angles);
        EXPECT_EQ(m_scene.TorsoMachine().m_rotation, nullVect) << "the sum is used up";
    }
}

TEST_F(HumanTorso, PitchLimitsComeFromTheParameters)
{
    m_def->GetPart(1)->SetParam("pitch_limit_low", "-20");
    m_def->GetPart(1)->SetParam("pitch_limit_high", "35.5");
    // The fixture's scene was built before the limits changed, so a new one is needed.
    tHumanScene scene(m_def.get());
    EXPECT_FLOAT_EQ(scene.Torso().GetPitchLimitMin(), -20.0f);
    EXPECT_FLOAT_EQ(scene.Torso().GetPitchLimitMax(), 35.5f);
    // Asks for pitch 50, held at 35.5; the later 80 leads to -44.5, held at -20.
    scene.TorsoMachine().m_rotation = {-50, 0, 0};
    tBodyCommand command;
    scene.Torso().SetCommand(command);
    EXPECT_FLOAT_EQ(scene.Torso().GetRotAngles().x, 35.5f);
    scene.TorsoMachine().m_rotation = {80, 0, 0};
    scene.Torso().SetCommand(command);
    EXPECT_FLOAT_EQ(scene.Torso().GetRotAngles().x, -20.0f);
}

TEST_F(HumanTorso, TheAnglesPoseTheYawAndBothPitchBones)
{
    // Pitch 40 is split evenly, 20 on each pitch bone with opposite signs. The neck also carries
    // the lean of 10.
    m_scene.Torso().SetRotAngles({40, 30, 10});
    test::ExpectVectNear(Bone("Spine").GetRotRelAngles(), {0, 30, 0});
    test::ExpectVectNear(Bone("Neck").GetRotRelAngles(), {0, 20, 10});
    test::ExpectVectNear(Bone("Spine1").GetRotRelAngles(), {-20, 0, 0});
}

TEST(HumanTorsoAlone, WithOnePitchBoneItTakesTheWholePitch)
{
    test::DefPtr def = test::NewHumanDef();
    // An empty name reads back as null, and the remaining bone gets the full 40 instead of half.
    def->GetPart(1)->SetParam("pitch2", "");
    tHumanScene scene(def.get());
    EXPECT_EQ(scene.Torso().GetPitch2BoneName(), nullptr);
    scene.Torso().SetRotAngles({40, 0, 10});
    auto* pitch = static_cast<cBone*>(scene.instance.GetBoneSkel()->GetBone("Spine1"));
    test::ExpectVectNear(pitch->GetRotRelAngles(), {-40, 0, 0});
}

TEST_F(HumanTorso, LeaningTiltsUpToTheLimitAndStraightensUpTwiceAsFast)
{
    cPartHumanTorso& torso = m_scene.Torso();
    // The machine has evaluated its command: the part does not send it again each frame.
    m_scene.TorsoMachine().m_bEvaluated = 1;
    Turn({0, 0, 1});
    EXPECT_EQ(torso.GetLeanDirection(), 1);
    // Leaning runs at 45 degrees a second, 9 per step of 0.2 s; the third step would reach 27 and
    // stops at 25.
    for (float lean : {9.0f, 18.0f, 25.0f, 25.0f})
    {
        torso.Update(0.2f);
        EXPECT_NEAR(torso.GetRotAngles().z, lean, 1e-4f);
    }
    // A torso leaned all the way does not lean back the other way while an input is held.
    Turn({0, 0, -1});
    torso.Update(0.2f);
    EXPECT_NEAR(torso.GetRotAngles().z, 25.0f, 1e-4f);
    Turn(nullVect);
    EXPECT_EQ(torso.GetLeanDirection(), 0);
    // Straightening runs at 90 degrees a second: 25 - 18 = 7, and the next step ends at 0 instead
    // of swinging over to -11.
    for (float lean : {7.0f, 0.0f, 0.0f})
    {
        torso.Update(0.2f);
        EXPECT_NEAR(torso.GetRotAngles().z, lean, 1e-4f);
    }
    Turn({0, 0, -1});
    torso.Update(0.2f);
    EXPECT_NEAR(torso.GetRotAngles().z, -9.0f, 1e-4f);
    EXPECT_NEAR(Bone("Neck").GetRotRelAngles().z, -9.0f, 1e-4f);
}

TEST_F(HumanTorso, LeanInputIsClampedAndNotANumberIsNone)
{
    // C++ defines no conversion to int for a float beyond its range or for not-a-number, so the
    // input has to be bounded first. A half input counts as none.
    const struct
    {
        float input;
        int direction;
    } cases[] = {
        {0.5f, 0},
        {-1.5f, -1},
        {1e30f, 1},
        {-std::numeric_limits<float>::infinity(), -1},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        Turn({0, 0, c.input});
        EXPECT_EQ(m_scene.Torso().GetLeanDirection(), c.direction);
    }
}

TEST_F(HumanTorso, AScriptedTorsoStartsIdleAndAScriptlessOneFollowsTheLegs)
{
    EXPECT_EQ(m_scene.TorsoMachine().m_state, "Idle");
    EXPECT_FALSE(m_scene.Torso().IsSyncChild());

    m_def->GetPart(1)->SetParam("bsm", "");
    tHumanScene scene(m_def.get());
    cBodyStateMachine* machine = scene.Torso().GetBodyStateMachine();
    ASSERT_NE(machine, nullptr);
    EXPECT_STREQ(machine->GetReplicator()->GetName(), BODY_STATE_MACHINE_CLASS);
    EXPECT_EQ(scene.Torso().GetSyncFromPart(), &scene.Legs());
}

TEST(HumanTorsoAlone, OnANetworkClientAScriptlessTorsoRunsAMachineOnlyWhenAskedAndFollowsNothing)
{
    for (uint32_t props : {0u, ENTITY_PROP_CLIENT_BODY})
    {
        SCOPED_TRACE(props);
        test::DefPtr def = test::NewHumanDef();
        def->GetPart(1)->SetParam("bsm", "");
        test::cTestInstance instance(def.get());
        instance.m_manager.m_bServer = 0;
        instance.m_entity.SetProps(props);
        instance.Own();
        cModelPart& torso = *instance.GetPart(1);
        EXPECT_EQ(torso.GetBodyStateMachine() != nullptr, props != 0);
        EXPECT_FALSE(torso.IsSyncChild());
        instance.DestroyParts();
    }
}

TEST(HumanTorsoAlone, AnInstanceSharesTheNamesAndResolvesItsOwnBones)
{
    test::DefPtr def = test::NewHumanDef();
    auto& templ = *static_cast<cPartHumanTorso*>(def->GetPart(1));
    templ.SetPitchLimitMin(-45);
    tHumanScene scene(def.get());
    cPartHumanTorso& torso = scene.Torso();
    // Compares addresses, not text: instance and template point at the same string.
    EXPECT_EQ(torso.GetYawBoneName(), templ.GetYawBoneName());
    EXPECT_EQ(torso.GetPitchBoneName(), templ.GetPitchBoneName());
    EXPECT_FLOAT_EQ(torso.GetPitchLimitMin(), -45.0f);
    EXPECT_EQ(torso.GetRotAngles(), nullVect);
    // Names are the template's to change.
    torso.SetParam("yaw", "Neck");
    EXPECT_STREQ(torso.GetYawBoneName(), "Spine");
    torso.SetRotAngles({0, 15, 0});
    auto* own = static_cast<cBone*>(scene.instance.GetBoneSkel()->GetBone("Spine"));
    auto* shared = static_cast<cBone*>(def->GetBoneSkel()->GetBone("Spine"));
    test::ExpectVectNear(own->GetRotRelAngles(), {0, 15, 0});
    test::ExpectVectNear(shared->GetRotRelAngles(), nullVect);
}
} // namespace
