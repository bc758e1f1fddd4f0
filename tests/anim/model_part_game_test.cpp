// Game records of model parts: clip, time, motion, links to parts of other models restored
// through entity references, and the body state machine; a damaged record changes nothing.
#include "model_part_fixtures.h"

#include "quorblet/byte_stream.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
// A hero whose legs lead a weapon's legs and whose torso runs a machine, saved or loaded.
struct tSavedScene
{
    explicit tSavedScene(cModelDef* def) : hero(def), weapon(def)
    {
        hero.Own();
        weapon.Own();
    }
    // The two models' legs may be linked, so the parts of both go before either entity. Left to
    // the members' own destructors, the weapon and its entity would be gone while the hero's parts
    // still lived. DestroyParts empties its list, so the second call from each instance's
    // destructor does nothing.
    ~tSavedScene()
    {
        hero.DestroyParts();
        weapon.DestroyParts();
    }
    tSavedScene(const tSavedScene&) = delete;
    tSavedScene& operator=(const tSavedScene&) = delete;

    // Records follow one another in the stream, so saving and loading must both walk the parts in
    // this order.
    std::vector<cModelPart*> Parts() { return {hero.GetPart(0), hero.GetPart(1), weapon.GetPart(0)}; }

    test::cTestInstance hero, weapon;
};

class PartGame : public ::testing::Test
{
protected:
    PartGame()
    {
        for (const char* name : {"idle", "walk"})
        {
            cModelAnimBone* clip = test::NewClip(name, 2, 1, 2);
            m_controls.push_back(std::make_unique<test::cTestControl>());
            clip->SetControl(0, m_controls.back().get());
            m_def->GetPart(0)->AddAnim(clip);
        }
        // Set on the definition's part before any scene clones it; the tests rely on each cloned
        // torso having a machine.
        m_def->GetPart(1)->SetParam("bsm", "HeroTorso");
    }

    // The scene's records, parts in Parts() order.
    std::string Save(tSavedScene& scene)
    {
        // Registers itself as the entity lookup while it lives, and numbers the hero 100 and the
        // weapon 101.
        test::cTestReferences references({&scene.hero.m_entity, &scene.weapon.m_entity});
        cByteStream stream(256, 0);
        for (cModelPart* part : scene.Parts())
            EXPECT_EQ(part->GameSave(stream), 1);
        return std::string(reinterpret_cast<const char*>(stream.GetBuf()), stream.GetSize());
    }

    // The clips borrow the controls: the controls outlive the definition.
    std::vector<std::unique_ptr<test::cTestControl>> m_controls;
    test::DefPtr m_def = test::NewBodyDef();
};

TEST_F(PartGame, ASavedSceneComesBackWithItsClipsLinksAndMachines)
{
    std::string bytes;
    {
        tSavedScene saved(m_def.get());
        cModelPart& legs = *saved.hero.GetPart(0);
        saved.weapon.GetPart(0)->SetSyncWith(&legs);
        legs.SetAnim(1, 0, -1, 0);
        // With a clip of length 2, 0.75 elapsed is 0.75 / 2 = 0.375 of the clip, the transform
        // time expected after loading.
        legs.Update(0.75f);
        legs.SetRotAngles({0, 45, 0});
        legs.SetSyncedAnimIndex(1);
        // The cast holds because each instance keeps a tMachineDoubles, which makes the factory
        // hand out cTestMachine.
        static_cast<test::cTestMachine*>(saved.hero.GetPart(1)->GetBodyStateMachine())->m_nSaved = 77;
        bytes = Save(saved);
    }

    tSavedScene loaded(m_def.get());
    // Same order as in Save, so that 100 and 101 stand for the matching entities of the new scene.
    test::cTestReferences references({&loaded.hero.m_entity, &loaded.weapon.m_entity});
    cByteStream stream(256, 0);
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Rewind();
    for (cModelPart* part : loaded.Parts())
        ASSERT_EQ(part->GameLoad(stream), 1);
    EXPECT_EQ(references.m_pending.size(), 2u) << "the leader's follower and the follower's leader";
    // Runs after all three parts have loaded: until then the links are only reference numbers
    // waiting in the pending list.
    references.Relink();

    cModelPart& legs = *loaded.hero.GetPart(0);
    EXPECT_EQ(legs.GetAnimIndex(), 1);
    EXPECT_FLOAT_EQ(legs.GetAnimElapsedTime(), 0.75f);
    EXPECT_FLOAT_EQ(legs.GetBoneTransformTime(), 0.375f);
    EXPECT_EQ(legs.GetRotAngles(), tVect3(0, 45, 0));
    EXPECT_EQ(legs.GetSyncedAnimIndex(), 1);
    // Slot 0 of clip 1 was given the second control made by the fixture, hence m_controls[1].
    EXPECT_EQ(legs.GetBone(0)->GetAnimControl(), m_controls[1].get()) << "the clip applied to the bones";
    EXPECT_EQ(legs.GetSyncPart(), loaded.weapon.GetPart(0));
    EXPECT_EQ(loaded.weapon.GetPart(0)->GetSyncFromPart(), &legs);
    auto* machine = static_cast<test::cTestMachine*>(loaded.hero.GetPart(1)->GetBodyStateMachine());
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->m_nSaved, 77u) << "the saved machine replaced the one Init made";
    EXPECT_EQ(machine->m_pPart, loaded.hero.GetPart(1));
}

TEST_F(PartGame, ADamagedOrShortRecordFailsAndChangesNothing)
{
    std::string bytes;
    {
        tSavedScene saved(m_def.get());
        saved.hero.GetPart(0)->SetAnim(1, 0, -1, 0);
        bytes = Save(saved);
    }
    // Legs record: clip (2), time (4), velocity (12), angles (12), taken-over clip (2), three
    // links of 4 bytes -1, machine id (2): 46 bytes; the torso's follows.
    constexpr size_t LEGS = 46;
    // Returns a copy of the good bytes with one field overwritten, so each case has a single
    // fault. Offsets from LEGS on fall in the torso's record: its machine id is at LEGS + 44 and
    // the machine's own word at LEGS + 46.
    const auto patched = [&](size_t at, const void* value, size_t size)
    {
        std::string record = bytes;
        std::memcpy(&record[at], value, size);
        return record;
    };
    // The definition's legs have clips 0 and 1, so 2 is the first index out of range.
    const int16_t badClip = 2;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // boneClass is the id of a real class, so the load must also check what kind of class the id
    // names.
    const uint16_t noClass = 0x1234, boneClass = MODEL_REPLICATOR(cBone).GetId();
    // The word cTestMachine::GameLoad refuses. It is also that method's default for a failed read,
    // so a short machine record fails the same way.
    const uint32_t damagedMachine = 0xDEAD;
    struct tCase
    {
        const char* what;
        std::string record;
        int part;
    };
    std::vector<tCase> cases = {
        {"clip index past the list", patched(0, &badClip, 2), 0},
        {"time not a number", patched(2, &nan, 4), 0},
        {"machine class unknown", patched(LEGS + 44, &noClass, 2), 1},
        {"class that is not a machine", patched(LEGS + 44, &boneClass, 2), 1},
        {"machine record damaged", patched(LEGS + 46, &damagedMachine, 4), 1},
    };
    // Cuts at 1, 10, 19, 28 and 37 bytes, all inside the legs record.
    for (size_t cut = 1; cut < LEGS; cut += 9)
        cases.push_back({"cut short", bytes.substr(0, cut), 0});
    // Leaves two of the four bytes of the machine's word.
    cases.push_back({"machine record cut short", bytes.substr(0, LEGS + 48), 1});

    test::LogCapture log;
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new scene for each case, so nothing a failed load left behind can reach the next one.
        tSavedScene target(m_def.get());
        cModelPart& part = *target.hero.GetPart(c.part);
        const cBodyStateMachine* machine = part.GetBodyStateMachine();
        cByteStream stream(256, 0);
        stream.Write(c.record.data(), static_cast<int>(c.record.size()));
        stream.Rewind();
        // The torso's record lies behind the legs', so the intact legs record is loaded first to
        // bring the stream to it.
        if (c.part == 1)
        {
            ASSERT_EQ(target.hero.GetPart(0)->GameLoad(stream), 1);
        }
        EXPECT_EQ(part.GameLoad(stream), 0);
        // The saved legs were playing clip 1, so a load that stored the index before finding the
        // fault would show up here.
        EXPECT_EQ(part.GetAnimIndex(), -1);
        EXPECT_FLOAT_EQ(part.GetAnimElapsedTime(), 0);
        // The same pointer as before the load: the part keeps its old machine unless the new one
        // has loaded completely.
        EXPECT_EQ(part.GetBodyStateMachine(), machine);
    }
    EXPECT_NE(log.Text().find("game record cut short"), std::string::npos);
}
} // namespace
