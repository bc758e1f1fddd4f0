// Footstep bones: the probe into a test level (terrain, contents, a brush entity, nothing), the
// shared probe cache, the pick by material key with its fallback, and index expressions.
#include "bone_fx_character.h"
#include "bone_fx_doubles.h"

#include "quorblet/bone_sound.h"
#include "quorblet/obj_entity.h"
#include "quorblet/random.h"

#include "support/math_expect.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using test::cAttachedCharacter;

// One recorded cast. The direction is not stored because Cast checks on the spot that it points
// straight down.
struct tProbe
{
    tVect3 start;
    float length;
    uint32_t flags;
};

// The level the probes cast into: it hands out its answers in order; kind -1 is a miss.
struct ProbeLevel
{
    // The level ray, the cached hit position and the random seed are static or global, so they are
    // set here for one test and put back by the destructor. Only one ProbeLevel can be alive at a
    // time, because current holds a single pointer.
    ProbeLevel()
    {
        current = this;
        cBoneSoundStep::SetLevelRay(&Cast);
        // Far from every bone, so that the first probe is cast.
        cBoneSoundStep::g_vecHitPos = tVect3(1e6f, 1e6f, 1e6f);
        SetSrand(3);
    }
    ~ProbeLevel()
    {
        cBoneSoundStep::SetLevelRay(nullptr);
        cBoneSoundStep::g_vecHitPos = savedPos;
        cBoneSoundStep::g_hitInfo = savedHit;
        SetSrand(savedSeed);
        current = nullptr;
    }
    ProbeLevel(const ProbeLevel&) = delete;
    ProbeLevel& operator=(const ProbeLevel&) = delete;

    // The bone takes a plain function, so the call finds its object through current. Each cast is
    // recorded before an answer is looked up, so probes also counts casts that had no answer
    // waiting; those return a miss and leave hit untouched.
    static int Cast(const tVect3& start, const tVect3& direction, float length, tRayHitInfo& hit,
                    uint32_t flags)
    {
        EXPECT_EQ(direction, tVect3(0, -1, 0));
        current->probes.push_back({start, length, flags});
        if (current->answers.empty()) return 0;
        // The copy comes before the test of the kind, so a scripted miss also overwrites the
        // caller's hit record.
        hit = current->answers.front();
        current->answers.erase(current->answers.begin());
        return hit.kind == RAY_HIT_NOTHING ? 0 : 1;
    }

    static ProbeLevel* current;
    std::vector<tRayHitInfo> answers;
    std::vector<tProbe> probes;
    // The three saved values are filled by their initialisers before the constructor body runs, so
    // they hold the state from before the test and not the values set there.
    tVect3 savedPos = cBoneSoundStep::g_vecHitPos;
    tRayHitInfo savedHit = cBoneSoundStep::g_hitInfo;
    uint32_t savedSeed = GetSrand();
};
ProbeLevel* ProbeLevel::current = nullptr;

// Builds one answer. Only the height varies, as the probes run straight down; -1 marks a material
// or contents value that is not given.
tRayHitInfo Hit(int kind, float y, int material = -1, int contents = -1, cObjEntity* entity = nullptr)
{
    tRayHitInfo hit;
    hit.kind = kind;
    hit.point = tVect3(0, y, 0);
    hit.material = material;
    hit.contentTo = contents;
    hit.entity = entity;
    return hit;
}

// A brush model of the level whose surface below has the material.
class cTestBrushModel : public cModel
{
public:
    int GetModelType() override { return MODEL_TYPE_BSP; }
    // Records the segment and flags it was asked about, so that a test can check what was left of
    // the probe. A negative m_nMaterial turns the call into a miss.
    int RayHit(const tVect3& from, const tVect3& to, tRayHitInfo& hit, int flags) override
    {
        m_from = from;
        m_to = to;
        m_nFlags = flags;
        hit.material = m_nMaterial;
        return m_nMaterial >= 0;
    }

    int m_nMaterial = 5;
    tVect3 m_from{0, 0, 0}, m_to{0, 0, 0};
    int m_nFlags = 0;
};

// The left footstep of the character, visible, after one update.
struct StepWorld
{
    StepWorld() : step(character.Bone<cBoneSoundStep>("Snd_StepL")) { step.SetAnimControl(&control); }
    // The control is a member of this struct, so the bone has to let go of it before the members
    // are destroyed.
    ~StepWorld() { step.ReleaseAnimControl(); }

    // Returns the name of the sound started by one visible update, or an empty string. It compares
    // the number of plays and not the names, so the same sound played twice in a row still counts.
    std::string StepOnce()
    {
        const size_t before = sounds.m_played.size();
        step.Update(0.05f);
        return sounds.m_played.size() > before ? sounds.m_played.back() : "";
    }

    // Hides the bone for an update and forgets the last probe, so that the next step probes anew.
    void LiftFoot()
    {
        // A sound starts when the bone turns visible, so without this hidden update the next step
        // would count as the same showing and stay silent.
        control.m_bVisible = false;
        step.Update(0.05f);
        control.m_bVisible = true;
        cBoneSoundStep::g_vecHitPos = tVect3(1e6f, 1e6f, 1e6f);
    }

    // The order of the members matters: the sound manager, the options and the level must be in
    // place before the character is built and loads its sounds, and they must outlive it, since
    // members are destroyed in reverse order. The reference step points into character and so
    // follows it.
    test::cTestSound sounds;
    test::ScopedGlobal<cSoundManager*> installed{sound, &sounds};
    test::ScopedModelManager options{0};
    ProbeLevel level;
    cAttachedCharacter character;
    cBoneSoundStep& step;
    test::cVisibilityControl control;
};

TEST(BoneSoundStepProbe, TerrainAndContentsOneGiveTheirMaterialsAndOthersFallBackToAnyMaterial)
{
    StepWorld world;
    const float footY = world.step.GetPos().y;
    world.level.answers = {Hit(RAY_HIT_TERRAIN, 0, 17)};
    EXPECT_EQ(world.StepOnce(), "step_grass");
    ASSERT_EQ(world.level.probes.size(), 1u);
    EXPECT_TRUE(test::Near(world.level.probes[0].start, world.step.GetPos()));
    // No owner entity: a fixed length.
    EXPECT_EQ(world.level.probes[0].length, 2.0f);
    EXPECT_EQ(world.level.probes[0].flags, 0x14FEB7u);
    // The 17 of the answer is not used: a terrain hit is always stored as material 128, which is
    // the key of step_grass.
    EXPECT_EQ(cBoneSoundStep::g_hitInfo.material, 128);

    world.LiftFoot();
    // The answer carries no material of its own; contents 1 alone leads to material 6, whose key
    // gives step_wood.
    world.level.answers = {Hit(RAY_HIT_CONTENT, footY - 0.5f, -1, 1)};
    EXPECT_EQ(world.StepOnce(), "step_wood");
    EXPECT_EQ(cBoneSoundStep::g_hitInfo.material, 6);

    world.LiftFoot();
    // Material 9 has no key on this bone, so the pick falls to the sound under key 65535.
    world.level.answers = {Hit(RAY_HIT_WORLD, footY - 0.5f, 9)};
    EXPECT_EQ(world.StepOnce(), "step_any");
}

TEST(BoneSoundStepProbe, ThroughContentsTwoAndIntoABrushEntityTheRemainingLengthIsCast)
{
    StepWorld world;
    cTestBrushModel brush;
    cObjEntity door;
    door.SetModel(&brush);
    cObjEntity owner;
    // With an owner the probe length is no longer the fixed 2. For this box it comes to the foot's
    // height plus 0.5.
    owner.SetBBox(tAABB(-1, 0, -1, 1, 2, 1));
    world.character.model.SetSavedOwner(&owner);
    const float footY = world.step.GetPos().y;
    const float length = footY + 0.5f;

    // The second cast starts 0.02 below the first hit, at 0.25 + 0.02 = 0.27 under the foot, and
    // is shorter by the same 0.27. Both casts therefore end at the same point.
    world.level.answers = {Hit(RAY_HIT_CONTENT, footY - 0.25f, -1, 2), Hit(RAY_HIT_WORLD, footY - 0.5f, 3)};
    EXPECT_EQ(world.StepOnce(), "step_stone");
    ASSERT_EQ(world.level.probes.size(), 2u);
    EXPECT_NEAR(world.level.probes[0].length, length, 1e-5f);
    EXPECT_NEAR(world.level.probes[1].start.y, footY - 0.27f, 1e-5f);
    EXPECT_NEAR(world.level.probes[1].length, length - 0.27f, 1e-5f);

    world.LiftFoot();
    // The entity's own model is asked for the material, again from 0.02 below the hit (0.125 +
    // 0.02 = 0.145) down to the end of the original probe. The brush answers 5, a key of
    // step_wood.
    world.level.answers = {Hit(RAY_HIT_ENTITY, footY - 0.125f, -1, -1, &door)};
    EXPECT_EQ(world.StepOnce(), "step_wood");
    EXPECT_NEAR(brush.m_from.y, footY - 0.145f, 1e-5f);
    EXPECT_NEAR(brush.m_to.y, footY - length, 1e-5f);
    EXPECT_EQ(brush.m_nFlags, 0x14FEB7);
    // The owner is a local declared after world and is destroyed first, so the model must not keep
    // pointing to it.
    world.character.model.SetSavedOwner(nullptr);
}

TEST(BoneSoundStepProbe, AProbeThatFindsNothingPlaysNothingAndNearbyProbesShareOneCast)
{
    StepWorld world;
    world.level.answers = {Hit(RAY_HIT_NOTHING, 0)};
    EXPECT_EQ(world.StepOnce(), "");
    EXPECT_FALSE(world.step.IsPlaying());
    // Still visible: it tries again, from the cache of the probe that found nothing.
    EXPECT_EQ(world.StepOnce(), "");
    // The count is the real proof of the cache: a second cast would find no answer waiting and
    // miss as well, so the empty name alone would not show it.
    EXPECT_EQ(world.level.probes.size(), 1u);

    // The definition's bone stands where the instance's does: it reuses the probe.
    cBoneSoundStep::g_vecHitPos = tVect3(1e6f, 1e6f, 1e6f);
    world.level.answers = {Hit(RAY_HIT_TERRAIN, 0)};
    auto& definitionStep = world.character.DefinitionBone<cBoneSoundStep>("Snd_StepL");
    // Sharing depends on the distance between the two probes, so the test makes sure first that
    // both bones stand in the same place.
    ASSERT_TRUE(test::Near(definitionStep.GetPos(), world.step.GetPos()));
    EXPECT_EQ(world.step.SelectSound(), 4);
    EXPECT_EQ(definitionStep.SelectSound(), 4);
    // One cast for the earlier miss and one for the terrain hit that both bones used.
    EXPECT_EQ(world.level.probes.size(), 2u);
    // The other foot is further away than 0.1.
    world.level.answers = {Hit(RAY_HIT_WORLD, 0, 1)};
    EXPECT_EQ(world.character.Bone<cBoneSoundStep>("Snd_StepR").SelectSound(), 0);
    EXPECT_EQ(world.level.probes.size(), 3u);
}

TEST(BoneSoundStepPick, MaterialKeysPickTheirSoundsAndTheRestTheAnyMaterialSounds)
{
    cBoneSoundStep step;
    EXPECT_EQ(step.GetMaterialSound(3), -1);
    // A list adds one entry per key, so "1,3" takes indices 0 and 1, wood_a and wood_b take 2 and
    // 3, and the fallback added later takes 4.
    step.SetParam("1,3", "stone");
    step.SetParam("5", "wood_a");
    step.SetParam("5", "wood_b");
    // Without an entry under 65535 an unknown material has no sound at all.
    EXPECT_EQ(step.GetMaterialSound(9), -1);
    step.SetParam("65535", "any");
    // The picks among several sounds draw on the global random sequence, so its seed is kept and
    // put back at the end.
    const uint32_t seed = GetSrand();
    EXPECT_EQ(step.GetMaterialSound(3), 1);
    EXPECT_EQ(step.GetMaterialSound(9), 4);
    std::vector<int> wood;
    for (int i = 0; i < 16; ++i)
        wood.push_back(step.GetMaterialSound(5));
    for (int index : wood)
        EXPECT_TRUE(index == 2 || index == 3) << index;
    EXPECT_NE(std::count(wood.begin(), wood.end(), 2), 0);
    EXPECT_NE(std::count(wood.begin(), wood.end(), 3), 0);
    SetSrand(seed);
}

TEST(BoneSoundStepParams, AnIndexExpressionAddsTheSoundUnderEachKey)
{
    cBoneSoundStep step;
    EXPECT_EQ(step.SetParam("1,3,5-8", "s"), 1);
    EXPECT_EQ(step.SetParam("12", "t"), 1);
    // A range that runs backwards is accepted but holds no keys, so "none" must not show up among
    // the sounds below.
    EXPECT_EQ(step.SetParam("4-3", "none"), 1);
    const std::vector<uint16_t> expected = {1, 3, 5, 6, 7, 8, 12};
    ASSERT_EQ(step.GetSoundCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(step.GetKey(static_cast<int>(i)), expected[i]) << i;
        // The first expression yields six entries (1, 3 and 5 to 8), so indices 0 to 5 carry "s"
        // and index 6 carries "t".
        EXPECT_STREQ(step.GetSoundName(static_cast<int>(i)), i < 6 ? "s" : "t");
    }
}

struct BadExpression
{
    const char* expression;
    // Matched as a regular expression against the child process's error output; it need only match
    // a part of it.
    const char* message;
};

class BoneSoundStepBadParams : public ::testing::TestWithParam<BadExpression>
{
};

TEST_P(BoneSoundStepBadParams, AreFatal)
{
    const BadExpression& c = GetParam();
    // The statement runs in a child process, because a bad expression ends the program. Only the
    // standard error stream is matched, hence the redirection of standard output.
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            cBoneSoundStep step;
            step.SetParam(c.expression, "s");
        },
        ::testing::ExitedWithCode(255), c.message);
}

// The index in a message counts characters from one and marks where the unread rest begins: in
// "1-3-5" the rest "-5" starts at the fourth character, and in "1,3," an empty rest starts at the
// fifth. 70000 fails because keys have 16 bits and end at 65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoneSoundStepBadParams,
    ::testing::Values(
        BadExpression{"1-3-5", "Invalid BoneSounStep index expression -5 at index 4 sound name s!"},
        BadExpression{"1,3,", "Invalid BoneSounStep index expression  at index 5 sound name s!"},
        BadExpression{"2-x", "Invalid BoneSoundStep interval expression x at index 3 sound name s!"},
        BadExpression{"70000", "Invalid BoneSounStep index expression 70000 at index 1"},
        BadExpression{"sound", "Parameter sound not supported by this bone!"}));
} // namespace
