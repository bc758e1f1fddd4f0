// Effect bones: the record and its bounds, the effect made by clones and the one definition
// reference each takes, play and stop by visibility, the deferred update and the bounds.
#include "bone_fx_character.h"
#include "bone_fx_doubles.h"

#include "quorblet/bone_fx.h"
#include "quorblet/log_channels.h"

#include "support/math_expect.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using test::cAttachedCharacter;
using test::ScopedGlobal;

// The manager is declared before the global that points at it, so it exists when it is installed
// and is destroyed only after the global's scope object. Tests declare the world ahead of the
// character, so every bone dies while the manager can still take its reference back.
struct FxWorld
{
    test::cTestFxManager manager;
    ScopedGlobal<cFXManager*> installed{fxManager, &manager};
};

// Walks one of the bone's three name lists through a member pointer. The count and the getter must
// belong to the same list, since the loop asks for every index below the count.
std::vector<std::string> Names(uint16_t count, const char* (cBoneFx::*get)(uint16_t) const,
                               const cBoneFx& bone)
{
    std::vector<std::string> names;
    for (uint16_t i = 0; i < count; ++i)
        names.push_back((bone.*get)(i));
    return names;
}

TEST(BoneFxRecord, ParametersFillTheNameAndListsAndSurviveBothByteOrders)
{
    const test::SkeletonPtr definition = test::BuildAttachedSkeleton();
    // Only the writer is told the byte order; the reader receives nothing but the bytes and has to
    // cope with either.
    for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
    {
        const test::SkeletonPtr read =
            test::ReadSkeletonBlock(test::SkeletonBlockBytes(*definition, bigEndian));
        ASSERT_TRUE(read) << bigEndian;
        const auto& bone = *static_cast<cBoneFx*>(read->GetBone("Fx_Torch"));
        ASSERT_TRUE(bone.IsKindOf(MODEL_REPLICATOR(cBoneFx)));
        EXPECT_STREQ(bone.GetFxName(), "torch_fire");
        EXPECT_EQ(Names(bone.GetGeneratorCount(), &cBoneFx::GetGenerator, bone),
                  std::vector<std::string>{"Bip01_R_Hand"});
        EXPECT_EQ(Names(bone.GetColiderCount(), &cBoneFx::GetColider, bone),
                  (std::vector<std::string>{"Bip01_Head", "Bip01_Spine"}));
        EXPECT_EQ(Names(bone.GetMagneticCount(), &cBoneFx::GetMagnetic, bone),
                  std::vector<std::string>{"Bip01"});
        // One generator, the hand, plus two coliders, the head and the spine, make 3; the magnetic
        // name is not part of this sum.
        EXPECT_EQ(bone.GetGeneratorCount() + bone.GetColiderCount(), 3);
        EXPECT_EQ(bone.GetRequestMask(), BONE_REQUEST_UPDATE | BONE_REQUEST_DRAW | BONE_REQUEST_BOUND);
    }
}

// A skeleton of one effect bone whose lists the callback fills, as block bytes.
std::string OneFxBoneBlock(const std::function<void(cBoneFx&)>& fill)
{
    test::SkeletonPtr skeleton = test::NewSkeleton();
    auto& bone = *static_cast<cBoneFx*>(test::AddBone(*skeleton, "BoneFx", "Fx", -1));
    fill(bone);
    skeleton->Rebuild();
    return test::SkeletonBlockBytes(*skeleton, 0);
}

TEST(BoneFxRecord, AListOfMoreThanEightAndARecordCutShortGiveNoSkeleton)
{
    // The colider list is filled to its limit of eight, and each call must return 1, so the block
    // sits right at the edge of what is allowed.
    const std::string whole = OneFxBoneBlock(
        [](cBoneFx& bone)
        {
            bone.SetParam("fxname", "spark");
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(bone.SetParam("fxcolider", ("c" + std::to_string(i)).c_str()), 1);
        });
    // The untouched block has to load first, otherwise the refusals below could come from
    // something other than the damage done to it.
    ASSERT_TRUE(test::ReadSkeletonBlock(whole));

    // The magnetic count is the last byte: nine magnetics with their names after it.
    std::string nine = whole;
    // The bone has no magnetics, so the count is raised to nine. Each appended name takes two
    // bytes, a 1 and the letter m, 18 bytes in all, so the refusal comes from the count and not
    // from running out of data.
    nine.back() = 9;
    for (int i = 0; i < 9; ++i)
        nine += std::string("\x01m", 2);
    // Capturing starts after the block is built, so the text searched belongs to this load alone.
    test::LogCapture log;
    EXPECT_FALSE(test::ReadSkeletonBlock(nine));
    EXPECT_NE(log.Text().find("Effect bone 'Fx': bad fxmagnetic count"), std::string::npos) << log.Text();

    // Every proper prefix is tried, from one byte to one short of the whole; the full length was
    // shown to load above.
    for (size_t size = 1; size < whole.size(); ++size)
        EXPECT_FALSE(test::ReadSkeletonBlock(whole.substr(0, size))) << size;
}

TEST(BoneFxRecord, ANinthNameIsRefusedAndAnEmptyNameIsLoggedOnLoadAndAssertedOnSave)
{
    // Capturing starts before the bone is filled, because the refused name is logged by SetParam
    // and the missing effect name when the block is written.
    test::LogCapture log;
    const std::string block = OneFxBoneBlock(
        [](cBoneFx& bone)
        {
            for (int i = 0; i < 8; ++i)
                bone.SetParam("fxgenerator", "g");
            // The refused call returns 0 and leaves the list as it was: the count stays at 8 and
            // no earlier name gives way to the new one.
            EXPECT_EQ(bone.SetParam("fxgenerator", "ninth"), 0);
            EXPECT_EQ(bone.GetGeneratorCount(), 8);
            EXPECT_EQ(bone.SetParam("playonce", "1"), 1);
            EXPECT_EQ(bone.GetPlayOnce(), 1);
        });
    EXPECT_NE(log.Text().find("no room for 'ninth' in its fxgenerator list"), std::string::npos);
    EXPECT_NE(log.Text().find("!ISSTREMPTY(m_szFxName)\nReason: Bone 'Fx' has no effect assigned"),
              std::string::npos)
        << log.Text();
    // Drops the messages from filling and saving, so the next search can only match what loading
    // logs.
    log.Clear();
    const test::SkeletonPtr read = test::ReadSkeletonBlock(block);
    // A missing effect name is reported but does not refuse the skeleton; the bone comes back with
    // a null name, not an empty string.
    ASSERT_TRUE(read);
    EXPECT_EQ(static_cast<cBoneFx*>(read->GetBone(0))->GetFxName(), nullptr);
    EXPECT_NE(log.Text().find("Invalid FX name for bone 'Fx', model unknown at this point"),
              std::string::npos);
}

TEST(BoneFxEffect, AClonePlacesItsEffectAndEachCloneGivesBackOnlyTheReferenceItTook)
{
    // The world stands outside the character's scope so that the counts can still be read after
    // the last clone is gone.
    FxWorld world;
    {
        cAttachedCharacter character;
        auto& torch = character.Bone<cBoneFx>("Fx_Torch");
        ASSERT_NE(torch.GetFx(), nullptr);
        EXPECT_EQ(torch.GetFx()->m_pOwner, &torch);
        EXPECT_TRUE(
            test::Near(torch.GetFx()->m_vPos, character.DefinitionBone<cBoneFx>("Fx_Torch").GetPos()));
        // Building the character initialises the effect once and sends it no reset or play; those
        // wait for updates.
        EXPECT_EQ(world.manager.m_log, std::vector<std::string>{"init"});
        EXPECT_EQ(character.DefinitionBone<cBoneFx>("Fx_Torch").GetFx(), nullptr);
        EXPECT_EQ(world.manager.m_references["torch_fire"], 1);
        {
            // The model is declared before the skeleton cloned for it, so it is destroyed after
            // it. The reference count goes from 1 to 2 here, back to 1 at the end of this block
            // and to 0 with the character.
            cModel second;
            test::SkeletonPtr other(character.definition->Clone(&second));
            EXPECT_EQ(world.manager.m_references["torch_fire"], 2);
        }
        EXPECT_EQ(world.manager.m_references["torch_fire"], 1);
        EXPECT_EQ(world.manager.m_nLive, 1);
        // Renaming would give the reference back under another name.
        EXPECT_EQ(torch.SetParam("fxname", "smoke"), 0);
        EXPECT_STREQ(torch.GetFxName(), "torch_fire");
    }
    // The definition's bone never took a reference and gives none back.
    EXPECT_EQ(world.manager.m_references["torch_fire"], 0);
    EXPECT_EQ(world.manager.m_nLive, 0);
}

TEST(BoneFxEffect, NoEffectUnderTheLoadOptionOrForAnUnknownDefinition)
{
    FxWorld world;
    {
        // The option must be in force before the character is built, because that is when the
        // clone would take its effect. It ends with this block, so the second half fails for the
        // unknown definition alone.
        test::ScopedModelManager options(MODEL_LOAD_NO_EFFECTS);
        cAttachedCharacter character;
        auto& torch = character.Bone<cBoneFx>("Fx_Torch");
        EXPECT_EQ(torch.GetFx(), nullptr);
        tAABB box;
        // Without an effect the bound is a small box reaching 0.01 from the bone's position in
        // every direction.
        torch.GetBound(box);
        EXPECT_TRUE(test::Near(box.min, torch.GetPos() - tVect3(0.01f, 0.01f, 0.01f)));
        EXPECT_TRUE(test::Near(box.max, torch.GetPos() + tVect3(0.01f, 0.01f, 0.01f)));
        // With no effect to pass them on to, update and draw must still be harmless calls.
        torch.Update(0.1f);
        torch.Draw();
    }
    world.manager.m_known.clear();
    {
        cAttachedCharacter character;
        EXPECT_EQ(character.Bone<cBoneFx>("Fx_Torch").GetFx(), nullptr);
    }
    // Nothing was taken, so nothing was given back.
    EXPECT_TRUE(world.manager.m_references.empty());
    EXPECT_TRUE(world.manager.m_log.empty());
}

struct VisibilityCase
{
    // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    int playOnce;
    // Per update: 'v' visible, 'h' hidden, 'e' visible after the effect ended by itself.
    const char* steps;
    // The commands expected over all the steps, without the init that was logged before them.
    std::vector<std::string> commands;
};

class BoneFxVisibility : public ::testing::TestWithParam<VisibilityCase>
{
};

TEST_P(BoneFxVisibility, CommandsFollowTheBonesVisibility)
{
    const VisibilityCase& c = GetParam();
    FxWorld world;
    cAttachedCharacter character;
    auto& torch = character.Bone<cBoneFx>("Fx_Torch");
    torch.SetParam("playonce", c.playOnce ? "1" : "0");
    test::cVisibilityControl control;
    torch.SetAnimControl(&control);
    // Forgets the init logged while the character was built, so the log can be compared with the
    // case's commands directly.
    world.manager.m_log.clear();
    for (const char* step = c.steps; *step; ++step)
    {
        // Puts the effect in the state it would have after running out, then goes on as a visible
        // step, since only 'h' hides the bone.
        if (*step == 'e') torch.GetFx()->m_nPlayState = FX_STOPPED;
        control.m_bVisible = *step != 'h';
        torch.Update(0.05f);
    }
    EXPECT_EQ(world.manager.m_log, c.commands);
    // The effect is updated on every step, hidden ones included; visibility decides the commands,
    // not whether time passes.
    EXPECT_EQ(static_cast<test::cTestFx*>(torch.GetFx())->m_nUpdates, static_cast<int>(std::strlen(c.steps)));
    // The control is a local declared after the character and dies before it, so the bone must let
    // go of it first.
    torch.ReleaseAnimControl();
}

// In "vvhvv" the first update resets and plays, the second adds nothing, the hidden one stops, the
// fourth plays again and the fifth adds nothing. In "vev" the ended effect gets a second play only
// when playOnce is 0, and no second reset. In "hhv" no stop is sent, as nothing was started.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoneFxVisibility,
    ::testing::Values(
        VisibilityCase{"PlayOnceStartsOncePerShowing", 1, "vvhvv", {"reset", "play", "stop", "play"}},
        VisibilityCase{"PlayOnceLeavesAnEndedEffectEnded", 1, "vev", {"reset", "play"}},
        VisibilityCase{"RestartsAnEndedEffectWhileVisible", 0, "vev", {"reset", "play", "play"}},
        VisibilityCase{"HiddenFromTheStartStartsNothing", 0, "hhv", {"reset", "play"}}),
    [](const ::testing::TestParamInfo<VisibilityCase>& info) { return info.param.name; });

TEST(BoneFxEffect, TheFirstUpdateResetsAndKeepsThePlayStateAndUndecidedKeysCommandNothing)
{
    FxWorld world;
    cAttachedCharacter character;
    auto& torch = character.Bone<cBoneFx>("Fx_Torch");
    // Marked as playing before the first update, so a reset that also stopped the effect would
    // show below.
    torch.GetFx()->m_nPlayState = FX_PLAYING;
    test::cVisibilityControl control;
    // The control is still asked on each update, twice here, but gives no answer, so neither play
    // nor stop may follow.
    control.m_bDecides = false;
    torch.SetAnimControl(&control);
    torch.Update(0.05f);
    torch.Update(0.05f);
    EXPECT_EQ(world.manager.m_log, (std::vector<std::string>{"init", "reset"}));
    EXPECT_EQ(torch.GetFx()->m_nPlayState, FX_PLAYING);
    EXPECT_EQ(control.m_nCalls, 2);
    torch.ReleaseAnimControl();
}

TEST(BoneFxEffect, ADeferredUpdateWaitsForDraw)
{
    FxWorld world;
    cAttachedCharacter character;
    auto& torch = character.Bone<cBoneFx>("Fx_Torch");
    auto& effect = *static_cast<test::cTestFx*>(torch.GetFx());
    torch.SetFlag(BONE_FX_DEFERRED);
    torch.Update(0.25f);
    EXPECT_EQ(effect.m_nUpdates, 0);
    // Clears the init, so that the reset found below must have come from Draw: the whole update is
    // put off, not just the step in time.
    world.manager.m_log.clear();
    torch.Draw();
    EXPECT_EQ(effect.m_nUpdates, 1);
    // Draw is given no time, so the bone has to keep the 0.25 from Update and hand it over
    // unchanged.
    EXPECT_EQ(effect.m_fLastDt, 0.25f);
    EXPECT_EQ(world.manager.m_log, (std::vector<std::string>{"reset", "draw"}));
    // The flag outlasts the draw, so later updates are deferred as well.
    EXPECT_TRUE(torch.IsFlagSet(BONE_FX_DEFERRED));
}

TEST(BoneFxEffect, TheBoundIsTheEffectsBoxUnlessItIsFlat)
{
    FxWorld world;
    cAttachedCharacter character;
    auto& torch = character.Bone<cBoneFx>("Fx_Torch");
    // Read as minimum (-1, 0, 2) and maximum (1, 3, 4), with a different extent on each axis so
    // that swapped axes would be noticed.
    const tAABB effectBox(-1, 0, 2, 1, 3, 4);
    torch.GetFx()->m_bbox = effectBox;
    tAABB box;
    torch.GetBound(box);
    EXPECT_EQ(box.min, effectBox.min);
    EXPECT_EQ(box.max, effectBox.max);
    // The second overload gives eight corners. Enclosing them in a box checks the extent without
    // fixing the order they come in.
    tVect3 corners[8];
    torch.GetBound(corners);
    tAABB around;
    around.Init();
    for (const tVect3& corner : corners)
        around.Add(corner);
    EXPECT_EQ(around.min, effectBox.min);
    EXPECT_EQ(around.max, effectBox.max);
    // Flat on two axes.
    torch.GetFx()->m_bbox = tAABB(-1, 0, 0, 1, 0, 0);
    torch.GetBound(box);
    // The flat box was 2 long on x, yet every side is now 0.02: the effect's box is replaced by
    // the small one around the bone, not padded.
    EXPECT_TRUE(test::Near(box.max - box.min, tVect3(0.02f, 0.02f, 0.02f)));
}
} // namespace
