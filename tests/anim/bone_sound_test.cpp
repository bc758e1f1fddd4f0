// Random sound bones: the record, the prototypes' lifetime, play and stop by visibility, the
// alternating pick, the client-side decision and Doppler.
#include "bone_fx_character.h"
#include "bone_fx_doubles.h"

#include "quorblet/bone_sound.h"
#include "quorblet/obj_entity.h"
#include "quorblet/random.h"

#include "support/math_expect.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using test::cAttachedCharacter;

// The sound manager and the model manager's options, with a repeatable random sequence.
struct SoundWorld
{
    // The seed is saved by the member's initialiser before this body sets a fixed one. In the
    // initialiser list the outer options is the member and the inner one the parameter.
    explicit SoundWorld(uint16_t options = 0) : options(options) { SetSrand(7); }
    ~SoundWorld() { SetSrand(savedSeed); }

    uint32_t savedSeed = GetSrand();
    test::cTestSound manager;
    // Installed after the manager is built and removed before it is destroyed, so the global never
    // points to a dead manager. A test must create its character after this world, so that loading
    // and releasing both reach the manager.
    test::ScopedGlobal<cSoundManager*> installed{sound, &manager};
    test::ScopedModelManager options;
};

// The character with the voice bone under a visibility control.
struct Voice
{
    // Holds only a reference to the bone, so the character must outlive it. The destructor
    // detaches the control before that member is destroyed.
    explicit Voice(cAttachedCharacter& character) : bone(character.Bone<cBoneSound>("Snd_Voice"))
    {
        bone.SetAnimControl(&control);
    }
    ~Voice() { bone.ReleaseAnimControl(); }

    // One update per step: 'v' visible, 'h' hidden.
    void Run(const char* steps)
    {
        for (; *steps; ++steps)
        {
            control.m_bVisible = *steps == 'v';
            bone.Update(0.05f);
        }
    }

    cBoneSound& bone;
    test::cVisibilityControl control;
};

TEST(BoneSoundRecord, NamesDopplerAndKeysSurviveBothByteOrders)
{
    test::SkeletonPtr definition = test::BuildAttachedSkeleton();
    // Set before writing, so that the block has to carry both the value and the flag; the
    // parameter alone turns on BONE_SOUND_DOPPLER, as the check after reading shows.
    static_cast<cBoneSound*>(definition->GetBone("Snd_Voice"))->SetParam("doppler", "0.5");
    for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
    {
        const test::SkeletonPtr read =
            test::ReadSkeletonBlock(test::SkeletonBlockBytes(*definition, bigEndian));
        ASSERT_TRUE(read) << bigEndian;
        const auto& voice = *static_cast<cBoneSound*>(read->GetBone("Snd_Voice"));
        // The class must come back from the block as well, as the calls below rely on the cast to
        // cBoneSound.
        ASSERT_TRUE(voice.IsKindOf(MODEL_REPLICATOR(cBoneSound)));
        EXPECT_EQ(voice.GetSoundCount(), 2);
        EXPECT_STREQ(voice.GetSoundName(1), "grunt_b");
        EXPECT_EQ(voice.GetDoppler(), 0.5f);
        EXPECT_TRUE(voice.IsFlagSet(BONE_SOUND_DOPPLER));
        const auto& step = *static_cast<cBoneSoundStep*>(read->GetBone("Snd_StepL"));
        ASSERT_TRUE(step.IsKindOf(MODEL_REPLICATOR(cBoneSoundStep)));
        ASSERT_EQ(step.GetSoundCount(), 6);
        // A material listed under several keys takes several entries: 5 and 6 are separate
        // although both play step_wood. 0xFFFF is the key for any material.
        const uint16_t keys[] = {1, 3, 5, 6, 128, 0xFFFF};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(step.GetKey(i), keys[i]) << i;
        EXPECT_STREQ(step.GetSoundName(3), "step_wood");
    }
}

TEST(BoneSoundRecord, ARecordCutShortOrACountBeyondTheBlockGivesNoSkeleton)
{
    test::SkeletonPtr skeleton = test::NewSkeleton();
    auto* step = static_cast<cBoneSoundStep*>(test::AddBone(*skeleton, "BoneSoundStep", "Step", -1));
    step->SetParam("2", "a");
    // The flag puts the four Doppler bytes into the record, which the offset used below counts on.
    step->SetFlag(BONE_SOUND_DOPPLER);
    skeleton->Rebuild();
    const std::string whole = test::SkeletonBlockBytes(*skeleton, 1);
    // The whole block must be readable first; otherwise the refusals below would prove nothing
    // about the cuts.
    ASSERT_TRUE(test::ReadSkeletonBlock(whole));
    for (size_t size = 1; size < whole.size(); ++size)
        EXPECT_FALSE(test::ReadSkeletonBlock(whole.substr(0, size))) << size;
    // Big-endian: key (2 bytes), Doppler (4), name "a" (2), then the count's low byte.
    std::string huge = whole;
    // The bytes after the count add up to 2 + 4 + 2 = 8, so the ninth from the end is the count's
    // low byte. Changing it turns a count of 1 into 255, far more than the block holds.
    huge[huge.size() - 9] = '\xff';
    EXPECT_FALSE(test::ReadSkeletonBlock(huge));
}

TEST(BoneSoundPrototypes, PostLoadLoadsEachNameOnceAndTheDefinitionReleasesThem)
{
    SoundWorld world;
    {
        cAttachedCharacter character;
        // The voice's two names and the six of each footstep bone.
        EXPECT_EQ(world.manager.m_names.size(), 2u + 6u + 6u);
        const auto& voice = character.Bone<cBoneSound>("Snd_Voice");
        // The instance uses the same prototype handles as the definition, so only one of them may
        // release them.
        EXPECT_EQ(voice.GetPrototype(1), character.DefinitionBone<cBoneSound>("Snd_Voice").GetPrototype(1));
        {
            // The inner scope detaches the control while the instance's bone still exists, before
            // the instance is reset below.
            Voice playing(character);
            playing.Run("v");
        }
        ASSERT_EQ(world.manager.m_sources.size(), 1u);
        character.instance.reset();
        // The clone released nothing; its source keeps playing.
        EXPECT_TRUE(world.manager.m_released.empty());
        EXPECT_EQ(world.manager.m_sources.size(), 1u);
    }
    // One release for each of the 2 + 6 + 6 loaded names; a clone that released too would push the
    // count higher.
    EXPECT_EQ(world.manager.m_released.size(), 14u);
    EXPECT_TRUE(world.manager.m_sources.empty());
}

TEST(BoneSoundPrototypes, NoSoundsUnderTheLoadOptionOrWithoutAModelManagerAndFailuresAreLogged)
{
    {
        SoundWorld world(MODEL_LOAD_NO_SOUNDS);
        cAttachedCharacter character;
        EXPECT_TRUE(world.manager.m_names.empty());
        Voice voice(character);
        // Showing the bone twice without loaded prototypes must pass quietly, with no attempt to
        // play.
        voice.Run("vhv");
        EXPECT_TRUE(world.manager.m_played.empty());
    }
    {
        // No model manager is installed in a test process.
        ASSERT_EQ(GetModelDefSource(), nullptr);
        test::cTestSound manager;
        test::ScopedGlobal<cSoundManager*> installed{sound, &manager};
        cAttachedCharacter character;
        EXPECT_TRUE(manager.m_names.empty());
    }
    SoundWorld world;
    test::LogCapture log;
    test::SkeletonPtr skeleton = test::NewSkeleton();
    cBoneStatic* bone = test::AddBone(*skeleton, "BoneSoundRandom", "Mouth", -1);
    bone->SetParam("sound", "missing");
    bone->SetParam("sound", "ok");
    skeleton->Rebuild();
    // A sound that cannot be loaded does not make loading the skeleton fail.
    EXPECT_EQ(skeleton->PostLoad(), 1);
    // The failed name keeps its slot with -1, so the index of a sound still matches the index of
    // its name, and the second sound stays at index 1.
    EXPECT_EQ(static_cast<cBoneSound*>(bone)->GetPrototype(0), -1);
    EXPECT_EQ(static_cast<cBoneSound*>(bone)->GetPrototype(1), 0);
    EXPECT_NE(log.Text().find("Could not load sound missing in BoneSound Mouth"), std::string::npos);
}

struct PlayCase
{
    const char* name;
    uint16_t flags;
    // Written in the letters of Voice::Run.
    const char* steps;
    int plays;
    // Counts stops requested from the manager, not showings that ended.
    int stops;
    bool playingAtEnd;
};

class BoneSoundPlay : public ::testing::TestWithParam<PlayCase>
{
};

// Runs one script of showings and compares the plays, the stops and the final state of the bone.
// No owner is set, so the bone counts as being on the client side.
TEST_P(BoneSoundPlay, SoundsStartWhenTheBoneTurnsVisible)
{
    const PlayCase& c = GetParam();
    SoundWorld world;
    cAttachedCharacter character;
    Voice voice(character);
    voice.bone.SetFlag(c.flags);
    voice.Run(c.steps);
    EXPECT_EQ(static_cast<int>(world.manager.m_played.size()), c.plays);
    EXPECT_EQ(world.manager.m_nStops, c.stops);
    EXPECT_EQ(voice.bone.IsPlaying() != 0, c.playingAtEnd);
    EXPECT_TRUE(voice.bone.IsOnClientSide());
    for (const auto& [source, record] : world.manager.m_sources)
    {
        // A source must release itself when it ends, because a bone without the stop flag drops it
        // on hiding and nobody else would free it.
        EXPECT_TRUE(record.autoRelease);
        EXPECT_EQ(record.id, voice.bone.GetSoundId());
        EXPECT_TRUE(test::Near(record.position, voice.bone.GetPos())) << source;
    }
}

// Hiding always ends the bone's playing state, but only the flag also stops the source: "vh" gives
// no stop without it and one stop with it. In "vvv" the bone turns visible once, so there is one
// play.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoneSoundPlay,
    ::testing::Values(PlayCase{"OncePerShowing", 0, "vvv", 1, 0, true},
                      PlayCase{"AgainAfterHiding", 0, "vhv", 2, 0, true},
                      PlayCase{"KeepsPlayingWhenHidden", 0, "vh", 1, 0, false},
                      PlayCase{"StoppedWhenHidden", BONE_SOUND_STOP_ON_HIDE, "vh", 1, 1, false},
                      PlayCase{"StoppedAndStartedAgain", BONE_SOUND_STOP_ON_HIDE, "vhv", 2, 1, true},
                      PlayCase{"HiddenPlaysNothing", 0, "hh", 0, 0, false}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return info.param.name; });

TEST(BoneSoundPlay, TwoSoundsAlternateAndOneSoundAlwaysPlays)
{
    SoundWorld world;
    {
        cAttachedCharacter character;
        Voice voice(character);
        // Five showings, hence five plays.
        voice.Run("vhvhvhvhvh");
    }
    ASSERT_EQ(world.manager.m_played.size(), 5u);
    // With just two sounds, never repeating the previous one means strict alternation, whatever
    // the random sequence gives.
    for (size_t i = 1; i < world.manager.m_played.size(); ++i)
        EXPECT_NE(world.manager.m_played[i], world.manager.m_played[i - 1]) << i;

    world.manager.m_played.clear();
    test::SkeletonPtr skeleton = test::NewSkeleton();
    auto* single = static_cast<cBoneSound*>(test::AddBone(*skeleton, "BoneSoundRandom", "Single", -1));
    single->SetParam("sound", "only");
    skeleton->Rebuild();
    skeleton->PostLoad();
    // Avoiding the previous sound must not apply when there is only one, or the second pick would
    // have nothing left.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(single->SelectSound(), 0);
}

TEST(BoneSoundPlay, ARefusedSourceStartsNothingAndTheNextUpdateTriesAgain)
{
    SoundWorld world;
    cAttachedCharacter character;
    Voice voice(character);
    world.manager.m_bRefuseSources = true;
    voice.Run("v");
    EXPECT_FALSE(voice.bone.IsPlaying());
    // No source number may be kept from the refused attempt, as -1 stands for no source.
    EXPECT_EQ(voice.bone.GetSource(), -1);
    world.manager.m_bRefuseSources = false;
    // The bone was visible all along. The refused attempt left it not playing, so it starts now
    // without having to be hidden first.
    voice.Run("v");
    EXPECT_TRUE(voice.bone.IsPlaying());
    EXPECT_EQ(world.manager.m_played.size(), 1u);
}

TEST(BoneSoundPlay, WithoutAControlAPlayingBoneLetsGo)
{
    SoundWorld world;
    cAttachedCharacter character;
    Voice voice(character);
    voice.bone.SetFlag(BONE_SOUND_STOP_ON_HIDE);
    voice.Run("v");
    // The destructor of Voice releases the control a second time, so a release without a control
    // has to be harmless.
    voice.bone.ReleaseAnimControl();
    voice.bone.Update(0.05f);
    EXPECT_FALSE(voice.bone.IsPlaying());
    EXPECT_EQ(world.manager.m_nStops, 1);
    // Only the first update asked the control; the second found none and treated the bone as
    // hidden, which with the flag set means a stop.
    EXPECT_EQ(voice.control.m_nCalls, 1);
}

// Answers which side it is on from a plain member, so that a test can switch sides while the bone
// is in use.
class cTestObjManager : public cObjManager
{
public:
    explicit cTestObjManager(int client) : m_nClient(client) {}
    int IsClient() const override { return m_nClient; }

    int m_nClient;
};

TEST(BoneSoundSide, OnlyTheClientSideOrAModelWithoutOwnerPlays)
{
    for (int client = 0; client < 2; ++client)
    {
        SoundWorld world;
        cAttachedCharacter character;
        cTestObjManager manager(client);
        cObjEntity owner;
        // The bone reaches the side through the model's saved owner and that owner's manager, so
        // both links are set before the first update.
        owner.SetObjMgr(&manager);
        character.model.SetSavedOwner(&owner);
        Voice voice(character);
        voice.Run("vhv");
        EXPECT_EQ(voice.bone.IsOnClientSide(), client);
        // On the client "vhv" shows the bone twice and plays twice; on the other side the same
        // script plays nothing.
        EXPECT_EQ(world.manager.m_played.size(), client ? 2u : 0u);
        // The side is decided once.
        manager.m_nClient = 1 - client;
        // The manager now gives the opposite answer, but the bone must keep the side it found
        // during the first run.
        voice.Run("hv");
        EXPECT_EQ(voice.bone.IsOnClientSide(), client);
        // The owner is destroyed before the character, so the pointer is cleared while both still
        // exist.
        character.model.SetSavedOwner(nullptr);
    }
}

TEST(BoneSoundDoppler, TheSourceFollowsTheBoneWithItsVelocityTimesTheFactor)
{
    SoundWorld world;
    cAttachedCharacter character;
    Voice voice(character);
    voice.bone.SetParam("doppler", "2");
    voice.Run("v");
    ASSERT_EQ(world.manager.m_sources.size(), 1u);
    const tVect3 start = voice.bone.GetPos();
    // Moves the bone between two visible updates; the first one only supplies the position from
    // which the velocity is measured.
    voice.bone.SetPosRel(voice.bone.GetPosRel() + tVect3(0.25f, 0, 0));
    voice.Run("v");
    // The head's scale stretches the move in the world.
    const tVect3 moved = voice.bone.GetPos();
    // Makes sure the bone really moved, since a velocity of zero would match a move of zero.
    ASSERT_GT(moved.x - start.x, 0.2f);
    // Distance over the frame time of 0.05, times the factor 2. A move of 0.25 would give 0.25 /
    // 0.05 * 2 = 10.
    const tVect3 velocity = (moved - start) * (2.0f / 0.05f);
    // Taken by reference, so the checks after the next update read the new values of the same
    // source.
    const test::cTestSound::tSource& source = world.manager.m_sources.begin()->second;
    EXPECT_TRUE(test::Near(source.position, moved));
    EXPECT_TRUE(test::Near(source.velocity, velocity, 1e-3f));
    // A frame without time leaves the velocity as it was.
    voice.bone.SetPosRel(voice.bone.GetPosRel() + tVect3(1, 0, 0));
    // Dividing the move by a frame time of zero would give an infinite velocity, so the last good
    // one must stay even though the bone has moved.
    voice.bone.Update(0.0f);
    EXPECT_TRUE(std::isfinite(source.velocity.x));
    EXPECT_TRUE(test::Near(source.velocity, velocity, 1e-3f));
}

TEST(BoneSoundParams, AnUnknownParameterIsFatal)
{
    // The fatal error ends the process with code 255, so it is provoked in a child process, with
    // its output sent to the stream that is matched.
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            cBoneSound bone;
            bone.SetParam("volume", "3");
        },
        ::testing::ExitedWithCode(255), "Invalid parameter volume:3");
}
} // namespace
