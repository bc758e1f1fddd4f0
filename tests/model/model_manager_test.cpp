// The model manager: instances from model names, precaching with packs and first-person skins,
// giving instances, skins and definitions back, the cache, precache passes, path translation
// and load options.
#include "model_manager_fixtures.h"

#include "quorblet/anim_pak.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_skin.h"

#include <cstring>
#include <functional>

namespace
{
using test::ManagerTestInstance;

class ModelManagerNames : public test::ModelManagerTest
{
};

// One row of the name table. A null message is checked only when no model is made: the log must
// then not mention the name.
struct tNameCase
{
    const char* name;
    bool made;
    const char* logged; // null: nothing about the name
};

TEST_F(ModelManagerNames, GetModelResolvesEachKindOfName)
{
    const tNameCase cases[] = {
        {"", false, nullptr},
        {"hero.skin", false, nullptr}, // no folder
        {"~/brush", false, nullptr},   // no level to ask
        {"./hero.model", true, nullptr},
        {"./hero.skin", true, nullptr},
        {"./hero.skin$Red", true, nullptr},
        {"./hero.skin$Blue", false, "WARNING: Makeup Blue not found in skin file ./hero.skin!"},
        {"./nobody.skin", false, "WARNING: Skin ./nobody.skin not found!"},
        {"./nobody.model", false, "WARNING: Model ./nobody.model not found!"},
        {"./swapped.skin", false, "Invalid skin file signature 464d4246 (expected 46534246)"},
        {"./swapped.model", false, "Invalid model file signature 46534246 (expected 464d4246)"},
    };
    // Each file of the other kind's signature.
    test::WriteWholeFile(dir.File("swapped.skin"), test::ReadWholeFile(dir.File("hero.model")));
    // With the two files' contents exchanged, each loader meets the other's signature, so the
    // found and expected values trade places in the two messages.
    test::WriteWholeFile(dir.File("swapped.model"), test::ReadWholeFile(dir.File("hero.skin")));
    EXPECT_EQ(manager->GetModel(nullptr, 0), nullptr);
    for (const tNameCase& c : cases)
    {
        // Cleared for each name, so that the count below cannot include a message from an earlier
        // row.
        log.Clear();
        cModel* model = manager->GetModel(c.name, 0);
        EXPECT_EQ(model != nullptr, c.made) << c.name;
        if (c.logged)
        {
            // Once, with the real reason.
            EXPECT_EQ(test::Occurrences(log.Text(), c.logged), 1u) << c.name << "\n" << log.Text();
            // Leaves the two signature cases: a file that exists but is of the wrong kind must not
            // be reported as missing too.
            if (!std::strstr(c.logged, "not found"))
            {
                EXPECT_EQ(log.Text().find("not found"), std::string::npos) << c.name << "\n" << log.Text();
            }
        }
        else if (!c.made && *c.name)
        {
            // The empty name is kept out of this branch because a search for an empty string
            // succeeds at position 0 and would fail the check.
            EXPECT_EQ(log.Text().find(c.name), std::string::npos) << c.name;
        }
        if (model)
        {
            // The instance keeps the full name it was asked for, with the makeup after the $.
            EXPECT_STREQ(model->GetName(), c.name);
        }
        // Takes the pointer by reference and sets it to null. The rows that made nothing pass null
        // here, which must be accepted.
        manager->RemoveModel(model, 0);
        EXPECT_EQ(model, nullptr);
    }
    // The definition path and the skin naming it share one definition; the skins load once.
    ASSERT_EQ(manager->GetModelDefCount(), 1);
    // Removing with 0 left the definition and skin cached between rows, so this count would grow
    // if a makeup suffix loaded the skin again.
    EXPECT_EQ(manager->GetModelDef(0)->GetSkinCount(), 1);
}

TEST_F(ModelManagerNames, OneSkinNameTwiceGivesTwoInstancesOfOneDefinition)
{
    cModel* first = manager->GetModel("./hero.skin", 0);
    cModel* second = manager->GetModel("./hero.skin", 0);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    ASSERT_EQ(manager->GetModelDefCount(), 1);
    cModelDef* def = manager->GetModelDef(0);
    EXPECT_EQ(def->GetCloneCount(), 2);
    // Without the clone flag the fixture's Clone call hands back the shared skin itself.
    EXPECT_EQ(AsInstance(first)->GetSkin(), AsInstance(second)->GetSkin());
    EXPECT_EQ(manager->IsModelValid(first), 1);
    // Names compare once normalised.
    EXPECT_EQ(manager->PrecacheSkin(".\\HERO.skin"), AsInstance(first)->GetSkin());
    // Case and the kind of slash do not matter, so both calls find what is loaded and add no
    // second skin or definition.
    EXPECT_EQ(manager->PrecacheModel("./Hero.MODEL"), def);
    EXPECT_EQ(def->GetSkinCount(), 1);
    manager->RemoveModel(first, 0);
    manager->RemoveModel(second, 0);
}

TEST_F(ModelManagerNames, Flag0x10ClonesTheSkinForThatInstanceOnly)
{
    cModel* plain = manager->GetModel("./hero.skin", 0);
    cModel* cloned = manager->GetModel("./hero.skin", MODEL_GET_CLONE_SKIN);
    ASSERT_TRUE(plain && cloned);
    cModelSkin* skin = AsInstance(plain)->GetSkin();
    EXPECT_FALSE(skin->IsAClone());
    EXPECT_TRUE(AsInstance(cloned)->GetSkin()->IsAClone());
    EXPECT_EQ(AsInstance(cloned)->GetSkin()->GetOriginalSkin(), skin);
    // The request to clone must not stay on the shared skin, or later plain instances would get
    // clones too.
    EXPECT_FALSE(skin->GetMustClone());
    manager->RemoveModel(cloned, 0);
    // The fixture's instance destroys its own clone when it goes, while the original stays with
    // the plain instance.
    EXPECT_EQ(skin->GetLiveCloneCount(), 0);
    manager->RemoveModel(plain, 0);
}

TEST_F(ModelManagerNames, AnInstanceWhoseSkinRefusesTheNameIsRemovedAgain)
{
    // The definition path's instance binds no skin: a skin name of another definition fails.
    cModel* model = manager->GetModel("./hero.model", 0);
    ASSERT_NE(model, nullptr);
    // The fixture's SetSkin looks the name up in its own definition and returns 0 before it
    // changes anything, so the instance is still whole and has to be removed in the usual way.
    EXPECT_EQ(model->SetSkin("./other.skin", 0), 0);
    manager->RemoveModel(model, 0);
    EXPECT_EQ(manager->GetModelDef(0)->GetCloneCount(), 0);
}

// --- releasing ---

class ModelManagerRelease : public test::ModelManagerTest
{
protected:
    // A second skin of the character's definition, from the file that names the definition.
    cModel* SecondSkinModel() { return manager->GetModel("./hero_ref.skin", 0); }
};

TEST_F(ModelManagerRelease, ReleaseZeroKeepsEverythingCached)
{
    cModel* model = manager->GetModel("./hero.skin", 0);
    manager->RemoveModel(model, 0);
    ASSERT_EQ(manager->GetModelDefCount(), 1);
    // The second argument decides this: 0 removes the instance and leaves its skin and definition
    // for the next request, 1 also releases what nothing else uses.
    EXPECT_NE(manager->FindModelSkin("./hero.skin"), nullptr);
    EXPECT_EQ(manager->GetModelDef(0)->GetCloneCount(), 0);
}

TEST_F(ModelManagerRelease, ReleasingTheLastInstanceRemovesTheDefinitionWithItsSkins)
{
    cModel* first = manager->GetModel("./hero.skin", 0);
    cModel* second = SecondSkinModel();
    ASSERT_TRUE(first && second);
    ASSERT_EQ(manager->GetModelDefCount(), 1);
    EXPECT_EQ(manager->GetModelDef(0)->GetSkinCount(), 2);
    manager->RemoveModel(first, 1);
    // The other skin's instance lives: only the unused skin goes.
    ASSERT_EQ(manager->GetModelDefCount(), 1);
    EXPECT_EQ(manager->FindModelSkin("./hero.skin"), nullptr);
    EXPECT_NE(manager->FindModelSkin("./hero_ref.skin"), nullptr);
    // With no instance left, the definition goes too, and not just the skin.
    manager->RemoveModel(second, 1);
    EXPECT_EQ(manager->GetModelDefCount(), 0);
}

TEST_F(ModelManagerRelease, ASkinStaysWhileAnotherInstanceOrACloneOfItLives)
{
    cModel* plain = manager->GetModel("./hero.skin", 0);
    cModel* cloned = manager->GetModel("./hero.skin", MODEL_GET_CLONE_SKIN);
    // Keeps the definition alive through the next two removals, so that what happens to the first
    // skin depends on that skin's own users.
    cModel* other = SecondSkinModel();
    ASSERT_TRUE(plain && cloned && other);
    manager->RemoveModel(plain, 1);
    EXPECT_NE(manager->FindModelSkin("./hero.skin"), nullptr) << "its clone is in use";
    // The clone was the last user of the original, so the original goes now, though its own
    // instance was removed earlier.
    manager->RemoveModel(cloned, 1);
    EXPECT_EQ(manager->FindModelSkin("./hero.skin"), nullptr);
    manager->RemoveModel(other, 1);
    EXPECT_EQ(manager->GetModelDefCount(), 0);
}

TEST_F(ModelManagerRelease, TheFirstPersonSkinIsReleasedWithItsOwner)
{
    // Hands of the owner's own definition: the definition goes with the last instance.
    cModel* owner = manager->GetModel("./hero.skin", 0);
    ASSERT_NE(owner, nullptr);
    // The fixture's destructor gives this model back with 0, which would leave its skin cached.
    // The release of that skin has to come from removing the owner with 1.
    AsInstance(owner)->firstPerson = manager->GetModel("./hero_ref.skin", 0);
    ASSERT_NE(AsInstance(owner)->firstPerson, nullptr);
    manager->RemoveModel(owner, 1);
    EXPECT_EQ(manager->GetModelDefCount(), 0);

    // Hands of another definition go with theirs; the owner's skin stays while another uses it.
    test::WriteWholeFile(dir.File("hero_hands.skin"), test::ReadWholeFile(dir.File("hero_ref.skin")));
    owner = manager->GetModel("./hero.skin", 0);
    cModel* other = manager->GetModel("./hero.skin", 0);
    ASSERT_TRUE(owner && other);
    // Asked for with a leading / and not ./, the hands come with a definition of their own, as the
    // count of 2 below confirms. This tests release across two definitions.
    AsInstance(owner)->firstPerson = manager->GetModel("/hero_hands.skin", 0);
    ASSERT_NE(AsInstance(owner)->firstPerson, nullptr);
    ASSERT_EQ(manager->GetModelDefCount(), 2);
    manager->RemoveModel(owner, 1);
    ASSERT_EQ(manager->GetModelDefCount(), 1);
    // The other instance still uses the owner's skin, so of the two skins only the hands may go.
    EXPECT_NE(manager->FindModelSkin("./hero.skin"), nullptr);
    EXPECT_EQ(manager->FindModelSkin("/hero_hands.skin"), nullptr);
    manager->RemoveModel(other, 1);
}

TEST_F(ModelManagerRelease, RemoveModelDefTakesItsInstancesAndSkinsAndKeepsTheOrder)
{
    // Loaded before the twin, so this definition has index 0 and its removal has to move the twin
    // down.
    ASSERT_NE(manager->PrecacheSkin("./hero.skin"), nullptr);
    cModelDef* hero = manager->FindModelDef("./hero.model");
    ASSERT_NE(hero, nullptr);
    // A second definition behind it, from another copy of the file.
    test::WriteWholeFile(dir.File("twin.model"), test::ReadWholeFile(dir.File("hero.model")));
    cModelDef* twin = manager->PrecacheModel("./twin.model");
    ASSERT_NE(twin, nullptr);
    cModel* model = manager->GetModel("./hero.skin", 0);
    ASSERT_NE(model, nullptr);
    // The instance goes with its definition, so the local pointer dangles from here on and must
    // not be used or removed again.
    manager->RemoveModelDef(hero);
    ASSERT_EQ(manager->GetModelDefCount(), 1);
    EXPECT_EQ(manager->GetModelDef(0), twin);
    // A value that no search returns, so the checks show that the position is written on a miss as
    // well. The miss gives 1, past the one definition left, and the hit gives index 0.
    int position = -5;
    EXPECT_EQ(manager->SearchModelDef("./hero.model", position), nullptr);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(manager->SearchModelDef("./twin.model", position), twin);
    EXPECT_EQ(position, 0);
}

TEST_F(ModelManagerRelease, ClearCacheKeepsFlaggedDefinitionsAndSaysWhileItRuns)
{
    cModel* model = manager->GetModel("./hero.skin", 0);
    test::WriteWholeFile(dir.File("kept.model"), test::ReadWholeFile(dir.File("hero.model")));
    cModelDef* kept = manager->PrecacheModel("./kept.model");
    ASSERT_TRUE(model && kept);
    kept->SetFlag(MODEL_DEF_KEEP_CACHED);
    int seenInClearCache = -1;
    // The fixture's destructor calls this first, while the manager is still in the middle of
    // clearing. The starting -1 would remain if the instance were never destroyed.
    AsInstance(model)->onDestroy = [&] { seenInClearCache = manager->IsInClearCache(); };
    EXPECT_EQ(manager->IsInClearCache(), 0);
    // Destroys the live instance too, so the model pointer is not valid afterwards.
    manager->ClearCache();
    EXPECT_EQ(seenInClearCache, 1);
    EXPECT_EQ(manager->IsInClearCache(), 0);
    // The flag alone saves the second definition: no instance uses it.
    ASSERT_EQ(manager->GetModelDefCount(), 1);
    EXPECT_EQ(manager->GetModelDef(0), kept);
}

// --- precaching ---

class ModelManagerPrecache : public test::ModelManagerTest
{
protected:
    // An animation pack without clips in the folder.
    void WritePack(const std::string& name)
    {
        auto* pack = static_cast<cModelAnimPak*>(cModelAnimPak::CreateModel());
        ASSERT_EQ(pack->Save(dir.File(name).c_str(), name.c_str(), 9), 1);
        pack->Destroy();
    }
    // The reference skin's file as the character's first-person skin.
    void WriteHands()
    {
        // Precaching the character's skin loads this file as /hero_hands.skin and fails without
        // it, unless first-person skins are turned off.
        test::WriteWholeFile(dir.File("hero_hands.skin"), test::ReadWholeFile(dir.File("hero_ref.skin")));
    }
};

TEST_F(ModelManagerPrecache, ANameLoadsSkinMakeupPacksAndTheFirstPersonSkin)
{
    // Both files have to be in the folder before the first Precache that needs them.
    WritePack("walk.ap");
    WriteHands();
    // A brush name succeeds without loading anything, whereas the name without a folder two lines
    // below is refused.
    EXPECT_EQ(manager->Precache("~/brush"), 1);
    EXPECT_EQ(manager->GetModelDefCount(), 0);
    EXPECT_EQ(manager->Precache("hero.skin"), 0);
    // One string carries the skin, its makeup after the $, and the animation packs after commas.
    ASSERT_EQ(manager->Precache("./hero.skin$Red,./walk.ap"), 1);
    cModelDef* def = manager->FindModelDef("./hero.model");
    ASSERT_NE(def, nullptr);
    EXPECT_NE(def->GetAnimPak("./walk.ap"), nullptr);
    // An index of 0 or more means that the makeup's first shader has been looked up and found.
    EXPECT_GE(manager->FindModelSkin("./hero.skin")->GetMakeup(1)->GetShader(0), 0);
    EXPECT_NE(manager->FindModelSkin("/hero_hands.skin"), nullptr);
    // Loaded packs are not read again.
    EXPECT_EQ(manager->Precache("./hero.skin$Red,./walk.ap"), 1);
    EXPECT_EQ(def->GetAnimPakCount(), 1);
}

TEST_F(ModelManagerPrecache, AMissingFirstPersonSkinFailsUnlessFirstPersonSkinsAreOff)
{
    // The hands file is deliberately not written here, so the same call fails now and succeeds
    // once the option is set.
    EXPECT_EQ(manager->Precache("./hero.skin"), 0);
    manager->SetLoadOptions(MODEL_LOAD_NO_1ST_PERSON);
    EXPECT_EQ(manager->TestLoadOptions(MODEL_LOAD_NO_1ST_PERSON), 1);
    EXPECT_EQ(manager->Precache("./hero.skin"), 1);
    manager->ResetLoadOptions(MODEL_LOAD_NO_1ST_PERSON);
    EXPECT_EQ(manager->TestLoadOptions(MODEL_LOAD_NO_1ST_PERSON), 0);
}

TEST_F(ModelManagerPrecache, AMissingPackIsAWarningAndNoPrecache)
{
    log.Clear();
    // The hands file is absent too, so a result of 0 does not by itself point to the pack; the
    // warning in the log does.
    EXPECT_EQ(manager->Precache("./hero.skin,./nowhere.ap"), 0);
    EXPECT_NE(log.Text().find("WARNING: Animation pak ./nowhere.ap not found!"), std::string::npos);
}

TEST_F(ModelManagerPrecache, APackFromAnOpenFileIsNamedAfterItsFileOnce)
{
    WritePack("walk.ap");
    cModelSkin* skin = manager->PrecacheSkin("./hero.skin");
    ASSERT_NE(skin, nullptr);
    cFile* file = fileManager->Open("./walk.ap", FILE_MODE_READ);
    ASSERT_NE(file, nullptr);
    // The data comes from the open file and the name from the path, so the pack need not exist at
    // that path. The caller still owns the file and closes it.
    manager->PrecacheAnimPak(skin, "/anims/Walk.AP", file);
    fileManager->Close(file);
    cModelDef* def = skin->GetModelDef();
    ASSERT_EQ(def->GetAnimPakCount(), 1);
    // The folder is dropped from the pack's name, and case does not matter.
    EXPECT_NE(def->GetAnimPak("walk.ap"), nullptr);
    // The definition has the pack: nothing is read.
    manager->PrecacheAnimPak(skin, "/anims/Walk.AP", nullptr);
    // A null skin has no definition to take the pack, and the call must simply do nothing.
    manager->PrecacheAnimPak(nullptr, "/anims/Walk.AP", nullptr);
    EXPECT_EQ(def->GetAnimPakCount(), 1);
}

TEST_F(ModelManagerPrecache, SkinsSeeTheLoadOptionsAndThePathCallback)
{
    manager->SetLoadOptions(MODEL_LOAD_FIRST_LOD_ONLY);
    // Has no captures, so it can serve as a plain function pointer. Paths other than the alias are
    // copied through unchanged.
    manager->SetProcessPathCallback(
        [](const char* path, char* out, unsigned size)
        { std::snprintf(out, size, "%s", std::string(path) == "/alias.skin" ? "./hero.skin" : path); });
    cModelSkin* skin = manager->PrecacheSkin("/alias.skin");
    ASSERT_NE(skin, nullptr);
    // The translated path is used to find the file, while the skin keeps the name it was asked
    // for. A later request for the alias can then find it.
    EXPECT_STREQ(skin->GetName(), "/alias.skin");
    EXPECT_EQ(skin->GetLODCount(), 1);
    char out[8];
    EXPECT_EQ(manager->ProcessModelPath("/alias.skin", out, sizeof(out)), 1);
    // Eight bytes hold seven characters and the terminator, so "./hero.skin" is cut to "./hero."
    // and the call still returns 1.
    EXPECT_STREQ(out, "./hero.");
    manager->SetProcessPathCallback(nullptr);
    // Without a callback nothing is translated, and the result says so.
    EXPECT_EQ(manager->ProcessModelPath("/alias.skin", out, sizeof(out)), 0);
}

TEST_F(ModelManagerPrecache, APassKeepsWhatItUsedAndRemovesDefinitionsLeftEmpty)
{
    cModel* model = manager->GetModel("./hero_ref.skin", 0);
    ASSERT_NE(model, nullptr);
    // Sets up three fates: a skin with an instance, a skin of the same definition without one, and
    // below a definition with no users at all.
    ASSERT_NE(manager->PrecacheSkin("./hero.skin"), nullptr);
    test::WriteWholeFile(dir.File("twin.skin"), test::ReadWholeFile(dir.File("hero_ref.skin")));
    test::WriteWholeFile(dir.File("twin.model"), test::ReadWholeFile(dir.File("hero.model")));
    // twin.skin names ./hero.model as well; a lone definition goes with the pass.
    ASSERT_NE(manager->PrecacheModel("./twin.model"), nullptr);

    // With precaching off, the pair of calls must not remove even what is unused.
    manager->SetAllowPrecache(0);
    manager->BeginPrecache();
    manager->EndPrecache();
    EXPECT_EQ(manager->GetModelDefCount(), 2) << "passes need precaching allowed";

    manager->SetAllowPrecache(1);
    // Nothing is requested between the begin and the end, so this pass keeps only what a live
    // instance uses.
    manager->BeginPrecache();
    log.Clear();
    manager->EndPrecache();
    EXPECT_NE(log.Text().find("EndPrecache."), std::string::npos);
    // The unused skin and the lone definition are gone, but the first definition stays because one
    // of its skins is in use.
    ASSERT_EQ(manager->GetModelDefCount(), 1);
    EXPECT_EQ(manager->FindModelSkin("./hero.skin"), nullptr);
    EXPECT_NE(manager->FindModelSkin("./hero_ref.skin"), nullptr) << "its instance uses it";
    manager->RemoveModel(model, 1);
    EXPECT_EQ(manager->GetModelDefCount(), 0);
}
} // namespace
