// Model instances of the test character through the model manager: skins with makeups, the
// first-person model, SetSkin refusing a name it cannot fully honour without changing anything,
// and RemoveModel giving back what the instance used.
#include "model_mesh_fixtures.h"

#include "quorblet/anim_clip.h"
#include "quorblet/anim_pak.h"
#include "quorblet/model_part.h"
#include "quorblet/model_skin.h"

#include <string>

namespace
{
using ModelMeshSkinTest = test::ModelMeshTest;

// Follows a makeup from the model name to the instance and on to its first-person model, then
// changes the skin and checks that both follow again.
TEST_F(ModelMeshSkinTest, TheManagerMakesInstancesWithTheirMakeupAndFirstPersonModel)
{
    cModelMesh* hero = Hero("./hero.skin$Red");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->GetModelType(), MODEL_TYPE_MESH);
    EXPECT_STREQ(hero->GetName(), "./hero.skin$Red");
    EXPECT_STREQ(hero->GetMakeup()->GetName(), "Red");
    EXPECT_EQ(hero->GetPartCount(), 2);
    EXPECT_EQ(hero->GetTagCount(), static_cast<int>(hero->GetModelDef()->GetBoneSkel()->GetBoneCount()));
    EXPECT_TRUE(hero->HasAnimPak("Red"));
    // Get1stPersonModel returns the base type; the cast also proves that a mesh model was made.
    auto* hands = dynamic_cast<cModelMesh*>(hero->Get1stPersonModel());
    ASSERT_NE(hands, nullptr);
    EXPECT_STREQ(hands->GetSkin()->GetName(), "/hero_hands.skin");
    EXPECT_STREQ(hands->GetMakeup()->GetName(), "Red");
    EXPECT_EQ(hands->Get1stPersonModel(), nullptr) << "a first-person model has none of its own";

    // The name carries no "$" part, so the makeup falls back to "Default" for the body and the
    // hands alike.
    ASSERT_EQ(hero->SetSkin("./hero.skin", 0), 1);
    EXPECT_STREQ(hero->GetMakeup()->GetName(), "Default");
    ASSERT_NE(hero->Get1stPersonModel(), nullptr);
    EXPECT_STREQ(dynamic_cast<cModelMesh*>(hero->Get1stPersonModel())->GetMakeup()->GetName(), "Default");
    // Counts instances over all definitions of the manager: the hero and its new hands make 2, and
    // a first-person model left behind would make 3.
    int instances = 0;
    for (int d = 0; d < manager->GetModelDefCount(); ++d)
        instances += manager->GetModelDef(static_cast<uint16_t>(d))->GetCloneCount();
    EXPECT_EQ(instances, 2) << "the old first-person model was removed";
    Remove(hero);
}

// Each refused name must leave name, makeup, skin and first-person model alone. Comparing pointers
// also catches an instance that was rebuilt with equal contents.
TEST_F(ModelMeshSkinTest, ANameSetSkinCannotHonourLeavesTheInstanceAsItWas)
{
    // The file exists, so the name that lists it fails on the pack's contents and not on a missing
    // file.
    test::WriteWholeFile(dir.File("broken.ap"), "FBAF not a pack");
    cModelMesh* hero = Hero();
    ASSERT_NE(hero, nullptr);
    // Copied into a string, so the comparison doesn't depend on a buffer SetSkin may rewrite.
    const std::string name = hero->GetName();
    cModelMakeup* makeup = hero->GetMakeup();
    cModelSkin* skin = hero->GetSkin();
    cModel* hands = hero->Get1stPersonModel();
    // The names fail at different stages: a makeup the skin lacks, a skin that isn't there, and a
    // good skin followed by a bad pack. The last one shows that the packs must be checked before
    // the skin is changed.
    for (const char* bad : {"./hero.skin$Chrome", "./nobody.skin", "./hero.skin,./broken.ap", ""})
    {
        EXPECT_EQ(hero->SetSkin(bad, 0), 0) << bad;
        EXPECT_EQ(hero->GetName(), name) << bad;
        EXPECT_EQ(hero->GetMakeup(), makeup) << bad;
        EXPECT_EQ(hero->GetSkin(), skin) << bad;
        EXPECT_EQ(hero->Get1stPersonModel(), hands) << bad;
    }
    Remove(hero);
}

TEST_F(ModelMeshSkinTest, AMissingFirstPersonSkinIsRefusedUnlessFirstPersonSkinsAreOff)
{
    // Removed before the first Hero(), so no cached copy can stand in for the file.
    std::remove(dir.File("hero_hands.skin").c_str());
    EXPECT_EQ(Hero(), nullptr);
    // With the option on, the same name loads without its hands. It is taken off again below,
    // which makes the existing instance subject to the rule once more.
    manager->SetLoadOptions(MODEL_LOAD_NO_1ST_PERSON);
    cModelMesh* hero = Hero();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->Get1stPersonModel(), nullptr);
    manager->ResetLoadOptions(MODEL_LOAD_NO_1ST_PERSON);
    // The makeup itself is fine, as the last call shows; the missing hands alone refuse the name,
    // and the hero keeps "Default".
    EXPECT_EQ(hero->SetSkin("./hero.skin$Red", 0), 0);
    EXPECT_STREQ(hero->GetMakeup()->GetName(), "Default");
    EXPECT_STREQ(hero->GetName(), "./hero.skin");
    // Flag 1: a first-person model itself needs no first-person skin.
    EXPECT_EQ(hero->SetSkin("./hero.skin$Red", MODEL_MESH_FIRST_PERSON), 1);
    Remove(hero);
}

// The second argument of Remove asks for the release of what the instance used. It takes effect
// only once no other instance needs the skin.
TEST_F(ModelMeshSkinTest, RemoveModelKeepsOrReleasesWhatTheInstanceUsed)
{
    cModelMesh* first = Hero();
    cModelMesh* second = Hero();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetModelDef(), second->GetModelDef());
    Remove(first, 1);
    EXPECT_NE(manager->FindModelSkin("./hero.skin"), nullptr) << "the second instance uses it";
    Remove(second, 0);
    EXPECT_NE(manager->FindModelSkin("./hero.skin"), nullptr) << "release 0 keeps the cache";
    // No instance is left to ask for the release, so another one is made and removed with 1. Then
    // both skins and the definition go.
    cModelMesh* third = Hero();
    ASSERT_NE(third, nullptr);
    Remove(third, 1);
    EXPECT_EQ(manager->FindModelSkin("./hero.skin"), nullptr);
    EXPECT_EQ(manager->FindModelSkin("/hero_hands.skin"), nullptr);
    EXPECT_EQ(manager->GetModelDefCount(), 0);
}

TEST_F(ModelMeshSkinTest, PacksNamedByTheModelNameReachThePartsAndLeaveWithThePack)
{
    cModelMesh* hero = Hero();
    ASSERT_NE(hero, nullptr);
    // The pack is built in memory and given to the definition, so SetSkin finds "/extra.ap" there
    // without a file of that name.
    auto* pack = static_cast<cModelAnimPak*>(cModelAnimPak::CreateModel());
    pack->SetName("/extra.ap");
    auto* clip = static_cast<cModelAnimBone*>(cModelAnimBone::CreateModel());
    clip->SetName("run");
    clip->SetLength(1.0f);
    // Index 0 matches part 0, the legs, where the clip is looked for below.
    ASSERT_EQ(pack->AddAnim(0, clip), 1);
    cModelDef* def = hero->GetModelDef();
    ASSERT_EQ(def->AddAnimPak(pack), 1);
    cModelPart* legs = hero->GetPart(0);
    // The part's own clips are counted first, so the checks hold whatever the character brings
    // along.
    const int own = legs->GetAnimCount();
    ASSERT_EQ(hero->SetSkin("./hero.skin,/extra.ap", 0), 1);
    EXPECT_EQ(legs->GetAnimCount(), own + 1);
    EXPECT_TRUE(hero->HasAnimPak("extra.ap"));
    // Makes the pack's clip the current one, so that removing the pack also has to clear a pointer
    // in use.
    ASSERT_EQ(legs->SetAnim("run", 0), 1);
    def->RemoveAnimPak(pack);
    EXPECT_EQ(legs->GetAnimCount(), own) << "instances let the pack's clips go";
    EXPECT_EQ(legs->GetCurrentAnim(), nullptr);
    ASSERT_EQ(hero->SetSkin("./hero.skin", 0), 1);
    EXPECT_EQ(legs->GetAnimCount(), own);
    Remove(hero);
}

// Another extension, none at all, and a near miss with a makeup behind it. The count shows that a
// refused name leaves no definition behind.
TEST_F(ModelMeshSkinTest, OnlyModelAndSkinNamesAreOpened)
{
    for (const char* name : {"./hero.txt", "./hero", "./hero.skn$Red"})
        EXPECT_EQ(manager->GetModel(name, 0), nullptr) << name;
    EXPECT_EQ(manager->GetModelDefCount(), 0);
}

TEST_F(ModelMeshSkinTest, ClonedSkinsAreTheInstancesOwn)
{
    cModelMesh* hero = Hero("./hero.skin", MODEL_GET_CLONE_SKIN);
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(hero->GetSkin()->IsAClone());
    // Fetched while the hero exists, since the way to the source leads through its skin.
    cModelSkin* source = hero->GetSkin()->GetOriginalSkin();
    EXPECT_EQ(source->GetLiveCloneCount(), 1);
    // Release 0 keeps the source skin cached, so its clone count can still be read after the hero
    // is gone.
    Remove(hero, 0);
    EXPECT_EQ(source->GetLiveCloneCount(), 0);
}
} // namespace
