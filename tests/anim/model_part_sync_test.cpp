// Parts following parts: clips forwarded under "part/clip" names across models, times and stops
// passed on, the clip a leader picks for its follower's skeleton class, and the list of
// followers kept through joining, leaving and refused loops.
#include "model_part_fixtures.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace
{
// Two instances owned by entities: a hero (skeleton class 0) and a weapon of the given class.
class PartSync : public ::testing::Test
{
protected:
    // The definitions exist as soon as the fixture does, while the instances wait for Build, so a
    // test can first give both models their clips.
    explicit PartSync(uint16_t weaponClass = 3) : m_weaponDef(test::NewBodyDef(weaponClass)) {}

    void Build()
    {
        m_hero = std::make_unique<test::cTestInstance>(m_heroDef.get());
        m_weapon = std::make_unique<test::cTestInstance>(m_weaponDef.get());
        m_hero->Own();
        m_weapon->Own();
    }
    // Runs before the members are destroyed, so both models' parts go while both instances still
    // stand. The checks cover a test that ends before Build, with both pointers null.
    void TearDown() override
    {
        if (m_hero) m_hero->DestroyParts();
        if (m_weapon) m_weapon->DestroyParts();
    }
    cModelPart& HeroLegs() { return *m_hero->GetPart(0); }
    cModelPart& HeroTorso() { return *m_hero->GetPart(1); }
    cModelPart& WeaponLegs() { return *m_weapon->GetPart(0); }

    // Declared before the instances, which are built from raw pointers to the definitions: members
    // are destroyed in reverse order, so the definitions go last.
    test::DefPtr m_heroDef = test::NewBodyDef();
    test::DefPtr m_weaponDef;
    std::unique_ptr<test::cTestInstance> m_hero, m_weapon;
};

TEST_F(PartSync, AFollowerOfAnotherModelIsAskedForThePrefixedNameFirst)
{
    for (const char* name : {"fire", "reload"})
        m_heroDef->GetPart(0)->AddAnim(test::NewClip(name, 2, 1));
    // Indices follow the order of adding: reload is 0, legs/fire 1 and the plain fire 2, so the
    // index the follower ends on tells which name matched.
    for (const char* name : {"reload", "legs/fire", "fire"})
        m_weaponDef->GetPart(0)->AddAnim(test::NewClip(name, 2, 1));
    Build();
    ASSERT_EQ(WeaponLegs().SetSyncWith(&HeroLegs()), 1);
    EXPECT_EQ(HeroLegs().GetSyncPart(), &WeaponLegs());
    EXPECT_EQ(WeaponLegs().GetSyncFromPart(), &HeroLegs());

    ASSERT_EQ(HeroLegs().SetAnim(0, 0, -1, 0), 1);
    EXPECT_EQ(WeaponLegs().GetAnimIndex(), 1) << "legs/fire";
    ASSERT_EQ(HeroLegs().SetAnim(1, 0, -1, 0), 1);
    EXPECT_EQ(WeaponLegs().GetAnimIndex(), 0) << "no legs/reload: the plain name";
    WeaponLegs().SetFlag(PART_FLAG_PLAIN);
    ASSERT_EQ(HeroLegs().SetAnim(0, 0, -1, 0), 1);
    EXPECT_EQ(WeaponLegs().GetAnimIndex(), 2) << "a part that wants plain names";

    HeroLegs().Update(0.75f);
    EXPECT_FLOAT_EQ(WeaponLegs().GetAnimElapsedTime(), 0.75f);
    // The follower's own update must add nothing: 0.75 stays, where a clock of its own would have
    // made it 1.25.
    WeaponLegs().Update(0.5f);
    EXPECT_FLOAT_EQ(WeaponLegs().GetAnimElapsedTime(), 0.75f) << "a follower keeps its leader's time";
    HeroLegs().StopAnimation(0, 0);
    EXPECT_EQ(WeaponLegs().GetAnimIndex(), -1);
}

TEST_F(PartSync, JoiningALeaderThatPlaysTakesItsClipAndTime)
{
    m_heroDef->GetPart(0)->AddAnim(test::NewClip("walk", 2, 1));
    m_weaponDef->GetPart(0)->AddAnim(test::NewClip("legs/walk", 2, 1));
    Build();
    // The clip starts before the link exists, so nothing is forwarded; joining itself has to hand
    // over the clip and the 1.25 s.
    HeroLegs().SetAnim(0, 0, -1, 0);
    HeroLegs().Update(1.25f);
    WeaponLegs().SetSyncWith(&HeroLegs());
    EXPECT_EQ(WeaponLegs().GetAnimIndex(), 0);
    EXPECT_FLOAT_EQ(WeaponLegs().GetAnimElapsedTime(), 1.25f);
}

TEST_F(PartSync, ALeaderPicksTheClipMadeForItsFollowersSkeletonClass)
{
    // The three aim clips get indices 0 to 2 and idle gets 3. A class 3 follower passes over index
    // 0, made for class 2; idle has no class 3 clip, and its class 0 clip is still found.
    const std::pair<const char*, int> clips[] = {{"aim", 2}, {"aim", 3}, {"aim", 0}, {"idle", 0}};
    for (const auto& [name, skelClass] : clips)
    {
        cModelAnimBone* clip = test::NewClip(name, 1, 1);
        clip->SetSkelClassId(skelClass);
        m_heroDef->GetPart(0)->AddAnim(clip);
    }
    Build();
    EXPECT_EQ(HeroLegs().GetAnimIndex("aim"), 0) << "no follower: every clip";
    WeaponLegs().SetSyncWith(&HeroLegs());
    EXPECT_EQ(HeroLegs().GetAnimIndex("aim"), 1) << "class 3 follower";
    EXPECT_EQ(HeroLegs().GetAnimIndex("idle"), 3);
    EXPECT_EQ(HeroLegs().GetAnimIndex(""), -1);
    EXPECT_EQ(HeroLegs().GetAnimIndex(static_cast<const char*>(nullptr)), -1);
}

TEST_F(PartSync, FollowersJoinAtTheHeadAndLeaveFromAnyPlace)
{
    Build();
    test::cTestInstance third(m_weaponDef.get());
    third.Own();
    // Each part joins in front of the one before, so the list reads torso, third, weapon, which
    // puts third in the middle for the removal below.
    WeaponLegs().SetSyncWith(&HeroLegs());
    third.GetPart(0)->SetSyncWith(&HeroLegs());
    HeroTorso().SetSyncWith(&HeroLegs());
    EXPECT_EQ(HeroLegs().GetSyncPart(), &HeroTorso());
    EXPECT_EQ(HeroTorso().GetNextSyncPart(), third.GetPart(0));
    EXPECT_EQ(third.GetPart(0)->GetNextSyncPart(), &WeaponLegs());

    third.GetPart(0)->SetSyncWith(nullptr);
    EXPECT_EQ(HeroTorso().GetNextSyncPart(), &WeaponLegs());
    EXPECT_FALSE(third.GetPart(0)->IsSyncChild());
    // The torso still follows the legs here; taking a new leader must first unhook it from the old
    // list, or it would be linked in both.
    HeroTorso().SetSyncWith(&WeaponLegs());
    EXPECT_EQ(HeroLegs().GetSyncPart(), &WeaponLegs());
    EXPECT_EQ(WeaponLegs().GetSyncPart(), &HeroTorso());
}

TEST_F(PartSync, APartCannotFollowItselfOrItsOwnFollower)
{
    Build();
    test::LogCapture log;
    EXPECT_EQ(HeroLegs().SetSyncWith(&HeroLegs()), 0);
    WeaponLegs().SetSyncWith(&HeroLegs());
    HeroTorso().SetSyncWith(&WeaponLegs());
    // Accepting this would close a ring of three parts, and a clip or time passed on to followers
    // would go round without end. The whole chain has to be searched, not just the direct leader.
    EXPECT_EQ(HeroLegs().SetSyncWith(&HeroTorso()), 0) << "torso follows weapon follows legs";
    EXPECT_FALSE(HeroLegs().IsSyncChild());
    EXPECT_NE(log.Text().find("cannot follow part"), std::string::npos);

    test::cTestInstance unowned(m_weaponDef.get());
    EXPECT_EQ(unowned.GetPart(0)->SetSyncWith(&HeroLegs()), 0) << "no owner to name the part by";
    EXPECT_NE(log.Text().find("a model has no owner"), std::string::npos);
    EXPECT_EQ(HeroLegs().GetSyncPart(), &WeaponLegs());
}

TEST_F(PartSync, LinksNameThePartThroughItsOwnerAndHoldAReference)
{
    Build();
    cModelPartLink link;
    EXPECT_FALSE(link.IsValid());
    link = &HeroTorso();
    EXPECT_EQ(link.GetIndex(), 1);
    EXPECT_EQ(static_cast<cModelPart*>(link), &HeroTorso());
    // The entity's own reference, then the link's.
    EXPECT_EQ(m_hero->m_entity.GetRefCount(), 2);
    {
        const cModelPartLink copy = link;
        EXPECT_EQ(m_hero->m_entity.GetRefCount(), 3);
        EXPECT_TRUE(copy == link);
    }
    // The link holds the entity and a part index rather than the part itself, so it is resolved
    // when used and gives null while the entity has no model.
    m_hero->m_entity.SetModel(nullptr);
    EXPECT_EQ(static_cast<cModelPart*>(link), nullptr) << "the entity lost its model";
    m_hero->m_entity.SetModel(m_hero.get());
    link.Unlink();
    EXPECT_EQ(m_hero->m_entity.GetRefCount(), 1);
}
} // namespace
